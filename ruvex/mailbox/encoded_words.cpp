// RFC 2047 encoded words for display: the B (base64) and Q (quoted-printable with _
// for a blank) encodings, every charset the system's iconv knows turned into UTF-8,
// and the rule that white space between adjacent encoded words is not shown.
#include "ruvex/mailbox/encoded_words.h"

#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <vector>

#include "ruvex/core/settings.h"

namespace {

// Value 0 to 15 of a hex digit in either case, or -1, which decode_q takes as a malformed escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> decode_b(std::string_view text) {
    std::string out;
    unsigned bits = 0;
    int have = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        const int v = base64_value(text[i]);
        if (v < 0) return std::nullopt;
        // At most twelve bits are ever pending, so the mask loses none that are still needed; it
        // only keeps old ones from piling up.
        bits = (bits << 6 | unsigned(v)) & 0xFFFFFF;
        have += 6;
        if (have >= 8) {
            have -= 8;
            out += static_cast<char>((bits >> have) & 0xFF);
        }
    }
    for (; i < text.size(); ++i)
        if (text[i] != '=') return std::nullopt;   // padding only at the end
    return out;
}

std::optional<std::string> decode_q(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            // An escape needs both digits within the text: "=4" at the end fails rather than
            // reading past it.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "=E9" becomes 14 * 16 + 9 = 233, a byte still in the word's own charset.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A charset name as mail writes it: letters, digits and "-_.:+" only, so that no
// "//" suffix can ask the converter for transliteration or another table.
bool plain_charset_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("-_.:+").find(c) == std::string_view::npos)
            return false;
    return true;
}

// Converters to UTF-8 opened once per charset and thread (opening loads the
// converter's tables); a charset the system does not know is remembered as such.
struct Converter {
    std::string name;
    iconv_t cd;
};

struct Converters {
    std::vector<Converter> open;
    ~Converters() {
        for (Converter& c : open)
            if (c.cd != iconv_t(-1)) iconv_close(c.cd);
    }
};

constexpr size_t CONVERTERS_KEPT = 16;

iconv_t converter_for(std::string_view name) {
    thread_local Converters converters;
    for (const Converter& c : converters.open)
        if (equals_nocase(c.name, name)) return c.cd;
    const std::string key(name);
    iconv_t cd = iconv_open("UTF-8", key.c_str());
    if (converters.open.size() >= CONVERTERS_KEPT) {
        if (converters.open.front().cd != iconv_t(-1)) iconv_close(converters.open.front().cd);
        converters.open.erase(converters.open.begin());
    }
    converters.open.push_back({key, cd});
    return cd;
}

// The bytes of a word in the named charset as UTF-8; nothing when the charset is
// unknown or the bytes are no valid text in it.
std::optional<std::string> to_utf8(std::string_view charset, const std::string& bytes) {
    // An RFC 2231 language suffix ("utf-8*de") is no part of the name.
    charset = charset.substr(0, charset.find('*'));
    if (!plain_charset_name(charset)) return std::nullopt;
    iconv_t cd = converter_for(charset);
    if (cd == iconv_t(-1)) return std::nullopt;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);   // the initial shift state
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    size_t done = 0;
    for (;;) {
        char* to = out.data() + done;
        size_t to_left = out.size() - done;
        const size_t r = iconv(cd, &in, &in_left, &to, &to_left);
        done = out.size() - to_left;
        if (r != size_t(-1)) break;                    // UTF-8 needs no closing shift
        if (errno != E2BIG) return std::nullopt;        // invalid or cut short
        out.resize(out.size() * 2);
    }
    out.resize(done);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decoded text must not drive the terminal or end the line: controls become blanks.
void blank_controls(std::string& text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as controls.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

// Length of the encoded word that starts at text[0] ("=?"), or 0 when none does.
size_t encoded_word_length(std::string_view text) {
    if (text.substr(0, 2) != "=?") return 0;
    const size_t q1 = text.find('?', 2);
    if (q1 == std::string_view::npos || q1 == 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return 0;
    // The search starts after the encoding's '?', or in "=?utf-8?Q?=41?=" that '?' and the '=' of
    // "=41" would pass for the end.
    const size_t end = text.find("?=", q1 + 3);
    if (end == std::string_view::npos) return 0;
    const std::string_view word = text.substr(0, end + 2);
    for (char c : word)
        if (is_blank(c)) return 0;
    return word.size();
}

}  // namespace

std::optional<std::string> decode_encoded_word(std::string_view word) {
    if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=") return std::nullopt;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const size_t q1 = inner.find('?');
    if (q1 == std::string_view::npos || q1 == 0 || inner.size() < q1 + 3 || inner[q1 + 2] != '?') return std::nullopt;
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(inner[q1 + 1])));
    const std::string_view payload = inner.substr(q1 + 3);
    std::optional<std::string> bytes = encoding == 'B' ? decode_b(payload) : encoding == 'Q' ? decode_q(payload) : std::nullopt;
    if (!bytes) return std::nullopt;
    return to_utf8(inner.substr(0, q1), *bytes);
}

std::string decode_encoded_words(std::string_view value) {
    std::string out;
    std::string pending_blanks;     // white space after a decoded word, dropped if another follows
    bool after_word = false;
    size_t i = 0;
    while (i < value.size()) {
        const size_t length = encoded_word_length(value.substr(i));
        if (length > 0) {
            // A word can have the right shape and still fail here, by its charset, encoding or
            // payload. Its characters are then copied one by one below, like plain text.
            if (std::optional<std::string> decoded = decode_encoded_word(value.substr(i, length))) {
                blank_controls(*decoded);
                out += *decoded;
                pending_blanks.clear();
                after_word = true;
                i += length;
                continue;
            }
        }
        // Blanks are held back only after a decoded word: "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives
        // "ab", but with a plain b after the blank the result is "a b".
        if (after_word && is_blank(value[i])) {
            pending_blanks += value[i++];
            continue;
        }
        out += pending_blanks;
        pending_blanks.clear();
        after_word = false;
        out += value[i++];
    }
    // Blanks that end the value had no word after them, so they are kept.
    out += pending_blanks;
    return out;
}
