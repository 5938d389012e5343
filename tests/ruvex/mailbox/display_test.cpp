// The built-in pager on the in-memory screen with scripted keys: the page of screen
// rows minus 3 lines and its prompt, the percentage, the keys of the pager, tabs, the
// weeding of header lines and the h key, the search and its stop in the message
// colour, the end prompt; and read_message with the MIME choice, the outside pager and
// the viewer.
#include <regex>

#include "mailbox_support.h"
#include "ruvex/mailbox/instr.h"
#include "support/fresh_context.h"

namespace {

std::string body_lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += (i < 10 ? "line 0" : "line ") + std::to_string(i) + "\n";
    return out;
}

// The extra text goes in after the Subject line and must end each of its lines with a newline, or
// the empty line that closes the header is lost. Without extra lines the header and the empty line
// take four lines; the scan adds a Status line, so the body starts on the sixth line of the text
// shown.
std::string message(const std::string& subject, const std::string& extra, const std::string& body) {
    return "From a Mon Jan  3 12:30:00 1994\nFrom: a@example.org\nSubject: " + subject + "\n" + extra + "\n" + body;
}

class PagerTest : public MailboxTest {
protected:
    void scan(const std::string& text) {
        write_file(mbox, text);
        // A failed ASSERT in a helper leaves only the helper, so the test itself would go on and
        // page whatever the scan left.
        ASSERT_GT(scan_shown(test_context(), false), 0);
    }
    // The keys to come; when they run out, input has ended.
    static void script(const std::vector<int>& keys) {
        // Several tests leave keys unread, such as the blank after q. Without the clear those
        // would be the first keys of the next run.
        platform::key_script_clear();
        platform::key_script_bytes("");
        for (int k : keys) platform::key_script_push(platform::event_for_code(k));
    }
    // The message number n counts from 0, while the title line shows it from 1. With an empty key
    // list the pager draws its first page and meets the end of input at the prompt, so the screen
    // stays as the first page left it.
    void page(const std::vector<int>& keys, int n = 0) {
        script(keys);
        page_message(test_context().settings, texts(), test_mailbox(), n);
    }
    static std::string row(int y) { return platform::row_text(y); }
    // The search from position 0 backwards can match only at the start of the row, so this is a
    // prefix test; the blanks that fill the rest of the row don't matter. Rows and columns count
    // from 1.
    static bool row_starts(int y, const std::string& text) { return row(y).rfind(text, 0) == 0; }
    static uint8_t attr(int x, int y) { return platform::cell_at(x, y).attr; }
    const ColourSet& colours() { return test_context().settings.colours; }
};

// Row 1 holds the title, row 2 the rule and the last row the prompt, which leaves rows - 3 rows
// for text. Text line t stands on row t + 2, and as five header lines come first, body line k
// stands on row k + 7.
TEST_F(PagerTest, PageHoldsScreenRowsMinusThreeLines) {
    for (int rows : {25, 50}) {
        SCOPED_TRACE(rows);
        platform::screen_init(rows, 80);
        scan(message("one", "", body_lines(80)) + message("two", "", "x\n"));
        page({});
        // Lines 1-5 are the header (with the added status line) and the empty line.
        EXPECT_TRUE(row_starts(3, "From a Mon"));
        EXPECT_TRUE(row_starts(rows - 1, body_lines(rows - 3 - 5).substr(size_t(8 * (rows - 3 - 6)), 7)));
        EXPECT_TRUE(row_starts(rows, msg_text(texts(), MSG_PAGER_MORE) + " (")) << row(rows);
        EXPECT_EQ(attr(1, rows), colours().input);
        EXPECT_EQ(platform::gettextinfo().win_top, 1);   // the whole screen again
    }
}

// The expected percentage is worked out from the index offsets, not written down as a number, so
// it follows the sizes the scan found.
TEST_F(PagerTest, TitleRuleAndPercentage) {
    scan(message("one", "", body_lines(40)));
    page({});
    EXPECT_TRUE(row_starts(1, msg_format(texts(), MSG_PAGER_TITLE, 1, "a@example.org", "one"))) << row(1);
    EXPECT_EQ(platform::cell_at(1, 2).ch, 205);
    EXPECT_EQ(platform::cell_at(80, 2).ch, 205);
    EXPECT_EQ(attr(40, 2), colours().message);
    // 22 lines shown: 4 header lines of known length, the empty line, 17 body lines.
    const MessageEntry& e = idx().entries[0];
    // The header strings come to 76 bytes and the 17 body lines to 136, so 212 bytes of the
    // message count as shown.
    int64_t shown = int64_t(std::string("From a Mon Jan  3 12:30:00 1994\nFrom: a@example.org\nSubject: one\nStatus: U\n\n").size()) + 17 * 8;
    // The mailbox holds one message, so entries[1] is the entry behind the last one, and its
    // offset marks where the message ends. The division cuts off the fraction of the part still to
    // come, so the percentage shown is rounded up.
    long percent = long(100 - (idx().entries[1].offset - (e.offset + shown)) * 100 / e.size);
    char expected[64];
    std::snprintf(expected, sizeof expected, " (%2ld%%) ", percent);
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_MORE) + expected)) << row(25);
    // Showing the message is enough to mark it read, and the mailbox must be flagged as changed
    // with it.
    EXPECT_TRUE(idx().entries[0].status & STATUS_READ);
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
}

TEST_F(PagerTest, MessageOfExactlyOnePageShows99AndAnyKeyLeaves) {
    // 17 body lines and the five lines before them fill the 22 text rows exactly. Nothing is left
    // to show, yet the pager still stops with the prompt for more and shows 99, not 100; the end
    // prompt does not appear.
    scan(message("one", "", body_lines(17)));
    page({'x'});
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_MORE) + " (99%) ")) << row(25);
    EXPECT_TRUE(row_starts(24, "line 17"));
}

TEST_F(PagerTest, EndPrompt) {
    // Eight lines of text end on row 10, but the end prompt still goes to the bottom row, not
    // right below the text.
    scan(message("one", "", body_lines(3)));
    page({});
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_END))) << row(25);
    EXPECT_TRUE(row_starts(8, "line 01"));
}

TEST_F(PagerTest, Keys) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* row3;    // then on row 3
        const char* row24;   // and on row 24 (nullptr: not checked)
    } cases[] = {
        {"none", {}, "From a Mon", "line 17"},
        {"Enter: one more line", {KEY_ENTER}, "From: a@", "line 18"},
        {"Enter twice", {KEY_ENTER, KEY_ENTER}, "Subject: one", "line 19"},
        {"space: next page", {' '}, "line 18", "line 39"},
        {"other key: next page", {'x'}, "line 18", nullptr},
        {"upper-case Q is another key", {'Q'}, "line 18", nullptr},
        {"q leaves", {'q', ' '}, "From a Mon", "line 17"},
        {"i leaves", {'i', ' '}, "From a Mon", "line 17"},
        {"a restarts", {' ', 'a'}, "From a Mon", "line 17"},
        {"help, then one more line", {'?', 'z'}, "From: a@", "line 18"},
        {"F1 as ?", {KEY_F1, 'z'}, "From: a@", "line 18"},
        {"empty search, no pattern: next page", {'/', KEY_ENTER}, "line 18", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case, so that rows left by the case before can't satisfy the
        // checks.
        platform::screen_init(25, 80);
        scan(message("one", "", body_lines(60)));
        script(c.keys);
        page_message(test_context().settings, texts(), test_mailbox(), 0);
        EXPECT_TRUE(row_starts(3, c.row3)) << row(3);
        if (c.row24) {
            EXPECT_TRUE(row_starts(24, c.row24)) << row(24);
        }
    }
}

TEST_F(PagerTest, AtTheEndAnyOtherKeyLeaves) {
    scan(message("one", "", body_lines(60)));
    // 65 lines: two full pages, then the end prompt. a there shows the first page
    // again; any other key leaves, so a later a is never read.
    page({' ', ' ', 'a'});
    EXPECT_TRUE(row_starts(3, "From a Mon")) << row(3);
    page({' ', ' ', ' ', 'a'});
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_END))) << row(25);
    EXPECT_TRUE(row_starts(3, "line 40")) << row(3);
}

// A tab moves on by at least one column: after the eight characters of 12345678 it goes to column
// 16, not nowhere. The blank at the end of each expected text shows that nothing follows the last
// letter.
TEST_F(PagerTest, TabsGoToMultiplesOfEight) {
    scan(message("one", "", "a\tb\n12345678\tb\n\t\tc\n"));
    page({});
    EXPECT_TRUE(row_starts(8, "a       b ")) << row(8);
    EXPECT_TRUE(row_starts(9, "12345678        b ")) << row(9);
    EXPECT_TRUE(row_starts(10, std::string(16, ' ') + "c ")) << row(10);
}

// The word Received: is matched with its case, so the line "received: lower case" stays, while the
// folded line "by y" goes with the line it continues. The h key turns the weeding off and on again
// and shows the text from the top each time, so the header rows can be checked at fixed places:
// the first extra line stands on row 6.
TEST_F(PagerTest, WeedoutAndTheHKey) {
    test_context().settings.weedout = {"Received:"};
    scan(message("one", "Received: from x\n\tby y\nreceived: lower case\nX-Keep: 1\n", "body\n"));
    struct Case {
        std::vector<int> keys;
        bool shown;
    } cases[] = {{{}, false}, {{'h'}, true}, {{'h', 'h'}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        platform::screen_init(25, 80);
        script(c.keys);
        page_message(test_context().settings, texts(), test_mailbox(), 0);
        if (c.shown) {
            EXPECT_TRUE(row_starts(6, "Received: from x"));
            EXPECT_TRUE(row_starts(7, "        by y"));
            EXPECT_TRUE(row_starts(8, "received: lower case"));
        } else {
            EXPECT_TRUE(row_starts(6, "received: lower case")) << row(6);
            EXPECT_TRUE(row_starts(7, "X-Keep: 1"));
        }
    }
}

TEST_F(PagerTest, SearchStopsAtTheMatchInTheMessageColour) {
    std::string body = body_lines(29) + "we Rely on it\nline 31\nline 32\nplease REPLY now\n" + body_lines(20);
    scan(message("one", "", body));
    // While the pattern is typed, ? is a character of it and does not call the help.
    page({'/', 'r', 'e', '?', 'l', 'y', KEY_ENTER});
    EXPECT_TRUE(row_starts(24, "please REPLY now")) << row(24);
    EXPECT_EQ(attr(1, 24), colours().message);
    EXPECT_TRUE(row_starts(21, "we Rely on it")) << row(21);
    EXPECT_EQ(attr(1, 21), colours().normal);
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_FOUND) + " (")) << row(25);
}

TEST_F(PagerTest, SearchIsKeptForTheNextSlashAndIsClearedOnRestart) {
    std::string body = body_lines(25) + "hit one\n" + body_lines(25) + "hit two\n" + body_lines(25);
    scan(message("one", "", body));
    page({'/', 'h', 'i', 't', KEY_ENTER, '/', KEY_ENTER});
    EXPECT_TRUE(row_starts(24, "hit two")) << row(24);
    EXPECT_EQ(attr(1, 24), colours().message);
    // After a the pattern is gone: an empty answer shows the next page.
    page({'/', 'h', 'i', 't', KEY_ENTER, 'a', '/', KEY_ENTER});
    EXPECT_TRUE(row_starts(3, "line 18")) << row(3);
    // The prompt for more tells a plain page from a search that stopped, which would show the
    // found prompt here.
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_MORE) + " (")) << row(25);
}

TEST_F(PagerTest, SearchFindsAMatchAcrossTwoPiecesOfALongLine) {
    // The line is read in pieces of 2047 characters; the word spans the first boundary.
    std::string line = std::string(2044, 'q') + "needle" + std::string(3000, 'q');
    // The needle starts at offset 2044, so "nee" ends the first piece and "dle" begins the second;
    // a search in each piece alone would miss it. The 30 lines in front put the long line below
    // the first page, where the search begins.
    scan(message("one", "", body_lines(30) + line + "\n" + body_lines(40)));
    page({'/', 'n', 'e', 'e', 'd', 'l', 'e', KEY_ENTER});
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_FOUND) + " (")) << row(25);
    EXPECT_EQ(attr(1, 24), colours().message);
}

TEST_F(PagerTest, LongLineContinuesWithoutABreak) {
    std::string line(5000, 'q');
    // The mark on the last character shows a lost or doubled character at the end: 62 rows of 80
    // take 4960 characters, and the last 40 must be 39 times q and the E.
    line[4999] = 'E';
    scan(message("one", "", line + "\nafter\n"));
    page({});
    // 5000 characters fill 62 rows and a half; the stop comes at the line's end.
    for (int y = 3; y <= 23; ++y) EXPECT_EQ(row(y), std::string(80, 'q')) << y;
    EXPECT_EQ(row(24).substr(0, 41), std::string(39, 'q') + "E ");
    // The line "after" is still to come, so this is the prompt for more, not the end prompt.
    EXPECT_TRUE(row_starts(25, msg_text(texts(), MSG_PAGER_MORE))) << row(25);
}

TEST_F(PagerTest, NoWorkingCopy) {
    scan(message("one", "", "x\n"));
    // Without the working copy the pager has no text to read and must say so on row 1 instead of
    // drawing a page.
    close_working_copy(test_mailbox().scan);
    page_message(test_context().settings, texts(), test_mailbox(), 0);
    EXPECT_NE(row(1).find(msg_text(texts(), MSG_NO_MESSAGES)), std::string::npos) << row(1);
}

// The result is the offset of the match in the whole text, not from the start position: from 2 in
// "abcabc" it is 3. Case is ignored and ? stands for any one character, so it matches the a of
// "a?c" at 0. An empty pattern matches at the start position, but not at the end of the text.
TEST(FindPattern, Matches) {
    struct Case {
        int start;
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {0, "please REPLY now", "re?ly", 7}, {0, "we Rely on it", "re?ly", -1},
        {0, "abc", "", 0},                     {3, "abc", "", -1},
        {0, "xAbCx", "abc", 1},               {2, "abcabc", "ABC", 3},
        {0, "ab", "abc", -1},                 {0, "a?c", "?", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The pattern is passed as a string that can be written to, since find_pattern turns it
        // into upper case in place. That happens even when nothing is found, as the check after
        // the loop shows.
        std::string pattern = c.pattern;
        EXPECT_EQ(find_pattern(c.start, c.text, pattern), c.expected);
    }
    std::string p = "re?ly";
    find_pattern(0, "x", p);
    EXPECT_EQ(p, "RE?LY");
}

// ---- read_message ----

class ReadMessageTest : public PagerTest {
protected:
    // Counts the files in the test directory whose names start as the work files do. The working
    // copy of the scan may be among them, so a test compares two counts taken after the scan and
    // doesn't expect zero.
    int work_files() {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("RUVE", 0) == 0) ++n;
        return n;
    }
};

TEST_F(ReadMessageTest, OutsidePagerGetsTheWeededCopy) {
    test_context().settings.weedout = {"Received:"};
    // The $ stands for the name of the file handed to the pager. The command copies that file,
    // because the work file itself is gone once read_message returns.
    test_context().settings.pager = "cp $ " + dir + "/paged";
    scan(message("one", "Received: x\n", "body\n"));
    int before = work_files();
    read_message(test_context().settings, texts(), test_mailbox(), 0);
    // The copy still has the status from the scan, U, although the entry is marked read by the end
    // of the call.
    EXPECT_EQ(read_file(dir + "/paged"), message("one", "Status: U\n", "body\n"));
    EXPECT_EQ(work_files(), before);
    EXPECT_TRUE(idx().entries[0].status & STATUS_READ);
}

// With no keys the answer already in the field stands: 2 shows nothing and leaves the message
// unread, 3 runs the viewer. To give another answer the script sends Escape before the digit. A
// digit that is no choice, such as 7, brings the question back, so that case needs a second full
// answer.
TEST_F(ReadMessageTest, MimeChoices) {
    test_context().settings.enablemime = true;
    const std::string mime = "MIME-Version: 1.0\nContent-Type: image/png\n";
    struct Case {
        const char* name;
        std::string multimedia;
        std::vector<int> keys;
        bool viewed, paged, read;
    } cases[] = {
        {"no viewer: the field starts with 2", "", {}, false, false, false},
        {"viewer: the field starts with 3", "cp $ " + dir + "/viewed", {}, true, false, true},
        {"1 shows it as text", "", {KEY_ESCAPE, '1', KEY_ENTER}, false, true, true},
        {"a wrong answer asks again", "", {KEY_ESCAPE, '7', KEY_ENTER, KEY_ESCAPE, '1', KEY_ENTER}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file and the screen of the case before must go, since a case is judged by whether
        // the file exists and by the title on row 1.
        std::filesystem::remove(dir + "/viewed");
        platform::screen_init(25, 80);
        test_context().settings.multimedia = c.multimedia;
        scan(message("one", mime, "body\n"));
        script(c.keys);
        read_message(test_context().settings, texts(), test_mailbox(), 0);
        EXPECT_EQ(std::filesystem::exists(dir + "/viewed"), c.viewed);
        if (c.viewed) {
            // The viewer gets the whole message with its MIME header lines, not the body alone.
            EXPECT_EQ(read_file(dir + "/viewed"), message("one", mime + "Status: U\n", "body\n"));
        }
        EXPECT_EQ(row_starts(1, "Message 1"), c.paged) << row(1);
        EXPECT_EQ(bool(idx().entries[0].status & STATUS_READ), c.read);
    }
}

}  // namespace
