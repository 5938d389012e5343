// The help and information screens: the rows of their layout, the highlighted
// command keys, long texts that must not move the following rows, and leaving only
// by Enter or the space bar.
#include <gtest/gtest.h>

#include "ruvex/core/help.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/version.h"
#include "memory_screen.h"
#include "support/files.h"
#include "support/fresh_context.h"

namespace {

// Draws the help and information screens into the in-memory screen and reads rows, cells and
// attributes back. The fixture loads the shipped catalogue into the shared test context before
// each test, and a test that needs other text goes through load_with, which replaces that
// catalogue. Most expected strings are looked up in the same catalogue the screens draw from, so
// rewording a text does not break those checks, while moving it to another row does. The last test
// drives the waiting loops with a scripted key sequence.
class HelpTest : public MemoryScreenTest {
protected:
    // A fatal failure here keeps the test body from running, so no test draws from a catalogue
    // that failed to load.
    void SetUp() override {
        MemoryScreenTest::SetUp();
        ASSERT_TRUE(load_catalogue(texts(), shipped()).ok());
    }
    // GoogleTest calls this even after an assertion in the test has failed, so the directory from
    // load_with is removed in that case too.
    void TearDown() override {
        remove_tree(dir_);
        MemoryScreenTest::TearDown();
    }
    static Catalogue& texts() { return test_context().catalogue; }
    static std::string shipped() { return std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg"; }
    // The shipped catalogue with more lines after it (a later line wins).
    void load_with(const std::string& extra) {
        dir_ = make_temp_dir();
        // Nothing is put between the two parts, so extra starts on a line of its own only if the
        // shipped file ends with a newline.
        write_file(dir_ + "/ruvex.msg", read_file(shipped()) + extra);
        // Emptied first, so that no text from the load in SetUp survives and the result depends on
        // the new file alone.
        texts() = Catalogue{};
        ASSERT_TRUE(load_catalogue(texts(), dir_ + "/ruvex.msg").ok());
    }
    static std::string without_toggles(std::string text) {
        std::erase(text, '\002');
        return text;
    }
    // A blank row gives an empty string, which is how the tests recognise empty rows.
    static std::string trimmed(const std::string& row) {
        size_t first = row.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return row.substr(first, row.find_last_not_of(' ') - first + 1);
    }
    // Holds one path only: a second load_with in the same test would replace it, and TearDown
    // would not remove the first directory.
    std::string dir_;
};

// Pairs a screen row, counted from 1, with the number of the catalogue text expected on it.
struct LayoutRow {
    int row;
    int text;
};

TEST_F(HelpTest, HelpScreenRowsAsLaidOut) {
    const LayoutRow left[] = {{1, MSG_HELP_SCREEN_1},   {3, MSG_HELP_SCREEN_2},    {4, MSG_HELP_SCREEN_3},
                              {5, MSG_HELP_SCREEN_4},   {6, MSG_HELP_SCREEN_5},    {7, MSG_HELP_SCREEN_6},
                              {8, MSG_HELP_SCREEN_7},   {9, MSG_HELP_SCREEN_8},    {10, MSG_HELP_SCREEN_9},
                              {11, MSG_HELP_SCREEN_10}, {12, MSG_HELP_SCREEN_11},  {13, MSG_HELP_SCREEN_12},
                              {14, MSG_HELP_SCREEN_13}, {22, MSG_HELP_SCREEN_KEYS}};
    const LayoutRow centred[] = {{16, MSG_HELP_SCREEN_14},
                                 {17, MSG_HELP_SCREEN_15},
                                 {18, MSG_HELP_SCREEN_16},
                                 {19, MSG_HELP_SCREEN_17},
                                 {20, MSG_HELP_SCREEN_18}};
    for (bool video : {true, false}) {
        SCOPED_TRACE(video ? "direct output" : "console output");
        test_context().settings.video = video;
        draw_help_screen(test_context().settings, texts());
        for (const LayoutRow& r : left) {
            std::string text = without_toggles(msg_text(texts(), r.text));
            // Only the start of the row is compared, as long as the text itself; the centred rows
            // below are compared without their margins, so their exact column is not checked.
            EXPECT_EQ(platform::row_text(r.row).substr(0, text.size()), text) << r.row;
        }
        for (const LayoutRow& r : centred)
            EXPECT_EQ(trimmed(platform::row_text(r.row)), without_toggles(msg_text(texts(), r.text))) << r.row;
        // With the 14 left-aligned and 5 centred rows, these six account for all 25 rows of the
        // screen.
        for (int empty : {2, 15, 21, 23, 24, 25}) EXPECT_EQ(trimmed(platform::row_text(empty)), "") << empty;
    }
}

TEST_F(HelpTest, ToggleBytesHighlightTheCommandKeys) {
    // The doubled backslash writes the four characters \002 into the file, and the catalogue
    // loader has to turn them into the toggle byte.
    load_with("147:\"  \\002d\\002  delete\"\n");
    draw_help_screen(test_context().settings, texts());
    const ColourSet& c = test_context().settings.colours;
    // The arguments are column, then row. Two blanks fill columns 1 and 2, so the key is in column
    // 3; two more blanks follow in 4 and 5, and "delete" starts in column 6.
    EXPECT_EQ(platform::cell_at(3, 3).ch, 'd');
    EXPECT_EQ(platform::cell_at(3, 3).attr, c.highlight);
    EXPECT_EQ(platform::cell_at(1, 3).attr, c.normal);
    EXPECT_EQ(platform::cell_at(4, 3).attr, c.normal);   // the toggle takes no room
    EXPECT_EQ(platform::cell_at(6, 3).ch, 'd');
}

TEST_F(HelpTest, LongTextRunsOnWithoutMovingTheFollowingRows) {
    const std::string long_text(100, 'x');
    load_with("147:\"" + long_text + "\"\n");
    for (bool video : {true, false}) {
        SCOPED_TRACE(video ? "direct output" : "console output");
        test_context().settings.video = video;
        draw_help_screen(test_context().settings, texts());
        // Of the 100 characters, 80 fill the row. Row 4 is checked below in its first five columns
        // only, which leaves open what stands further right.
        EXPECT_EQ(platform::row_text(3), std::string(80, 'x'));
        std::string text = without_toggles(msg_text(texts(), MSG_HELP_SCREEN_4));
        EXPECT_EQ(platform::row_text(5).substr(0, text.size()), text);
        EXPECT_EQ(platform::row_text(4).substr(0, 5),
                  without_toggles(msg_text(texts(), MSG_HELP_SCREEN_3)).substr(0, 5));
    }
}

TEST_F(HelpTest, InformationScreenBannerAndNotice) {
    draw_about_screen(test_context().settings, texts());
    // The sum has to come to the full row of 80: 27 blanks, 10 characters of version text and 43
    // blanks. A version text of another length needs new numbers here.
    EXPECT_EQ(platform::row_text(2), std::string(27, ' ') + VERSION_TEXT + std::string(80 - 27 - 10, ' '));
    EXPECT_NE(platform::row_text(4).find("Mail for UUCP"), std::string::npos);
    const LayoutRow notice[] = {{9, MSG_NOTICE_1},  {10, MSG_NOTICE_2}, {12, MSG_NOTICE_3},
                                {13, MSG_NOTICE_4}, {14, MSG_NOTICE_5}, {16, MSG_NOTICE_6},
                                {17, MSG_NOTICE_7}, {19, MSG_NOTICE_8}, {20, MSG_NOTICE_9}};
    for (const LayoutRow& r : notice) EXPECT_EQ(trimmed(platform::row_text(r.row)), msg_text(texts(), r.text)) << r.row;
    for (int empty : {11, 15, 18, 21}) EXPECT_EQ(trimmed(platform::row_text(empty)), "") << empty;
}

TEST_F(HelpTest, OnlyEnterOrSpaceLeavesAndTheMainScreenIsRedrawn) {
    for (int leave : {int(KEY_ENTER), int(' ')}) {
        for (void (*show)(const Settings&, const Catalogue&, ConsoleState&) : {help_screen, about_screen}) {
            // Set before each run, so that the false value checked afterwards can only come from
            // the screen function.
            test_context().console.screen_valid = true;
            keys({'x', KEY_ESCAPE, 'q', KEY_F1, leave, 'z'});
            show(test_context().settings, texts(), test_context().console);
            // Getting 'z' proves that exactly the five keys before it were used up: leaving early
            // would return one of those, and ignoring the leaving key would have consumed 'z' as
            // well.
            EXPECT_EQ(read_key(), 'z') << "left on the key before the last";
            EXPECT_FALSE(test_context().console.screen_valid);
            EXPECT_EQ(trimmed(platform::row_text(1)), "");
            platform::key_script_clear();
        }
    }
}

}  // namespace
