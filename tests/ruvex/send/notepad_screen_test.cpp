// The editor's screen at 80 x 25, at 132 x 50 and at the smallest size, 80 x 24: status line, ruler, text rows and
// their markers, horizontal and vertical scrolling, and the cost of a key in cells.
#include "notepad_fixture.h"
#include "support/fresh_context.h"

namespace {

class EditorScreenTest : public EditorTest {};

struct ScreenSize {
    int rows, cols;
};
constexpr ScreenSize sizes[] = {{25, 80}, {50, 132}, {24, 80}};

TEST_F(EditorScreenTest, RulerShowsDigitsTabStopsAndMargins) {
    for (ScreenSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols));
        use_screen(size.rows, size.cols);
        text({""});
        for (int s = 1; s <= size.cols - 2; ++s) {
            SCOPED_TRACE(s);
            uint8_t c = ch(s, 2);
            if (s == 1) EXPECT_EQ(c, 16);
            else if (s == 65) EXPECT_EQ(c, 17);
            else if (s % 10 == 0) EXPECT_EQ(c, '0' + (s / 10) % 10);
            else if (s % 4 == 0) EXPECT_EQ(c, 209);
            else if (s % 5 == 0) EXPECT_EQ(c, 207);
            else EXPECT_EQ(c, 205);
            EXPECT_EQ(platform::cell_at(s, 2).attr, test_context().settings.colours.message);
        }
        EXPECT_EQ(ch(size.cols - 1, 2), ' ');
        EXPECT_EQ(ch(size.cols, 2), ' ');
    }
}

TEST_F(EditorScreenTest, StatusLineHoldsPositionTitleAndFlags) {
    for (ScreenSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols));
        use_screen(size.rows, size.cols);
        state().title = "To: a@b   Subject: hi";
        state().insert_mode = true;
        text({"abc", "def"}, 2, 3);
        std::string expected = "   2/  3      " + state().title;
        expected.resize(size_t(size.cols), ' ');
        expected[size_t(size.cols - 5)] = 'W';
        expected[size_t(size.cols - 4)] = 'I';
        EXPECT_EQ(row(1), expected);
        type("x");
        EXPECT_EQ(ch(size.cols - 2, 1), '*');
        EXPECT_EQ(row(1).substr(0, 8), "   2/  4");
        // A title longer than the room is cut to C - 30 characters.
        state().title = std::string(200, 't');
        draw_status_line(ed());
        EXPECT_EQ(row(1).substr(14, size_t(size.cols - 30)), std::string(size_t(size.cols - 30), 't'));
        EXPECT_EQ(row(1)[size_t(14 + size.cols - 30)], ' ');
    }
}

TEST_F(EditorScreenTest, ScrollsByTensAndShowsTheMark) {
    text({std::string(100, 'a')});
    for (int i = 0; i < 75; ++i) press(KEY_RIGHT);
    ASSERT_EQ(column(), 76);
    EXPECT_EQ(state().left_column, 1);
    press(KEY_RIGHT);
    ASSERT_EQ(column(), 77);
    EXPECT_EQ(state().left_column, 11);
    EXPECT_EQ(platform::wherex(), 67);
    EXPECT_EQ(ch(10, 1), 174);
    EXPECT_EQ(row(1).substr(10, 3), " 10");
    EXPECT_EQ(ch(14, 1), 174);
    EXPECT_EQ(ch(10, 2), '2');   // screen column 10 shows text column 20
    for (int i = 0; i < 72; ++i) press(KEY_LEFT);   // column 5
    EXPECT_EQ(column(), 5);
    EXPECT_EQ(state().left_column, 1);
    EXPECT_EQ(ch(10, 1), ' ');
    EXPECT_EQ(platform::wherex(), 5);
}

TEST_F(EditorScreenTest, TextAreaRowsAndMarkers) {
    for (ScreenSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols));
        use_screen(size.rows, size.cols);
        const int width = size.cols - 2;
        std::vector<std::string> many;
        many.push_back(std::string(size_t(width), 'p'));   // exactly C - 2: "+"
        many.push_back("");                                  // empty: no marker
        many.push_back("short");                             // any other length: "<"
        many.push_back(std::string(size_t(width + 5), 'q'));
        for (int i = 5; i <= 100; ++i) many.push_back("line " + std::to_string(i));
        text(many);
        EXPECT_EQ(ch(width, 3), '+');
        EXPECT_EQ(ch(width - 1, 3), 'p');
        EXPECT_EQ(row(4), std::string(size_t(size.cols), ' '));
        EXPECT_EQ(row(5).substr(0, 5), "short");
        EXPECT_EQ(ch(width, 5), '<');
        EXPECT_EQ(ch(width, 6), '<');
        EXPECT_EQ(ch(size.cols - 1, 6), ' ');
        // Rows 3 to R-1: R-3 lines; the bottom row stays clear.
        const int shown = size.rows - 3;
        EXPECT_EQ(row(size.rows - 1).substr(0, 8), "line " + std::to_string(shown) + std::string(8 - 5 - std::to_string(shown).size(), ' '));
        EXPECT_EQ(row(size.rows), std::string(size_t(size.cols), ' '));
        // Down from the last text row scrolls one line.
        for (int i = 1; i < shown; ++i) press(KEY_DOWN);
        EXPECT_EQ(state().top_line, 1);
        EXPECT_EQ(platform::wherey(), size.rows - 1);
        const std::string second = row(4), third = row(5);
        press(KEY_DOWN);
        EXPECT_EQ(state().top_line, 2);
        EXPECT_EQ(platform::wherey(), size.rows - 1);
        EXPECT_EQ(row(3), second);   // line 2, empty, now on the first text row
        EXPECT_EQ(row(4), third);
        EXPECT_EQ(row(size.rows - 1).substr(0, 8),
                  "line " + std::to_string(shown + 1) + std::string(8 - 5 - std::to_string(shown + 1).size(), ' '));
    }
}

TEST_F(EditorScreenTest, ShortTextClearsTheRowsBelow) {
    text({"a", "b"});
    for (int y = 5; y <= 25; ++y) EXPECT_EQ(row(y), std::string(80, ' ')) << y;
}

// What a key costs in stored cells: typing changes its row (and the status digits),
// a cursor key only the status digits; a repaint stores the whole screen.
TEST_F(EditorScreenTest, AKeyStoresOnlyTheCellsThatChange) {
    std::vector<std::string> page;
    for (int i = 1; i <= 40; ++i) page.push_back("some text on line " + std::to_string(i));
    state().insert_mode = true;
    text(page, 10, 5);
    platform::screen().cell_writes = 0;
    type("x");
    const uint64_t typed = platform::screen().cell_writes;
    EXPECT_LE(typed, 80u);
    platform::screen().cell_writes = 0;
    press(KEY_RIGHT);
    const uint64_t moved = platform::screen().cell_writes;
    EXPECT_LE(moved, 3u);
    EXPECT_GE(moved, 1u);
}

}  // namespace
