// UTF-8 mail text on the screen: decoding with the code page 437 fallback, display
// columns, cutting by columns, the cells a console write stores, and what the pager
// keeps for the next piece.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/utf8text.h"

using namespace platform;

namespace {

// Checks how UTF-8 bytes become characters, columns and screen cells. The first tests run tables
// of byte strings through the decoding, cutting and tail functions, which need no screen. The
// later ones write through con_write_utf8() into a window ten columns wide and read each cell's
// byte, attribute and code point. A code point of 0 means that the byte alone describes the
// character, which holds for plain ASCII as well as for bytes that do not decode.
struct CharCase {
    const char* what;
    std::string bytes;
    char32_t cp;        // 0: shown as the first byte's glyph
    // 0 for marks and invisible format characters, 2 for wide characters, else 1.
    int columns;
    // Bytes to step over. A failed sequence takes just 1, so reading goes on at the next byte:
    // "\xE6\xBC" gives two single-byte glyphs.
    size_t size;
};

TEST(Utf8Text, NextCharacterDecodesStrictlyAndFallsBackToTheByte) {
    // The C1 case is well-formed UTF-8 for U+009B and is still refused, so a control character
    // comes out as the glyph of its first byte.
    const CharCase cases[] = {
        {"ascii", "a", 0, 1, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 1, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 1, 3},
        {"wide", "\xE6\xBC\xA2", 0x6F22, 2, 3},
        {"four bytes, wide emoji", "\xF0\x9F\x98\x80", 0x1F600, 2, 4},
        {"combining acute", "\xCC\x81", 0x301, 0, 2},
        {"zero width space", "\xE2\x80\x8B", 0x200B, 0, 3},
        {"right-to-left override", "\xE2\x80\xAE", 0x202E, 0, 3},
        {"lone continuation byte", "\x82", 0, 1, 1},
        {"latin-1 e acute", "\xE9t", 0, 1, 1},
        {"cut short", "\xE6\xBC", 0, 1, 1},
        {"overlong slash", "\xC0\xAF", 0, 1, 1},
        {"overlong three bytes", "\xE0\x80\xAF", 0, 1, 1},
        {"surrogate", "\xED\xA0\x80", 0, 1, 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1, 1},
        {"C1 control", "\xC2\x9B", 0, 1, 1},
        {"C0 control", "\x1B", 0, 1, 1},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TextChar t = next_text_char(c.bytes);
        EXPECT_EQ(t.cp, c.cp);
        EXPECT_EQ(t.columns, c.columns);
        EXPECT_EQ(t.size, c.size);
        // For a decoded character the byte field holds its code page 437 form instead, so it is
        // compared with the first byte only in the fallback cases.
        if (c.cp == 0) {
            EXPECT_EQ(t.byte, static_cast<uint8_t>(c.bytes[0]));
        }
    }
    // The fallback byte of a character code page 437 has: its byte; else '?'.
    EXPECT_EQ(next_text_char("\xC3\xA9").byte, 0x82);
    EXPECT_EQ(next_text_char("\xE6\xBC\xA2").byte, '?');
}

struct CutCase {
    const char* what;
    std::string text;
    int columns;
    // The longest start of the text that fits, cut at a character boundary.
    std::string prefix;
    // The same start, filled with spaces up to the asked width.
    std::string fitted;
};

TEST(Utf8Text, CuttingByColumnsNeverSplitsACharacter) {
    // Two wide characters cut at 3 columns: the first takes 2, the second would reach 4, so the
    // prefix is 3 bytes and one space fills the gap. With "e" plus a mark at 1 column the limit is
    // already reached, but the mark adds no width and must still be taken.
    const CutCase cases[] = {
        {"ascii", "abcdef", 4, "abcd", "abcd"},
        {"short text padded", "ab", 4, "ab", "ab  "},
        {"accents are one column", "\xC3\xA9t\xC3\xA9", 3, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"wide fits", "\xE6\xBC\xA2\xE5\xAD\x97", 4, "\xE6\xBC\xA2\xE5\xAD\x97", "\xE6\xBC\xA2\xE5\xAD\x97"},
        {"wide across the edge left out", "\xE6\xBC\xA2\xE5\xAD\x97", 3, "\xE6\xBC\xA2", "\xE6\xBC\xA2 "},
        {"combining mark stays with its letter", "e\xCC\x81x", 1, "e\xCC\x81", "e\xCC\x81"},
        {"invalid bytes are one column each", "\xFF\xFE\xFD", 2, "\xFF\xFE", "\xFF\xFE"},
        {"zero columns", "abc", 0, "", ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // columns_prefix() gives a length in bytes, not in columns, which is why it can go
        // straight into substr().
        EXPECT_EQ(c.text.substr(0, columns_prefix(c.text, c.columns)), c.prefix);
        EXPECT_EQ(fit_columns(c.text, c.columns), c.fitted);
        EXPECT_EQ(text_columns(fit_columns(c.text, c.columns)), c.columns);
    }
}

TEST(Utf8Text, IncompleteTailIsKeptForTheNextPiece) {
    // Only a sequence that later bytes could complete is held back, such as 3 of the 4 bytes after
    // "\xF0". A lone "\x82" or "\xFF" can never become valid, so it counts as 0 and is not kept
    // waiting.
    const std::pair<std::string, size_t> cases[] = {
        {"abc", 0},           {"ab\xC3", 1},         {"ab\xE6\xBC", 2}, {"ab\xF0\x9F\x98", 3},
        {"ab\xE6\xBC\xA2", 0}, {"ab\x82", 0},          {"\xFF", 0},       {"", 0},
    };
    for (const auto& [text, tail] : cases) EXPECT_EQ(incomplete_tail(text), tail) << text.size();
}

class Utf8Screen : public testing::Test {
protected:
    void SetUp() override {
        screen_init(25, 80);
        console_set_mode(ConsoleMode::screen);
        // Ten columns bring the wrap within reach of short strings.
        window(1, 1, 10, 25);
        gotoxy(1, 1);
    }
    void TearDown() override {
        console_set_mode(ConsoleMode::line);
        screen_init(25, 80);
    }
};

TEST_F(Utf8Screen, CellsHoldTheCharacterAndTheFallbackByte) {
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and b is one.
    con_write_utf8("a\xC3\xA9\xE6\xBC\xA2" "b\xFF");
    EXPECT_EQ(cell_at(1, 1), (Cell{'a', 0x07, 0}));
    EXPECT_EQ(cell_at(2, 1), (Cell{0x82, 0x07, 0xE9}));
    EXPECT_EQ(cell_at(3, 1), (Cell{'?', 0x07, 0x6F22}));
    // The right half of a wide character is a cell of its own, marked so that it is not taken for
    // a real blank.
    EXPECT_EQ(cell_at(4, 1), (Cell{' ', 0x07, WIDE_RIGHT}));
    EXPECT_EQ(cell_at(5, 1), (Cell{'b', 0x07, 0}));
    EXPECT_EQ(cell_at(6, 1), (Cell{0xFF, 0x07, 0}));
    // Six cells are used: one each for four characters and two for the wide one.
    EXPECT_EQ(wherex(), 7);
}

TEST_F(Utf8Screen, AWideCharacterAtTheWindowEdgeGoesToTheNextRow) {
    // Nine digits leave one free column, too few for a character of two, so column 10 stays blank
    // and both halves go to row 2.
    con_write_utf8("123456789\xE6\xBC\xA2" "x");
    EXPECT_EQ(cell_at(10, 1).ch, ' ');
    EXPECT_EQ(cell_at(10, 1).cp, 0u);
    EXPECT_EQ(cell_at(1, 2).cp, 0x6F22u);
    EXPECT_EQ(cell_at(2, 2).cp, WIDE_RIGHT);
    EXPECT_EQ(cell_at(3, 2).ch, 'x');
}

TEST_F(Utf8Screen, ACombiningMarkJoinsTheLetterBeforeIt) {
    // e + acute, n + tilde, the last column's letter + diaeresis after the wrap,
    // and a mark with no precomposed form (x + acute) left out.
    con_write_utf8("e\xCC\x81n\xCC\x83x\xCC\x81" "123456u\xCC\x88" "z");
    EXPECT_EQ(cell_at(1, 1), (Cell{0x82, 0x07, 0xE9}));
    EXPECT_EQ(cell_at(2, 1), (Cell{0xA4, 0x07, 0xF1}));
    EXPECT_EQ(cell_at(3, 1), (Cell{'x', 0x07, 0}));
    // Columns 1 to 9 hold e, n, x and six digits, so the "u" fills column 10 and the cursor wraps
    // before its mark arrives. The mark must find its letter at the end of the row above.
    EXPECT_EQ(cell_at(10, 1), (Cell{0x81, 0x07, 0xFC}));
    // The "z" in the first cell shows that no mark took a cell of its own.
    EXPECT_EQ(cell_at(1, 2).ch, 'z');
    EXPECT_EQ(composed(U'a', 0x0308), U'\u00E4');
    // 0 says that the pair has no single code point, in which case the letter stays as it was.
    EXPECT_EQ(composed(U'q', 0x0308), 0u);
}

TEST_F(Utf8Screen, ControlsAreGlyphsAndZeroWidthCharactersTakeNoCell) {
    con_write_utf8("a\r\n\xE2\x80\xAE" "b\xCC\x81");
    EXPECT_EQ(row_text(1).substr(0, 5), "a\r\nb ");
    // Four cells are used, by a, CR, LF and b. The override character and the mark, which has no
    // composed form with "b", add none.
    EXPECT_EQ(wherex(), 5);
}

}  // namespace
