// RFC 2047 encoded words for display: the B (base64) and Q (quoted-printable with _
// for a blank) encodings, the charsets of a table turned into UTF-8, and the rule
// that white space between adjacent encoded words is not shown.
#include "ruvex/mailbox/encoded_words.h"

#include <array>
#include <cctype>

#include "platform/cp437.h"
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

// Windows-1252 0x80 to 0x9F (0: undefined, kept as the byte's Latin-1 control).
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t latin1(unsigned char b) { return b; }

// Latin-1 except at eight positions, so 0xA4 becomes the euro sign.
char32_t latin9(unsigned char b) {
    switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
    }
}

char32_t windows1252(unsigned char b) {
    if (b >= 0x80 && b < 0xA0 && WINDOWS_1252_HIGH[b - 0x80] != 0) return WINDOWS_1252_HIGH[b - 0x80];
    return b;
}

char32_t us_ascii(unsigned char b) { return b < 0x80 ? b : U'?'; }

// Conversion goes byte by byte, so apart from UTF-8 only single-byte charsets fit this table.
struct CharsetEntry {
    std::string_view name;
    char32_t (*to_unicode)(unsigned char);   // nullptr: the bytes are UTF-8 already
};

// The charsets decoded, by their names and common aliases.
constexpr std::array<CharsetEntry, 11> CHARSETS = {{
    {"utf-8", nullptr},
    {"utf8", nullptr},
    {"us-ascii", us_ascii},
    {"ascii", us_ascii},
    {"iso-8859-1", latin1},
    {"iso8859-1", latin1},
    {"latin1", latin1},
    {"iso-8859-15", latin9},
    {"iso8859-15", latin9},
    {"windows-1252", windows1252},
    {"cp1252", windows1252},
}};

const CharsetEntry* find_charset(std::string_view name) {
    // An RFC 2231 language suffix ("utf-8*de") is no part of the name.
    name = name.substr(0, name.find('*'));
    for (const CharsetEntry& c : CHARSETS)
        if (equals_nocase(c.name, name)) return &c;
    return nullptr;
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
    const CharsetEntry* charset = find_charset(inner.substr(0, q1));
    if (!charset) return std::nullopt;
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(inner[q1 + 1])));
    const std::string_view payload = inner.substr(q1 + 3);
    std::optional<std::string> bytes = encoding == 'B' ? decode_b(payload) : encoding == 'Q' ? decode_q(payload) : std::nullopt;
    if (!bytes) return std::nullopt;
    // UTF-8 bytes are passed on unchecked, so a character split between two adjacent words is
    // whole again once decode_encoded_words joins them.
    if (!charset->to_unicode) return bytes;
    std::string out;
    for (unsigned char b : *bytes) platform::append_utf8(out, charset->to_unicode(b));
    return out;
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
