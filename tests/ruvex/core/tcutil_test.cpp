// Keys and screen output: the BIOS translation table, highlight toggles, centred
// lines, the continue prompt, the critical-error handler and the work-file registry.
#include <gtest/gtest.h>

#include <chrono>

#include <sys/wait.h>
#include <unistd.h>

#include "memory_screen.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcutil.h"
#include "support/files.h"
#include "support/fresh_context.h"

namespace {

using platform::SHIFT_ALT;
using platform::SHIFT_CTRL;
using platform::SHIFT_LEFT;
using platform::SHIFT_NUMLOCK;
using platform::SHIFT_RIGHT;

// A keyboard word carries the scan code in its high byte and the character in its low byte; shift
// holds the SHIFT_ bits in force at that moment. The text in what is printed only when the case
// fails.
struct KeyCase {
    uint16_t word;
    uint8_t shift;
    int code;
    const char* what;
};

// The expected codes are sums. A word that keeps its character gives the low byte alone; otherwise
// the result is 0x100 plus the scan code, with 0x1000 more for a grey key. Shift adds 0x200, Ctrl
// 0x400 and Alt 0x800. So grey Up, 0x48E0, is 0x1000 + 0x100 + 0x48 = 4424, and Alt+X, 0x2D00, is
// 0x12D + 0x800 = 2349.
TEST(TranslateKey, BiosWordsToKeyCodes) {
    // Some rows differ in one byte only. 0x2308 and 0x0E08 share the character 8, yet only the
    // second is Backspace, so the scan code must decide. With 0xE0 in the high byte, as in 0xE00D,
    // the low byte supplies the key number: 0x1100 + 0x0D = 4365. With a high byte of zero, 0x00E0
    // is an ordinary character. Num Lock raises the digit keys by the same 0x200 as Shift, so
    // keypad 8 gives 0x148 + 0x200 = 840, and both together still add it once.
    const KeyCase cases[] = {
        {0x1E61, 0, 'a', "letter"},
        {0x1C0D, 0, 13, "Enter"},
        {0x011B, 0, 27, "Escape"},
        {0x2308, SHIFT_CTRL, 8, "Ctrl+H stays a character"},
        {0x1709, SHIFT_CTRL, 9, "Ctrl+I stays a character"},
        {0x0E08, 0, 270, "Backspace"},
        {0x0F09, 0, 271, "Tab"},
        {0x0F00, SHIFT_LEFT, 0x10F + 0x200, "Shift+Tab"},
        {0x372A, 0, 0x137, "keypad asterisk"},
        {0x4A2D, 0, 0x14A, "keypad minus"},
        {0x4E2B, 0, 0x14E, "keypad plus"},
        {0x4A2D, SHIFT_NUMLOCK, 0x14A, "keypad minus is not a digit key"},
        {0x4838, SHIFT_NUMLOCK, 840, "keypad 8 with Num Lock"},
        {0x4800, 0, 328, "keypad Up without Num Lock"},
        {0x4800, SHIFT_NUMLOCK | SHIFT_LEFT, 328 + 0x200, "Shift with Num Lock"},
        {0x532E, SHIFT_NUMLOCK, 0x153 + 0x200, "keypad decimal point"},
        {0x5230, SHIFT_NUMLOCK, 0x152 + 0x200, "keypad 0"},
        {0x4737, SHIFT_NUMLOCK, 0x147 + 0x200, "keypad 7"},
        {0x48E0, 0, 4424, "grey Up"},
        {0x48E0, SHIFT_NUMLOCK, 4424, "grey Up with Num Lock"},
        {0x48E0, SHIFT_RIGHT, 4424 + 0x200, "Shift grey Up"},
        {0x53E0, 0, 4435, "grey Delete"},
        {0xE00D, 0, 4365, "keypad Enter"},
        {0xE02F, 0, 0x1000 + 0x100 + 0x2F, "keypad slash"},
        {0x00E0, 0, 224, "Alt+keypad 224 stays a character"},
        {0x2D00, SHIFT_ALT, 2349, "Alt+X"},
        {0x3B00, 0, 315, "F1"},
        {0x3C00, 0, 316, "F2"},
        {0x7300, SHIFT_CTRL, 0x173 + 0x400, "Ctrl+Left"},
        {0x4700, 0, 327, "Home"},
        {0x4F00, 0, 335, "End"},
        {0x5100, 0, 337, "Page Down"},
        {0x5200, 0, 338, "Insert"},
        {0x5300, 0, 339, "Delete"},
        {0x0084, 0, 0x84, "upper half character"},
        {0x4E2B, SHIFT_NUMLOCK, 0x14E, "keypad plus is not a digit key"},
        {0x4C35, SHIFT_NUMLOCK, 0x14C + 0x200, "keypad 5 with Num Lock"},
        {0x4B00, SHIFT_NUMLOCK | SHIFT_LEFT, 0x14B + 0x200, "Shift and Num Lock add 0x200 once"},
        {0x4838, SHIFT_NUMLOCK | SHIFT_CTRL, 0x148 + 0x200 + 0x400, "Num Lock with Ctrl"},
        {0x47E0, SHIFT_NUMLOCK, 4423, "grey Home lies outside the Num Lock range"},
        {0x73E0, SHIFT_CTRL, 0x1000 + 0x100 + 0x73 + 0x400, "Ctrl with grey Left"},
        {0x2D00, SHIFT_ALT | SHIFT_CTRL | SHIFT_RIGHT, 0x12D + 0x200 + 0x400 + 0x800, "all flags"},
        {0xE00D, SHIFT_NUMLOCK, 4365, "keypad Enter with Num Lock"},
        {0x0E08, SHIFT_LEFT, 0x10E + 0x200, "Shift+Backspace"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(translate_key(c.word, c.shift), c.code) << c.what;
}

// These words carry a printable or control character that must be dropped, because the same
// character also comes from another key. Keypad 9, 0x4939, has to give 0x149 and not '9'. With
// shift at 0 no flag is added, so the expected value is 0x100 plus the high byte.
TEST(TranslateKey, SixteenWordsLoseTheirCharacter) {
    const uint16_t words[] = {0x0E08, 0x0F09, 0x372A, 0x4737, 0x4838, 0x4939, 0x4A2D, 0x4B34,
                              0x4C35, 0x4D36, 0x4E2B, 0x4F31, 0x5032, 0x5133, 0x5230, 0x532E};
    for (uint16_t w : words) EXPECT_EQ(translate_key(w, 0), 0x100 + (w >> 8)) << std::hex << w;
    // The same characters from the main keys stay characters.
    EXPECT_EQ(translate_key(0x0938, 0), '8');
    EXPECT_EQ(translate_key(0x0D2B, 0), '+');
}

// A round trip: event_for_code builds the event for a code, and read_key must turn it back into
// that same code. The list mixes plain characters, function and arrow keys, grey keys and an Alt
// combination, so both the word and the shift state of an event have to survive.
TEST(TranslateKey, ScriptedEventsComeBackAsTheirCodes) {
    // The key script is shared by the whole program, so events left by another test would be read
    // ahead of these.
    platform::key_script_clear();
    const int codes[] = {'a', 13, 27, 270, 271, 315, 328, 4424, 4365, 2349, 339};
    for (int code : codes) platform::key_script_push(platform::event_for_code(code));
    for (int code : codes) EXPECT_EQ(read_key(), code);
    // An exhausted script gives 0 rather than blocking, which also proves that no code was
    // delivered twice.
    EXPECT_EQ(read_key(), 0);
    platform::key_script_clear();
}

// Draws on the in-memory screen, whose cells can be read back with their character and attribute.
// Video is switched on, so put_text takes its direct path unless a test turns the setting off.
class ScreenTest : public MemoryScreenTest {
protected:
    void SetUp() override {
        MemoryScreenTest::SetUp();
        test_context().settings.video = true;
    }
    // Columns count from 1, so a result of 0 can only mean that the whole row is blank.
    static int first_nonblank(int row) {
        for (int x = 1; x <= 80; ++x)
            if (platform::cell_at(x, row).ch != ' ') return x;
        return 0;
    }
};

TEST_F(ScreenTest, PutTextTogglesHighlight) {
    const ColourSet& c = test_context().settings.colours;
    // The byte 2 toggles the highlight and takes no cell. The literal is split because a
    // hexadecimal escape takes in all hex digits that follow: without the split, \x02b would be
    // read as one number. The second toggle leads to the normal colour, not back to the input
    // colour the text began with.
    put_text(test_context().settings, 5, 3, c.input, "a\x02" "b\x02" "c");
    EXPECT_EQ(platform::cell_at(5, 3), (platform::Cell{'a', c.input}));
    EXPECT_EQ(platform::cell_at(6, 3), (platform::Cell{'b', c.highlight}));
    EXPECT_EQ(platform::cell_at(7, 3), (platform::Cell{'c', c.normal}));
    EXPECT_EQ(platform::cell_at(8, 3).ch, ' ');
}

TEST_F(ScreenTest, PutTextDirectRunsOnAndKeepsCursor) {
    // The cursor is parked away from the text, so any movement caused by the direct output would
    // show.
    platform::gotoxy(10, 10);
    // Four characters from column 79 use the last two cells of row 2 and the first two of row 3: w
    // and x, then y at column 1 and z at column 2.
    put_text(test_context().settings, 79, 2, 0x1E, "wxyz");
    EXPECT_EQ(platform::cell_at(80, 2).ch, 'x');
    EXPECT_EQ(platform::cell_at(1, 3).ch, 'y');
    EXPECT_EQ(platform::cell_at(2, 3).attr, 0x1E);
    EXPECT_EQ(platform::wherex(), 10);
    EXPECT_EQ(platform::wherey(), 10);
    put_text(test_context().settings, 79, 25, 0x1E, "abcdef");   // past the end of the screen: dropped
    // If the overflow had scrolled the screen, b would now stand one row higher.
    EXPECT_EQ(platform::cell_at(80, 25).ch, 'b');
}

TEST_F(ScreenTest, PutTextThroughConsoleRestoresState) {
    test_context().settings.video = false;
    const ColourSet& c = test_context().settings.colours;
    // The text goes to column 5 of row 3, outside this window, which starts at column 10 of row 5.
    // put_text must therefore address the full screen and then put the window back, together with
    // the attribute and a cursor position that is relative to the window.
    platform::window(10, 5, 60, 20);
    platform::textattr(0x1E);
    platform::gotoxy(3, 4);
    platform::TextInfo before = platform::gettextinfo();
    put_text(test_context().settings, 5, 3, c.input, "a\x02" "b\x02" "c");
    EXPECT_EQ(platform::cell_at(5, 3), (platform::Cell{'a', c.input}));
    EXPECT_EQ(platform::cell_at(6, 3), (platform::Cell{'b', c.highlight}));
    EXPECT_EQ(platform::cell_at(7, 3), (platform::Cell{'c', c.normal}));
    platform::TextInfo after = platform::gettextinfo();
    EXPECT_EQ(after, before);   // window, attribute and cursor
}

TEST_F(ScreenTest, PutColoredKeepsBackground) {
    platform::textattr(0x10);
    platform::gotoxy(1, 1);
    // Only the low four bits of 0x7F, the foreground, are used. Combined with the background 0x10
    // already set, they give 0x1F.
    put_colored(test_context().settings, 0x7F, "hi");
    EXPECT_EQ(platform::cell_at(1, 1), (platform::Cell{'h', 0x1F}));
    // Afterwards the foreground is that of the normal colour and the background is still the
    // caller's.
    EXPECT_EQ(platform::gettextinfo().attr, 0x10 | (test_context().settings.colours.normal & 0x0F));
}

TEST_F(ScreenTest, ClearToEndKeepsCursor) {
    // With every cell filled, the checks can tell exactly where clearing began: column 39 of row
    // 20 and the row above must keep their marks, while column 40 and the rows below lose them.
    for (int y = 1; y <= 25; ++y) put_text(test_context().settings, 1, y, 0x70, std::string(80, '#'));
    platform::gotoxy(40, 20);
    clear_to_end();
    EXPECT_EQ(platform::cell_at(39, 20).ch, '#');
    EXPECT_EQ(platform::cell_at(40, 20).ch, ' ');
    EXPECT_EQ(platform::cell_at(1, 21).ch, ' ');
    EXPECT_EQ(platform::cell_at(80, 25).ch, ' ');
    EXPECT_EQ(platform::cell_at(80, 19).ch, '#');
    EXPECT_EQ(platform::wherex(), 40);
    EXPECT_EQ(platform::wherey(), 20);
}

// The start column is 40 minus half the visible length, rounded down, and never below 1. Ten
// characters start at 40 - 5 = 35, three at 40 - 1 = 39, and a hundred would give -10, so they
// start at 1. The third text has twelve bytes, but its two toggles are not counted; counting them
// would move it to column 34.
TEST_F(ScreenTest, ShowCenteredColumns) {
    const std::pair<std::string, int> cases[] = {
        {std::string(10, 'x'), 35},
        {std::string(100, 'x'), 1},
        {"abcd\x02" "ef\x02" "ghij", 35},
        {"abc", 39},
    };
    for (const auto& [text, column] : cases) {
        // The row is filled first, so show_centered has to blank what its text does not cover.
        // Leftover marks would make first_nonblank return 1 for the short texts.
        put_text(test_context().settings, 1, 12, 0x70, std::string(80, '#'));
        show_centered(test_context().settings, 12, 0x1F, text);
        EXPECT_EQ(first_nonblank(12), column) << text.size();
        EXPECT_EQ(platform::cell_at(column, 12).attr, 0x1F);
    }
    // An empty text still clears the row, and the cells it leaves carry the normal colour, not the
    // 0x1F passed in.
    show_centered(test_context().settings, 12, 0x1F, "");
    EXPECT_EQ(first_nonblank(12), 0);
    EXPECT_EQ(platform::cell_at(1, 12).attr, test_context().settings.colours.normal);
}

TEST_F(ScreenTest, ShowMessageUsesMessageLineAndColour) {
    show_message(test_context().settings, test_context().console, "hello");
    // row_text is a string counted from 0, while screen columns count from 1. The five letters
    // start at column 40 - 2 = 38, which is offset 37.
    EXPECT_EQ(platform::row_text(24).find("hello"), 37u);
    EXPECT_EQ(platform::cell_at(38, 24).attr, test_context().settings.colours.message);
}

TEST_F(ScreenTest, ColourSets) {
    set_colour_set(test_context().settings, false);
    // A reference, not a copy: the checks after the second set_colour_set see the new values
    // through it.
    const ColourSet& c = test_context().settings.colours;
    EXPECT_EQ(c.normal, 0x07);
    EXPECT_EQ(c.highlight, 0x0F);
    EXPECT_EQ(c.input, 0x70);
    EXPECT_EQ(c.message, 0x70);
    // Given a value of its own before the switch, so that a set which overwrote the start-up
    // colour would be noticed.
    test_context().settings.colours.startup = 0x1A;
    set_colour_set(test_context().settings, true);
    EXPECT_EQ(c.normal, 0x70);
    EXPECT_EQ(c.highlight, 0x7F);
    EXPECT_EQ(c.input, 0x2F);
    EXPECT_EQ(c.message, 0x4F);
    EXPECT_EQ(c.startup, 0x1A);   // never touched
}

TEST_F(ScreenTest, WaitForContinueTakesOnlyEnterOrSpace) {
    // Escape, x and F1 must be swallowed without ending the wait. Enter ends it, and z has to stay
    // in the queue for the next reader.
    for (int code : {27, int('x'), 315, 13, int('z')}) platform::key_script_push(platform::event_for_code(code));
    put_text(test_context().settings, 1, 3, 0x70, "old");
    wait_for_continue(test_context().settings, test_context().catalogue);
    EXPECT_EQ(platform::cell_at(1, 3).ch, ' ');   // cleared afterwards
    EXPECT_EQ(read_key(), 'z');   // Enter ended the wait, the rest is left
    for (int code : {int('q'), int(' '), int('y')}) platform::key_script_push(platform::event_for_code(code));
    wait_for_continue(test_context().settings, test_context().catalogue);
    EXPECT_EQ(read_key(), 'y');
}

TEST_F(ScreenTest, MessageWaitEndsAtAKeyAndLeavesIt) {
    // Fast waits would shorten the delay and hide whether the key ended it, so the real waiting
    // time is used here. The key is queued before the wait starts and should end it almost at
    // once.
    set_fast_waits(test_context().console, false);
    platform::key_script_push(platform::event_for_code('d'));
    const auto start = std::chrono::steady_clock::now();
    wait_seconds(test_context().console, 20);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Switched back before the checks, so that later waits on this console are short again
    // whatever the result.
    set_fast_waits(test_context().console, true);
    EXPECT_LT(waited, std::chrono::seconds(10));   // not the full 20 s
    EXPECT_EQ(read_key(), 'd');                      // the key is the next command's
}

TEST_F(ScreenTest, FillChars) {
    EXPECT_EQ(fill_chars(3, '-'), "---");
    EXPECT_EQ(fill_chars(0, '-'), "");
    EXPECT_EQ(fill_chars(-4, '-'), "");
    // The count is limited at both ends: zero and negative values give an empty string, and
    // anything above 255 gives 255 characters.
    EXPECT_EQ(fill_chars(1000, '-').size(), 255u);
}

// The counter belongs to the caller and is passed in, so the handler's patience lasts across calls
// until someone resets it. Twenty errors are answered with a retry, and the twenty-first with an
// abort.
TEST_F(ScreenTest, CriticalErrorHandlerCountsAndGivesUp) {
    test_context().critical_errors = 0;
    // A call with false here is ignored and leaves the counter at 0, so it uses up none of the
    // retries.
    EXPECT_EQ(critical_error_handler(test_context().settings, test_context().catalogue, test_context().console,
                                     test_context().critical_errors, false, 0),
              CRITICAL_IGNORE);
    EXPECT_EQ(test_context().critical_errors, 0);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(critical_error_handler(test_context().settings, test_context().catalogue, test_context().console,
                                         test_context().critical_errors, true, 2),
                  CRITICAL_RETRY)
            << i;
    EXPECT_EQ(critical_error_handler(test_context().settings, test_context().catalogue, test_context().console,
                                     test_context().critical_errors, true, 2),
              CRITICAL_ABORT);
    EXPECT_EQ(test_context().critical_errors, 21);
    test_context().critical_errors = 0;   // as the print command resets it
    // With the counter back at 0 the handler retries again, although the call before the reset was
    // an abort.
    EXPECT_EQ(critical_error_handler(test_context().settings, test_context().catalogue, test_context().console,
                                     test_context().critical_errors, true, 0),
              CRITICAL_RETRY);
    test_context().critical_errors = 0;
}

// Gives each test a temporary directory of its own and makes it the current one, because that is
// where open_temp_file creates its files. If the change of directory fails, the fatal assertion
// keeps the test body from running, but TearDown still follows.
class RegistryTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dir = make_temp_dir();
        old_cwd = platform::dos_getcwd();
        ASSERT_TRUE(platform::dos_chdir(dir));
    }
    void TearDown() override {
        // Leaves the directory before removing it, so the process does not stay in a directory
        // that no longer exists.
        platform::dos_chdir(old_cwd);
        remove_tree(dir);
        ScreenTest::TearDown();
    }
    // A new work file, null when none could be made.
    static platform::DosFile* temp(platform::LineMode mode) {
        // The result of the call is dropped here. The pointer starts as null and stays null on
        // failure, so callers have to check it before use.
        platform::DosFile* file = nullptr;
        open_temp_file(test_context().settings, test_context().catalogue, test_context().work_files, mode, file);
        return file;
    }
    std::string dir, old_cwd;
};

TEST_F(RegistryTest, WorkFilesAreDeletedAtExitInOrder) {
    platform::DosFile* a = temp(platform::LineMode::binary);
    platform::DosFile* b = temp(platform::LineMode::text);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Copied while both records are in use, since the names are needed after the files have been
    // closed and deleted.
    std::string pa = a->path, pb = b->path;
    EXPECT_NE(pa, pb);
    EXPECT_NE(pa.find("RUVEX"), std::string::npos);
    EXPECT_TRUE(platform::dos_write(*a, "line\n"));
    // One file is closed and the other stays open, so the deletion below has to cope with both
    // states. Closing alone must leave the file on disk.
    close_temp_file(b);
    EXPECT_TRUE(platform::dos_file_exists(pb));
    platform::DosFile fixed = platform::dos_open(dir + "/mailtext.", "w", platform::LineMode::text);
    platform::dos_close(fixed);
    // Registered by its bare name while dir is current; the registry has to remember where that
    // was, because the deletion runs from another directory.
    register_work_file(test_context().work_files, "mailtext.");
    // A later change of directory does not matter.
    std::string other = make_temp_dir();
    ASSERT_TRUE(platform::dos_chdir(other));
    delete_work_files(test_context().work_files);
    // Only the last part of the path is used, so the check works for a relative or an absolute
    // path. Without a slash, rfind gives npos, and npos + 1 wraps to 0, which takes the whole
    // string.
    EXPECT_FALSE(platform::dos_file_exists(dir + "/" + pa.substr(pa.rfind('/') + 1)));
    EXPECT_FALSE(platform::dos_file_exists(dir + "/" + pb.substr(pb.rfind('/') + 1)));
    EXPECT_FALSE(platform::dos_file_exists(dir + "/mailtext."));
    delete_work_files(test_context().work_files);   // twice is harmless
    remove_tree(other);
}

TEST_F(RegistryTest, DiscardedWorkFileGoesAtOnce) {
    platform::DosFile* a = temp(platform::LineMode::binary);
    platform::DosFile* b = temp(platform::LineMode::binary);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string pa = a->path, pb = b->path;
    // Removes one file at once and must leave its neighbour's file and record alone.
    discard_temp_file(test_context().work_files, a);
    EXPECT_FALSE(platform::dos_file_exists(pa));
    EXPECT_TRUE(platform::dos_file_exists(pb));
    delete_work_files(test_context().work_files);   // the discarded record is passed over
    EXPECT_FALSE(platform::dos_file_exists(pb));
}

TEST_F(RegistryTest, ExitProcedureLineEndStartDirectoryFilesColour) {
    Settings& st = test_context().settings;
    st.start_dir = dir;
    st.colours.startup = 0x1A;
    platform::DosFile* work = temp(platform::LineMode::binary);
    ASSERT_NE(work, nullptr);
    std::string name = work->path.substr(work->path.rfind('/') + 1);
    std::string other = make_temp_dir();
    // Moved away after the work file was made, so both the return to start_dir and the deletion of
    // a file in another directory are put to the test.
    ASSERT_TRUE(platform::dos_chdir(other));
    // A line end written from column 20 of row 7 puts the cursor at column 1 of row 8, the
    // position checked below.
    platform::gotoxy(20, 7);
    platform::textattr(0x70);
    exit_procedure(test_context().settings, test_context().work_files);
    // A line end at the cursor, back in the start directory, the work file gone,
    // the start-up colour set; the screen left for line mode.
    EXPECT_EQ(platform::screen().info.cur_x, 1);
    EXPECT_EQ(platform::screen().info.cur_y, 8);
    EXPECT_EQ(platform::dos_getcwd(), dir);
    EXPECT_FALSE(platform::dos_file_exists(dir + "/" + name));
    EXPECT_EQ(platform::gettextinfo().attr, 0x1A);
    EXPECT_EQ(platform::console_mode(), platform::ConsoleMode::line);
    remove_tree(other);
}

TEST_F(RegistryTest, ExitRuvexRunsTheExitProcedureThenGivesTheReason) {
    // In a child: exit_ruvex ends the process with the code, the work files gone,
    // and the reason on the error stream for a failure, on standard output otherwise.
    struct Case {
        int code;
        const char* out;
        const char* err;
    } cases[] = {{1, "\r\n", "Error writing the copy; Ruvex stops.\n"}, {0, "\r\nMailbox left unchanged.\n", ""}};
    for (const Case& c : cases) {
        std::string out = dir + "/out", err = dir + "/err", work;
        pid_t pid = fork();
        if (pid == 0) {
            // Only the child's streams are redirected; the test's own output goes on as before.
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            test_context().settings.start_dir = dir;
            platform::DosFile* f = temp(platform::LineMode::binary);
            // A status that neither case expects, so a failed set-up is not mistaken for a result.
            // _exit also skips the exit handlers and the flushing of buffers inherited from the
            // parent.
            if (!f) _exit(100);
            // Memory is not shared after the fork, so the child passes the work file's path to the
            // parent through a file.
            std::FILE* name = std::fopen((dir + "/name").c_str(), "w");
            std::fputs(f->path.c_str(), name);
            std::fclose(name);
            // Must come before exit_ruvex, which is given only a code and a reason; the work files
            // and settings reach the exit procedure through the context installed here.
            install_exit_procedure(test_context());
            exit_ruvex(c.code, c.code ? "Error writing the copy; Ruvex stops." : "Mailbox left unchanged.");
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit code means something only if the child ended normally and was not killed by a
        // signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(read_file(out), c.out) << c.code;
        EXPECT_EQ(read_file(err), c.err) << c.code;
        EXPECT_FALSE(platform::dos_file_exists(read_file(dir + "/name"))) << "work file left";
    }
}

TEST_F(RegistryTest, UncreatableWorkFileShowsText) {
    // A current directory that no longer exists takes no new file, whoever runs it.
    std::string gone = make_temp_dir();
    ASSERT_TRUE(platform::dos_chdir(gone));
    remove_tree(gone);
    platform::window(1, 1, 80, 25);
    platform::gotoxy(1, 5);
    platform::textattr(0x13);
    platform::DosFile* file = nullptr;
    EXPECT_EQ(open_temp_file(test_context().settings, test_context().catalogue, test_context().work_files,
                             platform::LineMode::binary, file)
                  .status,
              WorkFileStatus::not_created);
    EXPECT_EQ(file, nullptr);
    // The rows are joined because the text may wrap. Each row is 80 characters, so an offset leads
    // back to its cell: offset 85 would be column 85 % 80 + 1 = 6 in row 5 + 85 / 80 = 6.
    std::string shown = platform::row_text(5) + platform::row_text(6) + platform::row_text(7);
    size_t at = shown.find("291");
    ASSERT_NE(at, std::string::npos) << shown;   // text 291 (here its fallback)
    // The message changes colours while it is written, yet the attribute set before the call has
    // to be in force again afterwards.
    EXPECT_EQ(platform::gettextinfo().attr, 0x13);
    int x = int(at % 80) + 1, y = 5 + int(at / 80);
    EXPECT_EQ(platform::cell_at(x, y).attr, test_context().settings.colours.highlight);
}

TEST_F(RegistryTest, UncreatableWorkFileNamesTheDirectoryAndWhy) {
    // /proc takes no new file, not even from root.
    ASSERT_TRUE(load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg").ok());
    ASSERT_TRUE(platform::dos_chdir("/proc"));
    platform::window(1, 1, 80, 25);
    platform::gotoxy(1, 5);
    platform::DosFile* file = nullptr;
    const Outcome<WorkFileStatus> made = open_temp_file(test_context().settings, test_context().catalogue,
                                                        test_context().work_files, platform::LineMode::binary, file);
    EXPECT_EQ(made.status, WorkFileStatus::not_created);
    EXPECT_NE(made.error, 0);
    const std::string& why = made.text;
    // rfind with start position 0 can match only at the very beginning, which makes this a test
    // for the prefix.
    EXPECT_EQ(why.rfind("Cannot create a work file in /proc: ", 0), 0u) << why;
    EXPECT_GT(why.size(), std::string("Cannot create a work file in /proc: ").size()) << "no reason given";
    EXPECT_NE((platform::row_text(5) + platform::row_text(6)).find(why), std::string::npos);
}

}  // namespace

// The yes answer of a question is its first letter in either case, in every shipped
// catalogue; other keys, extended keys and ended input are no.
TEST(YesKey, FirstLetterOfTheCataloguesYesInEitherCase) {
    struct Case {
        const char* catalogue;
        int yes_lower;
    };
    for (const Case& c : {Case{"ruvex.msg", 'y'}, Case{"ruvex.msg.es", 's'}, Case{"ruvex.msg.de", 'j'}}) {
        SCOPED_TRACE(c.catalogue);
        ASSERT_TRUE(
            load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/" + c.catalogue).ok());
        EXPECT_TRUE(is_yes_key(test_context().catalogue, c.yes_lower));
        // Maps the ASCII letter to its capital: 'j' - 'a' + 'A' is 106 - 97 + 65 = 74, 'J'.
        EXPECT_TRUE(is_yes_key(test_context().catalogue, c.yes_lower - 'a' + 'A'));
        EXPECT_FALSE(is_yes_key(test_context().catalogue, 'n'));
        // 0 is also what read_key returns when the key script has run out, so ended input never
        // counts as consent.
        EXPECT_FALSE(is_yes_key(test_context().catalogue, 0));
        // The right letter with the Alt flag is another key and must be refused, so the comparison
        // has to use the full code and not just its low byte.
        EXPECT_FALSE(is_yes_key(test_context().catalogue, c.yes_lower | KEY_ALT_FLAG));
    }
}
