// UTF-8 mail text for the screen: strict decoding (no overlong forms, no surrogates,
// nothing above U+10FFFF), a fallback to the single byte, and a small width table in
// the manner of wcwidth, so that the layout never depends on the host's locale.
#include "platform/utf8text.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace platform {

namespace {

struct Range {
    char32_t first, last;
};

// Characters that take no column: combining marks, zero-width characters, the
// direction controls (which would reorder the terminal's line) and variation selectors.
constexpr std::array<Range, 28> ZERO_WIDTH = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},
    {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE0FFF},
}};

// East Asian wide and fullwidth characters and the emoji shown as wide.
constexpr std::array<Range, 24> WIDE = {{
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x26A1, 0x26A1},
    {0x2E80, 0x3029}, {0x3030, 0x303E}, {0x3041, 0x3096}, {0x309B, 0x33FF}, {0x3400, 0x4DBF},
    {0x4E00, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
}};

template <size_t N>
bool in_table(const std::array<Range, N>& table, char32_t cp) {
    auto it = std::upper_bound(table.begin(), table.end(), cp, [](char32_t c, const Range& r) { return c < r.first; });
    return it != table.begin() && cp <= std::prev(it)->last;
}

TextChar single_byte(uint8_t b) { return {0, b, 1, 1}; }

// The code page 437 byte shown for a character the byte layer reads ('?' when the
// code page has none).
uint8_t fallback_of(char32_t cp) {
    int b = unicode_to_cp437(cp);
    return b > 0 ? static_cast<uint8_t>(b) : static_cast<uint8_t>('?');
}

// Precomposed letters by combining mark: pairs of base letter and result.
struct Composition {
    char32_t mark;
    std::u32string_view pairs;
};
constexpr std::array<Composition, 7> COMPOSITIONS = {{
    {0x0300, U"AÀEÈIÌOÒUÙaàeèiìoòuù"},
    {0x0301, U"AÁEÉIÍOÓUÚYÝaáeéiíoóuúyý"},
    {0x0302, U"AÂEÊIÎOÔUÛaâeêiîoôuû"},
    {0x0303, U"AÃNÑOÕaãnñoõ"},
    {0x0308, U"AÄEËIÏOÖUÜaäeëiïoöuüyÿ"},
    {0x030A, U"AÅaå"},
    {0x0327, U"CÇcç"},
}};

}  // namespace

char32_t composed(char32_t base, char32_t mark) {
    for (const Composition& c : COMPOSITIONS) {
        if (c.mark != mark) continue;
        for (size_t i = 0; i + 1 < c.pairs.size(); i += 2)
            if (c.pairs[i] == base) return c.pairs[i + 1];
    }
    return 0;
}

int char_columns(char32_t cp) {
    if (in_table(ZERO_WIDTH, cp)) return 0;
    return in_table(WIDE, cp) ? 2 : 1;
}

TextChar next_text_char(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return single_byte(lead);
    size_t len = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (len == 0 || text.size() < len) return single_byte(lead);
    char32_t cp = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(text[k]);
        if ((b & 0xC0) != 0x80) return single_byte(lead);
        cp = cp << 6 | (b & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF || cp < 0xA0) return single_byte(lead);   // C1 controls too
    return {cp, fallback_of(cp), char_columns(cp), len};
}

int text_columns(std::string_view text) {
    int columns = 0;
    for (size_t i = 0; i < text.size();) {
        TextChar c = next_text_char(text.substr(i));
        columns += c.columns;
        i += c.size;
    }
    return columns;
}

size_t columns_prefix(std::string_view text, int columns) {
    int used = 0;
    size_t i = 0;
    while (i < text.size()) {
        TextChar c = next_text_char(text.substr(i));
        if (used + c.columns > columns) break;
        used += c.columns;
        i += c.size;
    }
    return i;
}

std::string fit_columns(std::string_view text, int columns) {
    std::string out(text.substr(0, columns_prefix(text, columns)));
    out.append(static_cast<size_t>(std::max(0, columns - text_columns(out))), ' ');
    return out;
}

size_t incomplete_tail(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<uint8_t>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;   // a continuation byte: look further back
        const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        return len > back ? back : 0;
    }
    return 0;
}

}  // namespace platform
