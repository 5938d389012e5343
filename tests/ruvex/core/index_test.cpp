// The message index screen: sender names, the line format with its status letters,
// paging so the selection stays visible, and the two-line redraw within a page.
#include <gtest/gtest.h>

#include "memory_screen.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"
#include "support/fresh_context.h"

namespace {

// Covers the index screen from the sender's name up to whole pages. The first tests call the
// string functions directly; the others fill the shared test mailbox with numbered messages, draw
// through show_index_line or show_index, and read the in-memory screen back. Since show_index
// keeps its view and the screen_valid flag between calls, the order of calls within a test
// matters: a later call may redraw only what changed. A test that alters the index behind the
// screen has to clear that flag before drawing again.
TEST(SenderName, FromValues) {
    struct Case {
        const char* from;
        const char* name;   // after strip_enclosing, as the index shows it
    };
    // The values cover a name before an address, a name in parentheses after it, and a bare
    // address. Parentheses inside quotes neither start nor end the name, and an unpaired
    // parenthesis leaves the value as it is. The name stops one character before '<', usually the
    // blank, which is why "Reader<" gives "Reade".
    const Case cases[] = {
        {"Mail Reader <reader@example.org>", "Mail Reader"},
        {"reader@example.org (Mail Reader)", "Mail Reader"},
        {"\"Mail Reader\" <reader@example.org>", "Mail Reader"},
        {"<reader@example.org>", "reader@example.org"},
        {"reader@example.org", "reader@example.org"},
        {"reader@example.org (\"odd ) name\" here)", "\"odd ) name\" here"},
        {"reader@example.org (\"(\" left)", "\"(\" left"},
        {"Reader<reader@example.org>", "Reade"},
        {"reader@example.org (Mail Reader)   ", "Mail Reader"},
        {"(unclosed", "(unclosed"},
        {"no opening)", "no opening)"},
        {"", ""},
        {"   ", ""},
        // Only blanks are passed over, not tabs.
        {"Mail Reader <a@b>\t", "Mail Reader <a@b>\t"},
        {"\t\"Name\"", "\t\"Name\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_enclosing(sender_name(c.from)), c.name) << c.from;
}

TEST(SenderName, RawResultAndLimit) {
    // The quotes are still there at this stage; removing them is left to strip_enclosing. An
    // address with no name before it comes back whole, brackets included.
    EXPECT_EQ(sender_name("\"Mail Reader\" <a@b>"), "\"Mail Reader\"");
    EXPECT_EQ(sender_name("<a@b>"), "<a@b>");
    EXPECT_EQ(sender_name(std::string(600, 'x')).size(), 256u);
}

TEST(StripEnclosing, Cases) {
    EXPECT_EQ(strip_enclosing("  \"quoted\""), "quoted");
    EXPECT_EQ(strip_enclosing("<addr>"), "addr");
    // The opening and closing characters need not be of the same kind, but both must be present:
    // with only one of them the text stays unchanged.
    EXPECT_EQ(strip_enclosing("\"mixed>"), "mixed");
    EXPECT_EQ(strip_enclosing("\"open only"), "\"open only");
    EXPECT_EQ(strip_enclosing("plain\""), "plain\"");
    // The shortest inputs: a single quote is first and last character at once, and the result must
    // still be empty.
    EXPECT_EQ(strip_enclosing("\""), "");
    EXPECT_EQ(strip_enclosing("<>"), "");
}

// A small main screen with a filled index, in memory only.
class IndexScreenTest : public MemoryScreenTest {
protected:
    void SetUp() override {
        MemoryScreenTest::SetUp();
        ASSERT_TRUE(load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg").ok());
        // fill writes to the entries by position without a bounds check, so its count must stay
        // within what is allocated here; the largest used is 35.
        allocate_index(test_mailbox().index, 300);
    }
    static void fill(int count) {
        MessageIndex& index = test_mailbox().index;
        index.count = count;
        index.current = 0;
        index.tagged_count = 0;
        for (int i = 0; i < count; ++i) {
            MessageEntry& e = index.entries[size_t(i)];
            // Clears status and flags left by an earlier fill, so each message starts out unread,
            // untagged and not deleted.
            e = MessageEntry{};
            // Numbers count from 1 while positions count from 0, so message 35 is at position 34.
            e.number = i + 1;
            std::string n = std::to_string(i + 1);
            set_entry_text(test_mailbox().index.texts, e, TEXT_FROM, "Sender " + n + " <s" + n + "@example.org>");
            set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, "Subject " + std::to_string(i + 1));
            set_entry_text(test_mailbox().index.texts, e, TEXT_DATE, "Mar 03 12:00");
            e.size = 100 + i;
            e.header_flags = HAVE_FROM | HAVE_SUBJECT | HAVE_DATE;
        }
    }
    // Number shown on an index row (1-based messages), 0 for a blank row.
    static int number_on_row(int row) {
        std::string text = platform::row_text(row);
        // The number is in the three columns after the status letters: "  N  1" yields "  1",
        // hence 1. On a blank row atoi finds no digit and returns 0.
        return std::atoi(text.substr(3, 3).c_str());
    }
    // first_position counts from 0. With 25 and 10, rows 4 to 13 must show the numbers 26 to 35;
    // rows past rows_with_messages must be blank.
    static void expect_page(int first_position, int rows_with_messages) {
        for (int r = 0; r < 10; ++r) {
            int expected = r < rows_with_messages ? first_position + r + 1 : 0;
            EXPECT_EQ(number_on_row(4 + r), expected) << "row " << 4 + r;
        }
    }
    // Column 1 stands for the whole row when a test looks for the selection bar.
    static uint8_t attr_on_row(int row) { return platform::cell_at(1, row).attr; }
};

TEST_F(IndexScreenTest, LineFormatAndStatusLetters) {
    fill(1);
    MessageEntry& e = test_mailbox().index.entries[0];
    platform::gotoxy(1, 5);
    show_index_line(test_context().settings, test_context().catalogue, test_mailbox().index.texts, e);
    // Offsets from 0: status letters at 0, number at 3, sender at 7, date at 35, size at 48 and
    // subject at 54.
    std::string expected = "  N  1 Sender 1                    Mar 03 12:00   100 Subject 1";
    EXPECT_EQ(platform::row_text(5).substr(0, expected.size()), expected);

    e.status = STATUS_READ | STATUS_TAGGED | STATUS_DELETED;
    // The texts stay stored, but with the flags cleared the line must ignore them: the sender
    // becomes the text for an unknown one, and date and subject stay blank.
    e.header_flags = 0;
    set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, std::string(40, 's'));
    platform::gotoxy(1, 6);
    show_index_line(test_context().settings, test_context().catalogue, test_mailbox().index.texts, e);
    std::string line = platform::row_text(6);
    EXPECT_EQ(line.substr(0, 7), "TD   1 ");
    std::string unknown = msg_text(test_context().catalogue, MSG_UNKNOWN_SENDER);
    EXPECT_EQ(line.substr(7, unknown.size()), unknown);
    // Without Date and Subject those columns stay blank.
    EXPECT_EQ(line.find_first_not_of(' ', 7 + unknown.size()), size_t(7 + 28 + 13 + 2));
    EXPECT_EQ(line.find('s', 53), std::string::npos);
}

TEST_F(IndexScreenTest, LineCutsLongFieldsAndHidesConsoleControls) {
    fill(1);
    MessageEntry& e = test_mailbox().index.entries[0];
    set_entry_text(test_mailbox().index.texts, e, TEXT_FROM, std::string(40, 'f'));
    set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, "bell\a and\r\nnew line " + std::string(30, 'x'));
    // Six digits in a field of five push the subject one column to the right, from 54 to 55.
    e.size = 123456;
    platform::gotoxy(1, 8);
    show_index_line(test_context().settings, test_context().catalogue, test_mailbox().index.texts, e);
    std::string line = platform::row_text(8);
    EXPECT_EQ(line.substr(7, 28), std::string(27, 'f') + " ");
    EXPECT_EQ(line.substr(48, 7), "123456 ");
    // Each control character becomes one blank, so the first part keeps its 20 characters and five
    // of the 'x' fit before the right edge at 80.
    EXPECT_EQ(line.substr(55, 25), std::string("bell  and  new line ") + "xxxxx");
    // A line feed passed on to the console, or a line running past column 80, would leave traces
    // on this row.
    EXPECT_EQ(platform::row_text(9), std::string(80, ' '));
    EXPECT_EQ(platform::screen().bells, 0u);
}

TEST_F(IndexScreenTest, WideNumbersStayOnTheirRow) {
    fill(3);
    MessageEntry& e = test_mailbox().index.entries[1];
    e.number = 12345;            // 5 digits in a 3-wide field
    e.size = 12345678;           // 8 digits in a 5-wide field
    // The two extra digits of the number and three of the size move the subject from 54 to 59.
    // Only 21 columns remain there, so 25 characters are certain to overrun the row.
    set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, std::string(25, 's'));
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 0);
    // Message 3 is directly below the wide line, so it would be the first to suffer from an
    // overrun. It is checked before the bar reaches the wide line, while it is there and after it
    // has left.
    ASSERT_TRUE(platform::row_text(6).starts_with("  N  3"));
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index,
               1);   // the bar on the wide line
    std::string line = platform::row_text(5);
    EXPECT_EQ(line.substr(0, 8), "  N12345");
    EXPECT_EQ(line.substr(50, 9), "12345678 ");
    EXPECT_EQ(line.substr(59), std::string(21, 's'));   // cut at the right edge
    EXPECT_TRUE(platform::row_text(6).starts_with("  N  3")) << platform::row_text(6);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index,
               0);   // the wide line loses the bar: rewritten alone
    EXPECT_TRUE(platform::row_text(6).starts_with("  N  3")) << platform::row_text(6);
}

TEST_F(IndexScreenTest, PageSizeFollowsHelpSetting) {
    // expect_page relies on this default of ten rows, 4 to 13.
    EXPECT_EQ(page_size(test_context().settings), 10);
    test_context().settings.help = 1;
    EXPECT_EQ(page_size(test_context().settings), 16);
}

TEST_F(IndexScreenTest, EmptyMailboxShowsTextSixOnly) {
    // The marker shows that an empty index neither draws nor clears the page; only the message on
    // row 24 is expected.
    platform::put_cells(1, 4, "untouched", 0x07);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 0);
    EXPECT_EQ(platform::row_text(4).substr(0, 9), "untouched");
    EXPECT_NE(platform::row_text(24).find(msg_text(test_context().catalogue, MSG_NO_MESSAGES)), std::string::npos);
}

TEST_F(IndexScreenTest, PagingOnThirtyFiveMessages) {
    fill(35);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 9);
    // Position 9 is the last of the first page and gets the bar on row 13. Position 10 then starts
    // a new page with the bar on row 4.
    expect_page(0, 10);
    EXPECT_EQ(attr_on_row(13), test_context().settings.colours.message);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 10);
    expect_page(10, 10);
    EXPECT_EQ(attr_on_row(4), test_context().settings.colours.message);
    EXPECT_EQ(attr_on_row(5), test_context().settings.colours.normal);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 34);
    // The last page is kept full: it starts at 35 - 10 = 25 rather than 30, which puts position 34
    // on row 13.
    expect_page(25, 10);
    EXPECT_EQ(attr_on_row(13), test_context().settings.colours.message);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 0);
    expect_page(0, 10);
    EXPECT_EQ(attr_on_row(4), test_context().settings.colours.message);
    // show_index leaves the flag set, which lets the next call redraw less than the whole page.
    EXPECT_TRUE(test_context().console.screen_valid);
}

TEST_F(IndexScreenTest, FewMessagesClearTheRestOfThePage) {
    fill(5);
    // Old text on all ten rows, so the blank rows below the five messages must come from clearing
    // and not from a screen that was empty anyway.
    for (int row = 4; row <= 13; ++row) platform::put_cells(1, row, "stale", 0x07);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 4);
    expect_page(0, 5);
    for (int row = 9; row <= 13; ++row) EXPECT_EQ(platform::row_text(row), std::string(80, ' '));
    EXPECT_EQ(attr_on_row(8), test_context().settings.colours.message);
}

TEST_F(IndexScreenTest, MovingWithinAPageRewritesTwoLines) {
    fill(35);
    uint64_t before = platform::screen().cell_writes;
    // Row 20 is outside the page, so measuring the cost of one line does not disturb the rows
    // checked later.
    platform::gotoxy(1, 20);
    show_index_line(test_context().settings, test_context().catalogue, test_mailbox().index.texts,
                    test_mailbox().index.entries[0]);
    uint64_t one_line = platform::screen().cell_writes - before;
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 2);
    before = platform::screen().cell_writes;
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 3);
    // One line loses the bar and one gains it. The exact count holds only if every index line
    // writes the same number of cells, whatever its text.
    EXPECT_EQ(platform::screen().cell_writes - before, 2 * one_line);
    EXPECT_EQ(attr_on_row(6), test_context().settings.colours.normal);
    EXPECT_EQ(attr_on_row(7), test_context().settings.colours.message);

    // A redraw request draws the whole page again.
    test_context().console.screen_valid = false;
    before = platform::screen().cell_writes;
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 4);
    // Ten lines make up the page; asking for eleven demands that more than the message rows is
    // drawn again.
    EXPECT_GE(platform::screen().cell_writes - before, 11 * one_line);
    EXPECT_EQ(attr_on_row(7), test_context().settings.colours.normal);
    EXPECT_EQ(attr_on_row(8), test_context().settings.colours.message);
}

TEST_F(IndexScreenTest, ShorterIndexKeepsTheLastPageFull) {
    fill(35);
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 34);
    fill(12);
    // fill changes the messages without touching the screen state, so a full redraw has to be
    // requested.
    test_context().console.screen_valid = false;
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 11);
    // With 12 messages the page starts at 12 - 10 = 2 and shows numbers 3 to 12. A start at
    // position 10 would leave only two messages on it.
    expect_page(2, 10);
}

}  // namespace
