// The subject search of the main loop and its wildcard match: "*" any run, "?" one
// character, "[...]" a set with ranges ("^" first inverts it), "\" a literal next
// character; the text may go on with "/" once the pattern is used up.
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/console.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/encoded_words.h"

namespace {

enum class TokenKind { star, any, set, literal };

struct Token {
    TokenKind kind = TokenKind::literal;
    char ch = 0;                          // literal
    bool invert = false;                  // set
    std::vector<std::pair<unsigned char, unsigned char>> ranges;   // set, inclusive
};

// Reads the set that starts after "[" at pos; false when it has no closing "]" (the
// "[" is then an ordinary character).
bool read_set(std::string_view pattern, size_t& pos, Token& token) {
    size_t i = pos;
    token.kind = TokenKind::set;
    if (i < pattern.size() && pattern[i] == '^') {
        token.invert = true;
        ++i;
    }
    while (i < pattern.size() && pattern[i] != ']') {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        unsigned char first = static_cast<unsigned char>(pattern[i++]);
        unsigned char last = first;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
            last = static_cast<unsigned char>(pattern[i++]);
        }
        token.ranges.emplace_back(first, last);
    }
    if (i >= pattern.size()) return false;
    pos = i + 1;
    return true;
}

std::vector<Token> compile(std::string_view pattern) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < pattern.size()) {
        Token token;
        char c = pattern[i++];
        if (c == '*') {
            token.kind = TokenKind::star;
        } else if (c == '?') {
            token.kind = TokenKind::any;
        } else if (c == '[') {
            size_t pos = i;
            if (read_set(pattern, pos, token)) {
                i = pos;
            } else {
                token = Token{};
                token.ch = '[';
            }
        } else if (c == '\\' && i < pattern.size()) {
            token.ch = pattern[i++];
        } else {
            token.ch = c;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool token_matches(const Token& token, unsigned char c) {
    switch (token.kind) {
        case TokenKind::any: return true;
        case TokenKind::literal: return static_cast<unsigned char>(token.ch) == c;
        case TokenKind::set: {
            bool in = false;
            for (auto [first, last] : token.ranges)
                if (c >= first && c <= last) in = true;
            return in != token.invert;
        }
        case TokenKind::star: return false;
    }
    return false;
}

std::string lower_case(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The subject as the index shows it: in UTF-8 mode decoded, then in code page 437
// like the typed pattern (the keyboard gives code page 437 bytes).
std::string searched_subject(const Settings& s, const std::string& subject) {
    if (s.charset != CHARSET_UTF8) return subject;
    return platform::utf8_to_cp437(decode_encoded_words(subject));
}

}  // namespace

bool wildcard_match(std::string_view text, std::string_view pattern) {
    std::vector<Token> tokens = compile(pattern);
    // reach[t]: the first t characters of the text can be matched by the tokens so far.
    // One pass per token keeps the cost at tokens x text, whatever the stars.
    std::vector<char> reach(text.size() + 1, 0), next(text.size() + 1, 0);
    reach[0] = 1;
    for (const Token& token : tokens) {
        std::fill(next.begin(), next.end(), 0);
        if (token.kind == TokenKind::star) {
            bool any = false;
            for (size_t t = 0; t <= text.size(); ++t) {
                any = any || reach[t];
                next[t] = any;
            }
        } else {
            for (size_t t = 0; t < text.size(); ++t)
                if (reach[t] && token_matches(token, static_cast<unsigned char>(text[t]))) next[t + 1] = 1;
        }
        reach.swap(next);
    }
    for (size_t t = 0; t <= text.size(); ++t)
        if (reach[t] && (t == text.size() || text[t] == '/')) return true;
    return false;
}

void command_search(Context& context, int) {
    const Settings& s = context.settings;
    LoopState& st = context.loop;
    MessageIndex& index = context.mailbox.index;
    if (ask_in_box(15, 17, 75, s.colours.input, st.message, msg_text(context.catalogue, MSG_SEARCH_PROMPT)) == 0)
        return;
    std::string pattern = "*" + lower_case(st.message) + "*";
    st.message.clear();
    for (int i = index.current; i < index.count; ++i) {
        const MessageEntry& e = index.entries[size_t(i)];
        // A subject left over in a reused record is not this message's.
        std::string subject =
            (e.header_flags & HAVE_SUBJECT)
                ? lower_case(searched_subject(s, std::string(entry_subject(context.mailbox.index.texts, e))))
                : std::string();
        if (wildcard_match(subject, pattern)) {
            index.current = i;
            context.console.screen_valid = false;
            return;
        }
    }
}
