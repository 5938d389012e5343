// Code page 437: the glyph of every byte as the PC's character generator shows it,
// the reverse lookup, and the UTF-8 conversions that the presenter, the line-mode
// writer and the keyboard use.
#include "platform/cp437.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Code page 437: the glyph of every byte, as the PC's character generator shows it.
constexpr char16_t cp437_table[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// The size of the code point picks one to four bytes: the lead byte carries the length mark and
// the top bits, each later byte 0x80 plus six bits. U+2502 takes the three-byte branch and gives
// E2 94 82. There is no upper check, so the caller must keep cp within U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t cp437_to_unicode(uint8_t byte) { return cp437_table[byte]; }

int unicode_to_cp437(char32_t cp) {
    // Control codes keep their value here, so byte 0x0A results from U+000A as well as from its
    // glyph U+25D9, which the table below finds.
    if (cp < 0x80) return static_cast<int>(cp);
    // Built on the first lookup that gets past ASCII, then kept; it must stay sorted by code point
    // for the binary search.
    static const std::vector<std::pair<char32_t, uint8_t>> reverse = [] {
        std::vector<std::pair<char32_t, uint8_t>> r;
        for (int b = 1; b < 256; ++b)
            if (cp437_table[b] >= 0x80) r.emplace_back(cp437_table[b], static_cast<uint8_t>(b));
        std::sort(r.begin(), r.end());
        return r;
    }();
    // Byte 0 is the lowest possible second half, so the search cannot land behind an entry with
    // the same code point.
    auto it = std::lower_bound(reverse.begin(), reverse.end(), std::make_pair(cp, uint8_t{0}));
    if (it != reverse.end() && it->first == cp) return it->second;
    return -1;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        // Low bytes bypass the glyph table, otherwise a newline would turn into U+25D9. Byte 0xB3
        // becomes U+2502, three bytes, so the reserve above is only a lower bound.
        if (c < 0x80) out += static_cast<char>(c);
        else append_utf8(out, cp437_to_unicode(c));
    }
    return out;
}

char32_t utf8_char(std::string_view text, size_t& used, bool& truncated) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they count
    // as single bytes, like a stray continuation byte.
    const size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 1;
    size_t have = 1;
    while (have < len && have < text.size() && (static_cast<unsigned char>(text[have]) & 0xC0) == 0x80)
        ++have;
    // Set only when the text ran out, not when a wrong byte broke the sequence: E2 94 at the end
    // sets it, E2 followed by a letter does not.
    truncated = have < len && have == text.size();
    used = 1;
    if (len == 1 || have < len) return lead;   // a stray byte: Latin-1
    // The shift leaves the lead byte's payload: for length 3 the mask is 0x0F, so E2 gives 2, and
    // 94 82 then extend it to 0x94 and 0x2502.
    char32_t cp = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[k]) & 0x3F);
    used = len;
    return cp;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t used = 1;
        bool truncated = false;
        // The truncated flag is ignored: an unfinished tail is read byte by byte as Latin-1. Since
        // used is at least 1, the loop always advances.
        const int byte = unicode_to_cp437(utf8_char(text.substr(i), used, truncated));
        if (byte >= 0) out.push_back(static_cast<char>(byte));
        i += used;
    }
    return out;
}

}  // namespace platform
