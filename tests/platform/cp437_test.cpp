// The code page 437 tables: every byte has one glyph, the reverse map finds the byte
// again, and text conversion keeps control bytes while turning the upper half to UTF-8.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

using namespace platform;

TEST(Cp437, EveryByteHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    // Starts at 1, so byte 0 is outside both this uniqueness check and the way back.
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
        EXPECT_NE(cp, 0u);
        // insert reports false for a code point already in the set, so two bytes sharing a glyph
        // fail at the second one.
        EXPECT_TRUE(seen.insert(cp).second);
        // Printable ASCII maps to itself. 0x7F is kept out of this range because its glyph is
        // U+2302, so it goes through the reverse map below.
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(cp, static_cast<char32_t>(b));
        } else {
            EXPECT_EQ(unicode_to_cp437(cp), b);
        }
    }
}

TEST(Cp437, KnownGlyphs) {
    struct { uint8_t byte; char32_t cp; } cases[] = {
        {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x0A, U'\u25D9'}, {0x1F, U'\u25BC'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x84, U'\u00E4'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'},
        {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cp437_to_unicode(c.byte), c.cp);
    }
}

TEST(Cp437, ReverseMapping) {
    EXPECT_EQ(unicode_to_cp437(U'a'), 'a');
    // Two code points lead to this byte: the line feed itself, and U+25D9, the glyph that byte
    // 0x0A maps to.
    EXPECT_EQ(unicode_to_cp437(U'\n'), '\n');
    EXPECT_EQ(unicode_to_cp437(U'\u00FC'), 0x81);   // ü
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);     // € is not in the code page
    EXPECT_EQ(unicode_to_cp437(U'\u00C0'), -1);     // nor is À
    EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), -1);
}

TEST(Cp437, TextToUtf8) {
    // The literals are split before "e" because a hex escape swallows every hex digit after it,
    // and e is one.
    EXPECT_EQ(cp437_to_utf8("Gr\x81\xE1" "e\r\n\x01"), "Gr\xC3\xBC\xC3\x9F" "e\r\n\x01");
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

TEST(Cp437, Utf8CharactersAndTypedText) {
    struct Case { std::string_view bytes; char32_t cp; size_t used; bool truncated; };
    const Case cases[] = {
        {"a", U'a', 1, false},
        {"\xC3\xA4x", U'\u00E4', 2, false},
        {"\xE2\x96\x91", U'\u2591', 3, false},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4, false},
        {"\xC3", 0xC3, 1, true},            // the rest may still come
        {"\xE2\x96", 0xE2, 1, true},
        {"\xC3x", 0xC3, 1, false},          // broken sequence: the lead as Latin-1
        {"\xE9t\xE9", 0xE9, 1, false},      // Latin-1 text
        {"\x80", 0x80, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        size_t used = 0;
        bool truncated = false;
        // When no whole character can be read, one byte is used up, so a caller can go on with the
        // next: "\xC3x" gives 0xC3 and leaves the x.
        EXPECT_EQ(utf8_char(c.bytes, used, truncated), c.cp);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(truncated, c.truncated);
    }
    // The euro sign's three bytes give nothing, so the spaces around it meet. The lone 0xE9 is
    // read as Latin-1 é and becomes 0x82.
    EXPECT_EQ(utf8_to_cp437("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE9"), "Gr\x81\xE1" "e  \x82");
}
