// Address lists read as RFC 5322 reads them: quoted strings, comments, angle
// addresses, folded lines, groups and several addresses; for typed lists also plain
// addresses separated by blanks alone.
#include <string>
#include <string_view>
#include <vector>

#include "ruvex/mailbox/header.h"

namespace {

// A line end inside a value is the fold of a header line (or data that must not end
// one): it separates as a blank does.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_special(char c) {
    return c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '<' || c == '>';
}

enum class Token { word, comma, colon, semicolon, angle, comment, bad };

// One piece of the list. A word is a run of atoms, quoted strings and dots that
// touch each other (so "john doe"@example.org is one word); value is its text with
// the quotes taken off, quoted says whether a quoted string is in it. An angle
// address has its address in value; a comment its text.
struct Piece {
    Token kind = Token::bad;
    size_t begin = 0, end = 0;   // in the list
    std::string value;
    bool quoted = false;
    bool has_at = false;   // an "@" outside quotes: an address, not a word of a name
    std::string comment;   // of a word: the first comment right after it
};

struct Lexer {
    std::string_view text;
    size_t at = 0;

    void skip_blanks() {
        while (at < text.size() && is_blank(text[at])) ++at;
    }
    // A quoted string from its opening quote; false when it never ends.
    bool quoted_string(std::string& out) {
        for (++at; at < text.size(); ++at) {
            char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (c == '\\' && at + 1 < text.size()) c = text[++at];
            else if (c == '\r' || c == '\n') continue;   // the fold goes, its blank stays
            out += c;
        }
        return false;
    }
    // A comment from its opening parenthesis, nested ones within; false when it never ends.
    bool comment(std::string& out) {
        int depth = 0;
        for (; at < text.size(); ++at) {
            char c = text[at];
            if (c == '\\' && at + 1 < text.size()) {
                out += text[++at];
                continue;
            }
            if (c == '(' && depth++ == 0) continue;
            if (c == ')' && --depth == 0) {
                ++at;
                return true;
            }
            if (c == '\r' || c == '\n') continue;
            out += c;
        }
        return false;
    }
    // An angle address from its "<": the address without blanks and comments, and
    // without the route of the obsolete form <@relay:user@host>.
    bool angle(std::string& out) {
        for (++at; at < text.size();) {
            char c = text[at];
            if (c == '>') {
                ++at;
                size_t route = out.rfind(':');
                if (!out.empty() && out[0] == '@' && route != std::string::npos) out.erase(0, route + 1);
                return true;
            }
            if (c == '"') {
                size_t start = at;
                std::string ignored;
                if (!quoted_string(ignored)) return false;
                out.append(text.substr(start, at - start));
            } else if (c == '(') {
                std::string ignored;
                if (!comment(ignored)) return false;
            } else if (c == '<') {
                return false;
            } else {
                if (!is_blank(c)) out += c;
                ++at;
            }
        }
        return false;
    }
    // The next piece; false at the end of the list.
    bool next(Piece& p) {
        skip_blanks();
        if (at >= text.size()) return false;
        p = Piece{};
        p.begin = at;
        const char c = text[at];
        bool ok = true;
        switch (c) {
        case ',': p.kind = Token::comma; ++at; break;
        case ':': p.kind = Token::colon; ++at; break;
        case ';': p.kind = Token::semicolon; ++at; break;
        case '<': p.kind = Token::angle; ok = angle(p.value); break;
        case '(': p.kind = Token::comment; ok = comment(p.value); break;
        case ')':
        case '>': ok = false; ++at; break;
        default: p.kind = Token::word; ok = word(p); break;
        }
        if (!ok) p.kind = Token::bad;
        p.end = at;
        return true;
    }
    bool word(Piece& p) {
        while (at < text.size() && !is_blank(text[at])) {
            const char c = text[at];
            if (c == '"') {
                p.quoted = true;
                if (!quoted_string(p.value)) return false;
            } else if (is_special(c)) {
                break;
            } else {
                p.has_at = p.has_at || c == '@';
                p.value += c;
                ++at;
            }
        }
        return true;
    }
};

struct ListReader {
    std::string_view text;
    AddressList out;
    std::vector<Piece> words;    // since the last mailbox: its name, or plain addresses
    std::string comment;         // a comment before the first of them
    static constexpr size_t NONE = size_t(-1);
    size_t last = NONE;          // the mailbox right before them, which a comment after it names
    size_t item_begin = 0;       // where the present address of the list began
    bool in_group = false;

    std::string_view span(size_t begin, size_t end) const { return text.substr(begin, end - begin); }

    void add(Mailbox m) {
        if (m.comment.empty()) m.comment = std::move(comment);
        comment.clear();
        out.mailboxes.push_back(std::move(m));
        last = out.mailboxes.size() - 1;
    }
    // A word standing alone is an address of its own; a quoted string alone names
    // nobody.
    bool plain(const Piece& w) {
        if (w.quoted && !w.has_at) return false;
        Mailbox m;
        m.text = std::string(span(w.begin, w.end));
        m.address = m.text;
        m.comment = w.comment;
        add(std::move(m));
        return true;
    }
    bool flush_words() {
        for (const Piece& w : words)
            if (!plain(w)) return false;
        words.clear();
        return true;
    }
    // The words before an angle address are its display name, but for those up to the
    // last one that holds an "@": plain addresses typed before it.
    bool angle_address(const Piece& p) {
        if (p.value.empty()) return false;
        size_t first_name = 0;
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i].has_at) first_name = i + 1;
        for (size_t i = 0; i < first_name; ++i)
            if (!plain(words[i])) return false;
        Mailbox m;
        for (size_t i = first_name; i < words.size(); ++i) {
            if (!m.name.empty()) m.name += ' ';
            m.name += words[i].value;
            if (m.comment.empty()) m.comment = words[i].comment;
        }
        const size_t begin = first_name < words.size() ? words[first_name].begin : p.begin;
        m.text = std::string(span(begin, p.end));
        m.address = p.value;
        words.clear();
        add(std::move(m));
        return true;
    }
    bool take(const Piece& p) {
        switch (p.kind) {
        case Token::word: words.push_back(p); return true;
        case Token::comment: {
            std::string& to = !words.empty() ? words.back().comment
                              : last != NONE ? out.mailboxes[last].comment
                                             : comment;
            if (to.empty()) to = p.value;
            return true;
        }
        case Token::angle: return angle_address(p);
        case Token::comma:
            if (!flush_words()) return false;
            last = NONE;
            comment.clear();
            item_begin = p.end;
            return true;
        case Token::colon:
            // The words before it name the group (an address among them makes it no
            // name); its members follow.
            if (in_group) return false;
            for (const Piece& w : words)
                if (w.has_at) return false;
            in_group = true;
            words.clear();
            comment.clear();
            last = NONE;
            item_begin = p.end;
            return true;
        case Token::semicolon:
            if (!in_group || !flush_words()) return false;
            in_group = false;
            last = NONE;
            return true;
        case Token::bad: return false;
        }
        return false;
    }
    // The address of the list where it went wrong: from its start to the next comma.
    void malformed(const Piece& p) {
        size_t end = text.find(',', p.end);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = span(item_begin, end);
        while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
        out.malformed = std::string(piece.empty() ? span(p.begin, p.end) : piece);
        if (out.malformed.empty()) out.malformed = std::string(text);
        out.mailboxes.clear();
    }
};

}  // namespace

AddressList parse_address_list(std::string_view text) {
    ListReader reader;
    reader.text = text;
    Lexer lexer{text};
    Piece p;
    while (lexer.next(p)) {
        if (!reader.take(p)) {
            reader.malformed(p);
            return std::move(reader.out);
        }
    }
    Piece end;
    end.begin = end.end = text.size();
    if (!reader.flush_words()) reader.malformed(end);
    return std::move(reader.out);
}
