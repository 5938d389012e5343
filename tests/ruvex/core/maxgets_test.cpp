// Line input: get_line keys with scripted input, the box geometry, the frame and
// the exact restoration of what the box covered.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "memory_screen.h"
#include "support/fresh_context.h"

namespace {

class LineInputTest : public MemoryScreenTest {
protected:
    // Every cell gets its own character and attribute, so any change shows.
    // The first cell that differs from a saved screen, as "x,y", or "" when none.
    static std::string first_difference(const std::vector<platform::Cell>& before) {
        const std::vector<platform::Cell>& now = platform::screen().cells;
        for (size_t i = 0; i < now.size() && i < before.size(); ++i)
            if (!(now[i] == before[i])) return std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1);
        return now.size() == before.size() ? "" : "size";
    }
    static void fill_pattern() {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                platform::put_cell(x, y, uint8_t('!' + (x * 7 + y) % 90), uint8_t((x + y * 3) & 0x7F));
    }
};

TEST_F(LineInputTest, EnterReturnsZeroAndKeepsText) {
    std::string buffer = "mbox";
    keys({13});
    EXPECT_EQ(get_line(buffer, 20), 0);
    EXPECT_EQ(buffer, "mbox");

    buffer.clear();
    text_keys("abc");
    keys({10});
    EXPECT_EQ(get_line(buffer, 20), 0);
    EXPECT_EQ(buffer, "abc");
}

TEST_F(LineInputTest, EscapeAndCtrlUEmptyTheField) {
    std::string buffer = "mbox";
    keys({27, 13});
    EXPECT_EQ(get_line(buffer, 20), 0);
    EXPECT_EQ(buffer, "");

    buffer = "old";
    keys({21});
    text_keys("new");
    keys({13});
    get_line(buffer, 20);
    EXPECT_EQ(buffer, "new");
}

TEST_F(LineInputTest, BackspaceAndTab) {
    std::string buffer;
    keys({'a', 'b', 270, 'c', 271, 'd', 13});
    get_line(buffer, 20);
    EXPECT_EQ(buffer, "ac\td");

    buffer.clear();
    keys({270, 270, 'x', 13});
    get_line(buffer, 20);
    EXPECT_EQ(buffer, "x");
}

TEST_F(LineInputTest, BackspaceAndEscapeAcrossAWrappedAnswer) {
    // The answer starts at column 75 of a window's last row: it wraps, scrolls the
    // window once, and Backspace must take away what the screen shows, row by row.
    struct Case {
        const char* name;
        int typed, backspaces;
        bool escape;
    } cases[] = {{"back onto the first row", 10, 8, false}, {"all of it", 10, 10, false},
                 {"escape empties both rows", 10, 0, true}};
    for (const Case& c : cases) {
        platform::screen_init(25, 80);
        platform::window(1, 1, 80, 25);
        platform::gotoxy(75, 25);
        std::string buffer;
        text_keys(std::string(size_t(c.typed), 'x'));
        for (int i = 0; i < c.backspaces; ++i) keys({KEY_BACKSPACE});
        if (c.escape) keys({KEY_ESCAPE});
        keys({KEY_ENTER});
        EXPECT_EQ(get_line(buffer, 79), 0) << c.name;
        const size_t kept = c.escape ? 0 : size_t(c.typed - c.backspaces);
        EXPECT_EQ(buffer, std::string(kept, 'x')) << c.name;
        // After the scroll the answer starts on row 24: what is left shows there.
        const std::string shown = platform::row_text(24).substr(74) + platform::row_text(25);
        EXPECT_EQ(shown.find_first_not_of('x'), kept) << c.name << ": " << shown;
        EXPECT_EQ(shown.find('x', kept), std::string::npos) << c.name << ": " << shown;
        EXPECT_EQ(platform::wherex(), int(75 + kept - 1) % 80 + 1) << c.name;
    }
}

TEST_F(LineInputTest, WidthLimitsAndOverflowReturn) {
    std::string buffer;
    text_keys(std::string(20, 'k'));
    keys({13});
    EXPECT_EQ(get_line(buffer, 19), 0);
    EXPECT_EQ(buffer, std::string(19, 'k'));   // the 20th was refused

    buffer.clear();
    text_keys(std::string(80, 'w') + "Z");
    keys({'q', 13});
    EXPECT_EQ(get_line(buffer, 80), 'Z');
    EXPECT_EQ(buffer, std::string(80, 'w'));
    EXPECT_EQ(read_key(), 'q');   // the keys after the overflow are left
    platform::key_script_clear();
}

TEST_F(LineInputTest, FunctionAndCursorKeysAreRefused) {
    std::string buffer;
    keys({'a', 315, 328, 4424, 339, 1, 'b', 13});
    get_line(buffer, 20);
    EXPECT_EQ(buffer, "ab");
    EXPECT_EQ(platform::screen().bells, 5u);   // one beep for each refused key
}

TEST_F(LineInputTest, BeepsOnlyForRefusedKeys) {
    // Backspace on an empty field is ignored without a beep; a full field of
    // width 19 beeps on the 20th character.
    std::string buffer;
    keys({270, 270});
    text_keys(std::string(20, 'k'));
    keys({13});
    get_line(buffer, 19);
    EXPECT_EQ(buffer, std::string(19, 'k'));
    EXPECT_EQ(platform::screen().bells, 1u);
}

TEST_F(LineInputTest, ShowsTheTextAndEchoesAtTheCursor) {
    platform::gotoxy(10, 5);
    std::string buffer = "mbox";
    keys({'1', 271, 'z', 13});
    get_line(buffer, 30);
    EXPECT_EQ(platform::row_text(5).substr(9, 5), "mbox1");
    // The tab goes to column (15 | 7) + 2 = 17 and stores a tab character.
    EXPECT_EQ(platform::cell_at(17, 5).ch, 'z');
    EXPECT_EQ(buffer, "mbox1\tz");
}

TEST_F(LineInputTest, UpperHalfCharactersAreTaken) {
    std::string buffer;
    keys({0x84, 0xE1, 13});
    get_line(buffer, 20);
    EXPECT_EQ(buffer, "\x84\xE1");
}

TEST(BoxGeometry, FromArguments) {
    BoxGeometry g = box_geometry(15, 17, 19, "T", {});
    EXPECT_EQ(g.left, 14);
    EXPECT_EQ(g.top, 16);
    EXPECT_EQ(g.bottom, 18);
    EXPECT_EQ(g.right, 36);
    EXPECT_EQ(g.width, 19);

    // widened for a long title
    std::string title(40, 't');
    g = box_geometry(15, 17, 19, title, {});
    EXPECT_EQ(g.right, 14 + 40 + 7);
    EXPECT_EQ(g.width, 19);

    // cut at 80: the field shrinks to 78 - x
    g = box_geometry(15, 17, 75, "T", {});
    EXPECT_EQ(g.right, 80);
    EXPECT_EQ(g.width, 63);

    // explanation lines: at most 20, each cut to 77
    std::vector<std::string> lines(25, "line");
    lines[3] = std::string(100, 'e');
    g = box_geometry(2, 2, 5, "", lines);
    EXPECT_EQ(g.bottom, 1 + 20 + 2);
    EXPECT_EQ(g.right, 80);
    EXPECT_EQ(g.width, 76);

    g = box_geometry(1, 1, 10, "", {});
    EXPECT_EQ(g.left, 1);
    EXPECT_EQ(g.top, 1);
}

TEST_F(LineInputTest, DrawBoxFrame) {
    platform::textattr(0x2F);
    draw_box(14, 16, 36, 18);
    auto at = [](int x, int y) { return platform::cell_at(x, y); };
    EXPECT_EQ(at(14, 16), (platform::Cell{0xDA, 0x2F}));
    EXPECT_EQ(at(15, 16).ch, 0xC4);
    EXPECT_EQ(at(34, 16).ch, 0xC4);
    EXPECT_EQ(at(35, 16).ch, 0xBF);
    EXPECT_EQ(at(36, 16).ch, ' ');   // the right column is outside the frame
    EXPECT_EQ(at(14, 17).ch, 0xB3);
    EXPECT_EQ(at(15, 17), (platform::Cell{' ', 0x2F}));
    EXPECT_EQ(at(35, 17).ch, 0xB3);
    EXPECT_EQ(at(14, 18).ch, 0xC0);
    EXPECT_EQ(at(20, 18).ch, 0xC4);
    EXPECT_EQ(at(35, 18).ch, 0xD9);
}

TEST_F(LineInputTest, AskInBoxRestoresEverything) {
    fill_pattern();
    std::vector<platform::Cell> before = platform::screen().cells;
    platform::window(3, 4, 70, 20);
    platform::textattr(0x13);
    platform::gotoxy(5, 6);
    platform::TextInfo info = platform::gettextinfo();

    std::string buffer = "mbox";
    keys({13});
    EXPECT_EQ(ask_in_box(15, 17, 64, test_context().settings.colours.input, buffer, "Save to"), 4);
    EXPECT_EQ(buffer, "mbox");
    EXPECT_EQ(first_difference(before), "");
    platform::TextInfo after = platform::gettextinfo();
    EXPECT_EQ(after, info);   // window, attribute and cursor

    // Escape then Enter: empty answer; a box cut at 80 with explanation lines and a
    // long title restores just as well.
    keys({27, 13});
    EXPECT_EQ(ask_in_box(15, 17, 75, 0x2F, buffer, std::string(70, 'T'),
                         {"first explanation", std::string(40, 'e')}),
              0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(first_difference(before), "");
}

TEST_F(LineInputTest, AskInBoxRestoresOnAWideScreenAndAtTheBottom) {
    // A box cut at column 80 on a 132-column screen keeps its long title and
    // explanation inside what it saved; explanation rows below the screen are not
    // written (they would scroll the screen).
    platform::screen_init(25, 132);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 132; ++x) platform::put_cell(x, y, uint8_t('!' + (x * 7 + y) % 90), 0x17);
    std::vector<platform::Cell> before = platform::screen().cells;
    std::string buffer;
    keys({13});
    ask_in_box(15, 17, 75, 0x2F, buffer, std::string(70, 'T'), {std::string(77, 'e')});
    EXPECT_EQ(platform::screen().cells, before);

    keys({13});
    ask_in_box(3, 20, 10, 0x2F, buffer, "", std::vector<std::string>(10, std::string(60, 'l')));
    EXPECT_EQ(platform::screen().cells, before);
}

TEST_F(LineInputTest, AskInBoxEditsText) {
    std::string buffer = "mb";
    keys({'o', 'x', 13});
    EXPECT_EQ(ask_in_box(15, 17, 19, 0x2F, buffer, "Folder"), 4);
    EXPECT_EQ(buffer, "mbox");
}

}  // namespace
