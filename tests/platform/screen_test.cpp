// The in-memory screen: console writes inside a window (wrap, scroll, control
// bytes), clearing, direct cell writes, saved rectangles and text info, line mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/console.h"
#include "platform/screen.h"
#include "support/files.h"

using namespace platform;

namespace {

// Drives the in-memory screen through its console calls and reads the result back from cells,
// cursor and text info. Before each test the screen is set to 25 by 80, attribute 0x07 and screen
// mode, then filled with dots, so a blank or letter marks a touched cell. Writes go through the
// current window and cursor, while put_cells(), save_rect() and scroll_window() take screen
// positions directly. Screen and mode are shared by the whole program, so line mode is set again
// after each test.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_init(25, 80);
        textattr(0x07);
        console_set_mode(ConsoleMode::screen);
        // A screen full of dots shows which cells an operation touched.
        for (int y = 1; y <= 25; ++y) put_cells(1, y, std::string(80, '.'), 0x07);
    }
    void TearDown() override { console_set_mode(ConsoleMode::line); }

    // Columns count from 1 and both ends are included: cols(3, 5, 7) takes three characters from
    // string index 4.
    static std::string cols(int y, int from, int to) { return row_text(y).substr(from - 1, to - from + 1); }
};

TEST_F(ScreenTest, ResizeKeepsTheSharedCellsAndFollowsWithAWholeWindow) {
    put_cells(1, 1, "top-left", 0x1E);
    put_cells(73, 25, "corner", 0x07);
    gotoxy(70, 20);
    // The window covered the whole old screen, so it must grow to 100 by 40 with it. The cursor
    // keeps its place.
    screen_resize(40, 100);
    EXPECT_EQ(screen().rows, 40);
    EXPECT_EQ(screen().cols, 100);
    EXPECT_EQ(row_text(1).substr(0, 8), "top-left");
    EXPECT_EQ(cell_at(1, 1).attr, 0x1E);
    // The six letters stand in columns 73 to 78, so the old dots of columns 79 and 80 follow them.
    EXPECT_EQ(row_text(25).substr(72, 8), "corner..");
    EXPECT_EQ(row_text(25).substr(80), std::string(20, ' '));   // new cells blank
    EXPECT_EQ(gettextinfo().win_right, 100);
    EXPECT_EQ(gettextinfo().win_bottom, 40);
    EXPECT_EQ(wherex(), 70);
    EXPECT_EQ(wherey(), 20);

    // Smaller: a part window and the cursor are kept inside the screen.
    window(10, 5, 90, 35);
    gotoxy(60, 30);
    // The window's right edge 90 is cut to 80 and its bottom 35 to 24, while the left edge stays
    // at 10. The cursor stood at screen row 5 + 30 - 1 = 34, which no longer exists, so it has to
    // be moved up.
    screen_resize(24, 80);
    const TextInfo t = gettextinfo();
    EXPECT_EQ(t.win_left, 10);
    EXPECT_EQ(t.win_right, 80);
    EXPECT_EQ(t.win_bottom, 24);
    EXPECT_LE(t.cur_x, 80);
    EXPECT_LE(t.cur_y, 24);
    EXPECT_EQ(row_text(24).size(), 80u);
}

TEST_F(ScreenTest, GlyphWritesShowControlCharacters) {
    window(1, 1, 80, 25);
    gotoxy(1, 3);
    const uint64_t bells = screen().bells;
    // Nine bytes take nine cells here, so the cursor goes from column 1 to 10. As control bytes,
    // the return and the backspace would move it back.
    con_write_glyphs("ab\rc\bd\a\n!");
    EXPECT_EQ(cols(3, 1, 9), "ab\rc\bd\a\n!");
    EXPECT_EQ(screen().bells, bells);   // no bell rung
    EXPECT_EQ(wherex(), 10);
    EXPECT_EQ(wherey(), 3);
}

TEST_F(ScreenTest, ConsoleWritesWrapAndScrollInsideTheWindow) {
    window(10, 5, 14, 7);   // five columns, three rows
    // Ten letters fill two rows exactly. The wrap happens with the last letter and not with the
    // next write, so the cursor is already on row 3.
    con_write("abcdefghij");
    EXPECT_EQ(cols(5, 10, 14), "abcde");
    EXPECT_EQ(cols(6, 10, 14), "fghij");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
    // "klmno" fills the bottom row and scrolls once, "pqrst" fills it again and scrolls a second
    // time, and "u" lands on the fresh bottom row.
    con_write("klmnopqrstu");
    EXPECT_EQ(cols(5, 10, 14), "klmno");
    EXPECT_EQ(cols(6, 10, 14), "pqrst");
    EXPECT_EQ(cols(7, 10, 14), "u    ");
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 3);
    // Nothing outside the window moved.
    EXPECT_EQ(cols(5, 9, 9), ".");
    EXPECT_EQ(cols(5, 15, 15), ".");
    EXPECT_EQ(row_text(4), std::string(80, '.'));
    EXPECT_EQ(row_text(8), std::string(80, '.'));
}

TEST_F(ScreenTest, ScrolledInRowsTakeTheCurrentAttribute) {
    window(1, 1, 80, 2);
    textattr(0x1E);
    // The first line feed moves to row 2, the second scrolls: row 1 receives the old dots of row 2
    // with their own attribute, and only the new row 2 is blank in 0x1E.
    con_write("\n\n");
    EXPECT_EQ(cell_at(1, 2), (Cell{' ', 0x1E}));
    EXPECT_EQ(cell_at(1, 1), (Cell{'.', 0x07}));
}

TEST_F(ScreenTest, ControlBytes) {
    window(5, 3, 20, 10);
    // Backspace only moves the cursor; it is the "c" that replaces the "b". Column 7 keeps its
    // dot.
    con_write("ab\bc");
    EXPECT_EQ(cols(3, 5, 7), "ac.");
    con_write("\rX");   // carriage return: back to the window's left edge
    EXPECT_EQ(cols(3, 5, 6), "Xc");
    con_write("\nY");   // line feed only: the column stays
    EXPECT_EQ(cols(4, 5, 7), ".Y.");
    // Window row 2 is screen row 4, and the two backspaces have no room to the left of column 1.
    gotoxy(1, 2);
    con_write("\b\bZ");  // backspace stops at the left edge
    EXPECT_EQ(cols(4, 5, 5), "Z");
    const uint64_t bells = screen().bells;
    con_putc('\a');
    EXPECT_EQ(screen().bells, bells + 1);
    // The cursor stood at column 2 after the "Z"; the bell is counted but takes no cell.
    EXPECT_EQ(wherex(), 2);
}

TEST_F(ScreenTest, CursorIsRelativeToTheWindow) {
    window(11, 6, 30, 9);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    gotoxy(3, 2);
    // Text info holds screen positions: 11 + 3 - 1 = 13 and 6 + 2 - 1 = 7, where wherex() and
    // wherey() give 3 and 2.
    EXPECT_EQ(gettextinfo().cur_x, 13);
    EXPECT_EQ(gettextinfo().cur_y, 7);
    // The window is 20 columns by 4 rows, so 21 and 5 are each one too far and 0 is one too low. A
    // refused move changes neither coordinate.
    gotoxy(21, 1);   // outside the window: ignored
    gotoxy(1, 5);
    gotoxy(0, 1);
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
    window(70, 1, 81, 5);   // does not fit the screen: ignored
    EXPECT_EQ(gettextinfo().win_left, 11);
}

TEST_F(ScreenTest, ClearingUsesTheCurrentAttribute) {
    window(5, 5, 10, 6);
    textattr(0x4F);
    gotoxy(3, 2);
    // Window column 3 is screen column 7, so columns 7 to 10 are cleared and the dot at 11,
    // outside the window, stays.
    clreol();
    EXPECT_EQ(cols(6, 4, 11), "...    .");
    EXPECT_EQ(cell_at(7, 6), (Cell{' ', 0x4F}));
    EXPECT_EQ(wherex(), 3);   // clreol leaves the cursor
    clrscr();
    EXPECT_EQ(cols(5, 4, 11), ".      .");
    EXPECT_EQ(cols(6, 4, 11), ".      .");
    EXPECT_EQ(cell_at(5, 5).attr, 0x4F);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(ScreenTest, DirectWritesRunOnWithoutMovingTheCursor) {
    gotoxy(7, 9);
    const uint64_t writes = screen().cell_writes;
    // Three letters fit in columns 78 to 80 and two run on to row 4. All five count as cell
    // writes.
    put_cells(78, 3, "abcde", 0x70);
    EXPECT_EQ(cols(3, 78, 80), "abc");
    EXPECT_EQ(cols(4, 1, 3), "de.");
    EXPECT_EQ(cell_at(1, 4), (Cell{'d', 0x70}));
    EXPECT_EQ(screen().cell_writes, writes + 5);
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 9);
    // Past the last cell of the screen the text is cut.
    put_cells(79, 25, "xyz", 0x07);
    EXPECT_EQ(cols(25, 79, 80), "xy");
    // Only the two stored cells are added to the earlier five; the cut "z" is not counted.
    EXPECT_EQ(screen().cell_writes, writes + 7);
}

TEST_F(ScreenTest, GenerationRisesOnEveryChange) {
    uint64_t g = screen().generation;
    put_cell(1, 1, 'x', 0x07);
    EXPECT_GT(screen().generation, g);
    // Taken anew so that the next check rests on the cursor move alone, which must count as a
    // change although no cell differs.
    g = screen().generation;
    gotoxy(2, 2);
    EXPECT_GT(screen().generation, g);
}

TEST_F(ScreenTest, SavedRectangleAndTextInfoComeBackExactly) {
    put_cells(3, 3, "hello", 0x1F);
    put_cells(3, 4, "world", 0x2E);
    const std::vector<Cell> saved = save_rect(2, 3, 8, 4);
    // Seven columns (2 to 8) by two rows (3 and 4).
    ASSERT_EQ(saved.size(), 14u);
    window(4, 4, 60, 20);
    textattr(0x5A);
    gotoxy(6, 7);
    const TextInfo info = gettextinfo();

    // A count of 0 blanks the whole rectangle with the given attribute, so anything seen later
    // must come from the saved cells.
    scroll_window(1, 1, 80, 25, 0, 0x00);
    window(1, 1, 80, 25);
    textattr(0x07);
    restore_rect(2, 3, 8, 4, saved);
    settextinfo(info);

    EXPECT_EQ(cols(3, 2, 8), ".hello.");
    EXPECT_EQ(cell_at(3, 4), (Cell{'w', 0x2E}));
    EXPECT_EQ(cell_at(2, 4), (Cell{'.', 0x07}));
    EXPECT_EQ(cell_at(1, 3), (Cell{' ', 0x00}));
    const TextInfo back = gettextinfo();
    EXPECT_EQ(back.win_left, 4);
    EXPECT_EQ(back.win_top, 4);
    EXPECT_EQ(back.win_right, 60);
    EXPECT_EQ(back.win_bottom, 20);
    EXPECT_EQ(back.attr, 0x5A);
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 7);
}

TEST_F(ScreenTest, ScrollWindowUpAndDown) {
    put_cells(1, 1, "111", 0x07);
    put_cells(1, 2, "222", 0x07);
    put_cells(1, 3, "333", 0x07);
    // A negative count moves rows down. Only columns 1 and 2 take part, so the third column keeps
    // 1, 2, 3 and shows that the side limit holds.
    scroll_window(1, 1, 2, 3, -1, 0x30);
    EXPECT_EQ(cols(1, 1, 3), "  1");
    EXPECT_EQ(cols(2, 1, 3), "112");
    EXPECT_EQ(cols(3, 1, 3), "223");
    EXPECT_EQ(cell_at(1, 1).attr, 0x30);
    // Up by two: the "22" of row 3 reaches row 1 and the two rows left behind are blanked.
    scroll_window(1, 1, 2, 3, 2, 0x07);
    EXPECT_EQ(cols(1, 1, 3), "221");
    EXPECT_EQ(cols(2, 1, 3), "  2");
    EXPECT_EQ(cols(3, 1, 3), "  3");
}

TEST_F(ScreenTest, ColourSetters) {
    textattr(0x8F);
    textbackground(2);
    // Only bits 4 to 6 are replaced: 0x8F keeps 0x80 and 0x0F and gains 0x20.
    EXPECT_EQ(gettextinfo().attr, 0xAF);
    // Only the low four bits of the argument count, so the 0x10 in 0x1E does not reach the
    // background.
    textcolor(0x1E);
    EXPECT_EQ(gettextinfo().attr, 0xAE);
}

TEST_F(ScreenTest, LineModeWritesGoToStandardOutput) {
    const std::string dir = make_temp_dir("platform_screen_");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/out";
    // Text still buffered from before would otherwise end up in the file and spoil the comparison.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDOUT_FILENO);
    close(fd);

    console_set_mode(ConsoleMode::line);
    const uint64_t writes = screen().cell_writes;
    con_write("start\r\n");
    con_printf("%d-%s", 42, "x");
    con_putc('\n');
    // The buffer must be emptied while the descriptor still points at the file. The checks come
    // after the restore, so their failure messages reach the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    EXPECT_EQ(screen().cell_writes, writes);   // the cells are untouched
    EXPECT_EQ(read_file(path), "start\r\n42-x\n");
    remove_tree(dir);
}

}  // namespace
