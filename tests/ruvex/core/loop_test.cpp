// The main loop: keys to commands through the command-key list, the command table,
// the tagged-or-current rule, the loop commands on a small index, the wildcard match
// of the search, the idle countdown and whole turns driven by scripted keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"
#include "support/files.h"
#include "support/fresh_context.h"
#include "support/test_hooks.h"

namespace {

// A key's place in this list, counted from 1, is its command number: 'd' is 1, 'w' is 2, 'q' is
// 18, 'i' is 23, 'a' is 25 and 'A' is 27. Inserting or moving a letter renumbers the commands
// after it, and some tests below use the bare numbers 2, 18, 23 and 25.
const std::string shipped_keys = "dwfRrsmblucnMLtTFqxC!Sipa/A";

TEST(CommandForKey, Mapping) {
    struct Case {
        int key;
        int command;
    };
    // Three outcomes are covered. Enter and the space bar mean display, and other control codes
    // are ignored. A character in the key list becomes its command. Everything else comes back as
    // its own code, which is how '?' and the function keys reach run_command. The list is
    // case-sensitive: 'd' deletes, while 'D' is not listed and stays 'D'.
    const Case cases[] = {
        {13, COMMAND_DISPLAY}, {' ', COMMAND_DISPLAY},
        {27, COMMAND_IGNORED}, {1, COMMAND_IGNORED}, {9, COMMAND_IGNORED}, {31, COMMAND_IGNORED},
        {'d', COMMAND_DELETE}, {'w', COMMAND_WRITE_BACK}, {'R', COMMAND_REPLY_QUOTING}, {'r', COMMAND_REPLY},
        {'!', COMMAND_DOS}, {'/', COMMAND_SEARCH}, {'A', COMMAND_ATTACH},
        {'D', 'D'}, {'z', 'z'}, {'?', '?'}, {254, 254},
        {255, 255}, {KEY_F1, KEY_F1}, {KEY_DELETE + KEY_GREY_FLAG, KEY_DELETE + KEY_GREY_FLAG},
    };
    for (const Case& c : cases) EXPECT_EQ(command_for_key(c.key, shipped_keys), c.command) << c.key;
}

TEST(CommandForKey, FirstOccurrenceAndPositionsWithoutCommand) {
    // The list holds 'x' at positions 2 and 4, and the first one wins.
    EXPECT_EQ(command_for_key('x', "axbx"), 2);
    // '?' normally passes through as its own code, but a key list that contains it takes
    // precedence, so here it gives position 3.
    EXPECT_EQ(command_for_key('?', "ab?"), 3);
    // A position after 27 is no command, whatever number it has.
    std::string long_list(62, '.');
    long_list += 'k';   // position 63, the number of "?"
    // A plain 63 could not be told from the '?' key, which run_command answers with the help
    // screen. A negative result collides with neither a key code nor a command number.
    EXPECT_LT(command_for_key('k', long_list), 0);
    EXPECT_NE(command_for_key('k', long_list), COMMAND_DISPLAY);
}

TEST(WildcardMatch, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // The pattern has to cover the whole text, so a search for a part needs stars on both sides;
    // the one exception is a text that goes on with "/" after the match. A '-' at the end of a set
    // stands for itself, as in "[x-]", and a backslash takes the special meaning from the next
    // character, inside a set too. "mississippi" has four 's', so the pattern asking for four
    // matches and the one asking for five fails.
    const Case cases[] = {
        {"re: hello", "*re*", true},
        {"hello", "*re*", false},
        {"", "*", true},
        {"", "**", true},
        {"abc", "abc", true},
        {"abcd", "abc", false},
        {"abc/def", "abc", true},      // the text may go on with "/"
        {"abc/def", "a?c", true},
        {"ab", "abc", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "a[a-c]c", true},
        {"adc", "a[a-c]c", false},
        {"adc", "a[^a-c]c", true},
        {"abc", "a[^a-c]c", false},
        {"a-c", "a[x-]c", true},
        {"a]c", "a[\\]]c", true},
        {"a*c", "a\\*c", true},
        {"abc", "a\\*c", false},
        {"a[c", "a[c", true},            // "[" without "]" is an ordinary character
        {"xyz", "*[xy]z", true},
        {"mississippi", "*s*s*s*s*i", true},
        {"mississippi", "*s*s*s*s*s*", false},
        {"subject with 50% off", "*50%*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

// The pattern wants 37 times 'a' and then a 'b', and the text has only 34 times 'a', so no match
// exists. A matcher that goes back to every earlier star would try each way of placing the
// letters, about 2 to the power of 34, before it gave up. No time is measured here: such a matcher
// would show itself by the test not coming to an end.
TEST(WildcardMatch, ManyStarsStayCheap) {
    std::string pattern;
    for (int i = 0; i < 37; ++i) pattern += "*a";
    pattern += "b";
    EXPECT_FALSE(wildcard_match(std::string(34, 'a'), pattern));
}

// A UUCP mailbox "tester" in a directory of its own, made the current one, for the
// commands that scan and write back; the working copy closed and all of it gone at the
// end of the scope.
struct MailboxDir {
    // The members are initialised in the order they are declared, before the constructor body
    // runs. So cwd holds the directory the test started in, not the temporary one the body changes
    // to.
    std::string dir = make_temp_dir();
    std::string cwd = platform::dos_getcwd();
    // A reference into the settings, not a copy: the assignment in the constructor is what points
    // the program at the temporary mailbox.
    std::string& path = test_context().settings.mailbox_path;
    MailboxDir() {
        // EXPECT and not ASSERT, because the ASSERT macros return from the function they stand in
        // and cannot be used in a constructor.
        EXPECT_TRUE(platform::dos_chdir(dir));
        test_context().settings.transport = TRANSPORT_UUCP;
        path = dir + "/tester";
    }
    // The working copy is closed and the old directory restored before the tree is removed, so the
    // process neither holds a file in the directory nor stands in it when it goes.
    ~MailboxDir() {
        close_working_copy(test_mailbox().scan);
        platform::dos_chdir(cwd);
        remove_tree(dir);
    }
    // The mailbox written with text and scanned into the index; the count.
    int scan(const std::string& text) {
        write_file(path, text);
        // The scan hands back the number of messages, and storing it in the index is the caller's
        // part. Without this the index would go on with its former count.
        test_mailbox().index.count = scan_shown(test_context(), false);
        return test_mailbox().index.count;
    }
};

// A message read already, of that subject.
std::string read_message(const char* subject) {
    // The "From " line begins a message in a UUCP mailbox. The "Status: RO" header makes the
    // scanned message count as read, so the delete command takes it without the delete_unread
    // setting.
    return std::string("From a@b Mon Mar  3 12:00:00 2025\nFrom: a@b\nSubject: ") + subject + "\nStatus: RO\n\nbody\n";
}

// A 25-row main screen in memory, the shipped catalogue and a filled index.
class LoopTest : public ::testing::Test {
protected:
    // The catalogue is loaded first because the tests compare what is shown with its texts. An
    // ASSERT that fails in SetUp keeps the test body from running, so a missing catalogue gives
    // one clear failure and not many odd ones.
    void SetUp() override {
        ASSERT_TRUE(load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg").ok());
        set_fast_waits(test_context().console, true);
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);
        set_colour_set(test_context().settings, true);
        platform::key_script_clear();
        // The fixture's fill writes into these entries and does not enlarge the index, so a test
        // must stay within 300 messages.
        allocate_index(test_mailbox().index, 300);
        // Stands in for the real look at the mailbox. It counts its calls, notes how many key
        // polls had gone by, and reports no new mail, so the wait goes on. A test that wants real
        // mail puts its own function here.
        test_context().loop.new_mail_check = [this] {
            ++mail_checks;
            polls_at_check = platform::key_script_polls();
            return false;
        };
        test_context().settings.mailbox_name = "tester";
    }
    // copy_ is open only if the test called use_working_copy. The mailbox's pointer is cleared
    // before the file is closed, so it does not point to a closed file. The console goes back to
    // line mode and leftover keys are dropped, so that neither reaches the next test.
    void TearDown() override {
        if (copy_) {
            test_mailbox().scan.working_copy = nullptr;
            platform::dos_close(copy_);
            remove_tree(copy_dir_);
        }
        platform::console_set_mode(platform::ConsoleMode::line);
        platform::key_script_clear();
    }
    // Makes count read messages that are neither tagged nor deleted, with the first one selected.
    // Positions count from 0 while the number shown counts from 1, so entry(4) is message 5. The
    // entry is reset before its texts are set, so flags from an earlier fill in the same test do
    // not survive. No mailbox or working copy stands behind these entries.
    static void fill(int count) {
        MessageIndex& index = test_mailbox().index;
        index.count = count;
        index.current = 0;
        index.tagged_count = 0;
        for (int i = 0; i < count; ++i) {
            MessageEntry& e = index.entries[size_t(i)];
            e = MessageEntry{};
            e.number = i + 1;
            set_entry_text(test_mailbox().index.texts, e, TEXT_FROM, "sender" + std::to_string(i + 1) + "@example.org");
            set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, "Subject " + std::to_string(i + 1));
            e.size = 100;
            e.header_flags = HAVE_FROM | HAVE_SUBJECT;
            e.status = STATUS_READ;
        }
    }
    static MessageEntry& entry(int i) { return test_mailbox().index.entries[size_t(i)]; }
    static void keys(std::initializer_list<int> codes) {
        for (int code : codes) platform::key_script_push(platform::event_for_code(code));
    }
    static void text_keys(const std::string& text) {
        // The loop variable is unsigned so that a byte above 127 gives a positive key code; a
        // plain char may be signed and would give a negative one.
        for (unsigned char ch : text) platform::key_script_push(platform::event_for_code(ch));
    }
    // Rows count from 1. On the main screen the first message is on row 4, so entry i is on row i
    // + 4 as long as the list starts at the first message.
    static bool row_has(int row, const std::string& text) {
        return platform::row_text(row).find(text) != std::string::npos;
    }
    // Goes through the entries from the first on, so fill has to come before it with at least as
    // many messages as there are subjects. Messages past the end of the list keep the subject fill
    // gave them.
    static void set_subjects(std::initializer_list<const char*> subjects) {
        int i = 0;
        for (const char* s : subjects) set_entry_text(test_mailbox().index.texts, entry(i++), TEXT_SUBJECT, s);
    }
    // An empty working copy, so that mark_deleted works on the filled index.
    void use_working_copy() {
        copy_dir_ = make_temp_dir();
        copy_ = platform::dos_open(copy_dir_ + "/copy", "w+", platform::LineMode::binary);
        ASSERT_TRUE(copy_);
        // The mailbox holds only a pointer, so the file must outlive its use there. That is why it
        // is a member of the fixture and not a local variable of this function.
        test_mailbox().scan.working_copy = &copy_;
    }
    int mail_checks = 0;
    int polls_at_check = -1;
    platform::DosFile copy_;
    std::string copy_dir_;
};

TEST_F(LoopTest, TaggedOrCurrentRuleTakesTheCurrentWhenNothingIsTagged) {
    fill(5);
    test_mailbox().index.current = 2;
    std::vector<int> worked;
    // With nothing tagged the rule works on the current message alone and then moves down, from 2
    // to 3. It leaves no tag behind and the count at 0.
    for_tagged_or_current(test_mailbox().index, [&](int m) { worked.push_back(m); });
    EXPECT_EQ(worked, std::vector<int>{2});
    EXPECT_EQ(test_mailbox().index.current, 3);
    EXPECT_FALSE(entry(2).status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);

    test_mailbox().index.current = 4;   // the last message: the selection stays
    worked.clear();
    for_tagged_or_current(test_mailbox().index, [&](int m) { worked.push_back(m); });
    EXPECT_EQ(worked, std::vector<int>{4});
    EXPECT_EQ(test_mailbox().index.current, 4);
}

TEST_F(LoopTest, TaggedOrCurrentRuleTakesTheTaggedInOrder) {
    fill(6);
    // The tags are set in the order 4, 1, 3 to show that the messages are worked in index order,
    // whatever the order of tagging.
    for (int i : {4, 1, 3}) entry(i).status |= STATUS_TAGGED;
    // The count is kept apart from the tag bits in the entries, so a test that sets the bits by
    // hand has to set the count to match.
    test_mailbox().index.tagged_count = 3;
    test_mailbox().index.current = 5;
    std::vector<int> worked;
    for_tagged_or_current(test_mailbox().index, [&](int m) { worked.push_back(m); });
    EXPECT_EQ(worked, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    // With tags present the current message is neither worked on nor left: 5 is missing from the
    // list and stays selected. This differs from the untagged case, where the selection moves
    // down.
    EXPECT_EQ(test_mailbox().index.current, 5);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(entry(i).status & STATUS_TAGGED);
}

TEST_F(LoopTest, TagAndUntagCountAndMoveDown) {
    fill(3);
    ASSERT_TRUE(run_command(test_context(), COMMAND_TAG));
    EXPECT_TRUE(entry(0).status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.tagged_count, 1);
    EXPECT_EQ(test_mailbox().index.current, 1);
    // Tagging moved the selection to 1, so it is put back to reach the same message again. The
    // count must follow changes of the bit, not presses of the key, or it would drift away from
    // the number of tagged messages.
    test_mailbox().index.current = 0;
    run_command(test_context(), COMMAND_TAG);   // already tagged: not counted twice
    EXPECT_EQ(test_mailbox().index.tagged_count, 1);
    test_mailbox().index.current = 0;
    run_command(test_context(), COMMAND_UNTAG);
    EXPECT_FALSE(entry(0).status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    run_command(test_context(), COMMAND_UNTAG);   // untagged: the count stays at 0
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    // On the last of the three messages the tag is set but there is nothing below, so the
    // selection stays at 2.
    test_mailbox().index.current = 2;
    run_command(test_context(), COMMAND_TAG);
    EXPECT_EQ(test_mailbox().index.current, 2);
}

TEST_F(LoopTest, DeleteUnreadIsRefusedWithTextWhenTheSettingIsOff) {
    fill(3);
    use_working_copy();
    // A status of 0 has no STATUS_READ bit, which is what makes a message unread here.
    entry(0).status = 0;
    run_command(test_context(), COMMAND_DELETE);
    EXPECT_FALSE(entry(0).status & STATUS_DELETED);
    EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_NOT_READ_YET));
    // The refusal still moves the selection down. That is why the next delete works on message 1,
    // which is read, without the test moving there.
    EXPECT_EQ(test_mailbox().index.current, 1);
    EXPECT_FALSE(entry(0).status & STATUS_TAGGED);

    // A read message is deleted without a text; the selection moves on.
    test_context().loop.message.clear();
    run_command(test_context(), COMMAND_DELETE);
    EXPECT_TRUE(entry(1).status & STATUS_DELETED);
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    EXPECT_TRUE(test_context().loop.message.empty());
    EXPECT_EQ(test_mailbox().index.current, 2);
}

TEST_F(LoopTest, DeleteUnreadMarksReadFirstWhenTheSettingIsOn) {
    fill(3);
    use_working_copy();
    entry(0).status = 0;
    test_context().settings.delete_unread = true;
    // The Del key goes the same way as the delete command. With the setting on, the message ends
    // up with both the read and the deleted bit, and no refusal is shown.
    run_command(test_context(), KEY_DELETE);
    EXPECT_TRUE(entry(0).status & STATUS_READ);
    EXPECT_TRUE(entry(0).status & STATUS_DELETED);
    EXPECT_TRUE(test_context().loop.message.empty());
}

TEST_F(LoopTest, DeleteAndUndeleteWorkOnTheTaggedMessages) {
    // With a working copy, mark_deleted marks every read message.
    fill(4);
    std::string dir = make_temp_dir();
    platform::DosFile copy = platform::dos_open(dir + "/copy", "w+", platform::LineMode::binary);
    ASSERT_TRUE(copy);
    // This points to a local file, not to the fixture's copy_, so TearDown knows nothing of it.
    // The test has to clear the pointer itself before the file goes out of scope.
    test_mailbox().scan.working_copy = &copy;
    ASSERT_TRUE(mark_deleted(test_context().catalogue, test_mailbox(), 3).ok());
    // Takes off the deleted mark that the direct call above has just set. Otherwise the check
    // after the command would pass for message 3 even if the command had not touched it.
    entry(3).status = STATUS_READ;
    for (int i : {0, 2, 3}) entry(i).status |= STATUS_TAGGED;
    test_mailbox().index.tagged_count = 3;
    test_mailbox().index.current = 1;
    run_command(test_context(), COMMAND_DELETE);
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    EXPECT_EQ(test_mailbox().index.current, 1);
    for (int i : {0, 2, 3}) EXPECT_TRUE(entry(i).status & STATUS_DELETED) << i;
    EXPECT_FALSE(entry(1).status & STATUS_DELETED);

    run_command(test_context(), KEY_INSERT + KEY_GREY_FLAG);   // undelete the current one, moving down
    EXPECT_EQ(test_mailbox().index.current, 2);
    // The delete used up the tags, so undelete now works on the current message only. The Insert
    // key before it met message 1, which was not deleted, and only moved down. Now message 2 loses
    // its mark, while 0 keeps its own.
    run_command(test_context(), COMMAND_UNDELETE);
    EXPECT_FALSE(entry(2).status & STATUS_DELETED);
    EXPECT_TRUE(entry(0).status & STATUS_DELETED);
    test_mailbox().scan.working_copy = nullptr;
    remove_tree(dir);
}

TEST_F(LoopTest, DeleteOfTaggedMessagesRedrawsTheirLines) {
    fill(6);
    // Message 4 is on row 8 and is not the current one, so its line is not repainted just because
    // the selection moves. The row is read with no draw_turn in between: the command itself has to
    // take the 'T' off the screen.
    entry(4).status |= STATUS_TAGGED;
    test_mailbox().index.tagged_count = 1;
    show_index(test_context().settings, test_context().catalogue, test_context().index_view, test_context().console,
               test_mailbox().index, 0);
    ASSERT_EQ(platform::row_text(8)[0], 'T');
    run_command(test_context(), COMMAND_DELETE);
    EXPECT_EQ(platform::row_text(8)[0], ' ');
}

TEST_F(LoopTest, NextUnread) {
    fill(5);
    entry(0).status = 0;
    entry(3).status = 0;
    run_command(test_context(), COMMAND_NEXT_UNREAD);
    EXPECT_EQ(test_mailbox().index.current, 3);
    // The search starts after the current message and does not wrap round. From 3 nothing unread
    // follows, and message 0, though still unread, is not offered again; the selection stays and a
    // text says so.
    run_command(test_context(), COMMAND_NEXT_UNREAD);
    EXPECT_EQ(test_mailbox().index.current, 3);
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_NO_MORE_UNREAD));
}

TEST_F(LoopTest, MovementKeys) {
    fill(35);
    MessageIndex& index = test_mailbox().index;
    struct Case {
        int from;
        int key;
        int to;
    };
    // A page is 10 messages and the result is held between 0 and the last message, 34: from 20
    // PgUp gives 10, from 30 PgDn would give 40 and stops at 34, from 5 PgUp would give -5 and
    // stops at 0. The grey keys of the extended keyboard do the same as the others.
    const Case cases[] = {
        {30, KEY_PGDN, 34}, {5, KEY_PGUP, 0}, {20, KEY_PGUP, 10}, {3, KEY_PGDN, 13},
        {17, KEY_HOME, 0}, {3, KEY_END, 34}, {0, KEY_UP, 0}, {4, KEY_UP, 3},
        {34, KEY_DOWN, 34}, {4, KEY_DOWN, 5},
        {30, KEY_PGDN + KEY_GREY_FLAG, 34}, {9, KEY_HOME + KEY_GREY_FLAG, 0},
        {9, KEY_END + KEY_GREY_FLAG, 34}, {9, KEY_UP + KEY_GREY_FLAG, 8},
        {9, KEY_DOWN + KEY_GREY_FLAG, 10}, {9, KEY_PGUP + KEY_GREY_FLAG, 0},
    };
    for (const Case& c : cases) {
        index.current = c.from;
        // The result tells whether the key was known, not whether anything moved: Up on the first
        // message also returns true.
        EXPECT_TRUE(run_command(test_context(), c.key));
        EXPECT_EQ(index.current, c.to) << c.from << " key " << c.key;
    }
}

// The commands on the current or the tagged messages need a mailbox with messages:
// on an empty one their keys leave the screen, the selection and the flags alone.
TEST_F(LoopTest, CommandsOnMessagesDoNothingOnAnEmptyMailbox) {
    // Draws the screen once, so there are painted rows to compare with and screen_valid is set.
    // Without it the check that the commands leave the screen valid would mean nothing.
    draw_turn(test_context());
    const struct {
        int command;
        const char* name;
    } commands[] = {
        {COMMAND_DISPLAY, "display"},
        {COMMAND_DELETE, "delete"},
        {KEY_DELETE, "Del"},
        {COMMAND_UNDELETE, "undelete"},
        {KEY_INSERT, "Ins"},
        {COMMAND_FORWARD, "forward"},
        {COMMAND_REPLY_QUOTING, "reply quoting"},
        {COMMAND_REPLY, "reply"},
        {COMMAND_SAVE, "save"},
        {COMMAND_SAVE_BODIES, "save bodies"},
        {COMMAND_PRINT, "print"},
        {COMMAND_TAG, "tag"},
        {COMMAND_UNTAG, "untag"},
        {KEY_PGDN, "PgDn"},
        {KEY_END, "End"},
        {KEY_HOME, "Home"},
        {KEY_DOWN, "Down"},
        {KEY_UP, "Up"},
        {KEY_PGUP, "PgUp"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows;
        for (int y = 1; y <= 25; ++y) rows.push_back(platform::row_text(y));
        EXPECT_TRUE(run_command(test_context(), c.command));
        // Rows count from 1 and the vector from 0, hence y - 1.
        for (int y = 1; y <= 25; ++y) EXPECT_EQ(platform::row_text(y), rows[size_t(y - 1)]) << "row " << y;
        EXPECT_EQ(test_mailbox().index.current, 0);
        EXPECT_EQ(test_mailbox().index.tagged_count, 0);
        EXPECT_TRUE(test_context().loop.message.empty());
        EXPECT_TRUE(test_context().console.screen_valid);
        // Matters for the quoting reply: the command must find the mailbox empty before it sets
        // the flag.
        EXPECT_FALSE(test_mailbox().flags.reply_quote);
        EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
    }
}

TEST_F(LoopTest, UnknownKeyShowsTextOneHundredFive) {
    fill(2);
    // 'z' is not in the key list and comes through as its own code, 122, which no command answers.
    // The false result marks an unknown command, unlike a known one with nothing to do.
    EXPECT_FALSE(run_command(test_context(), command_for_key('z', shipped_keys)));
    EXPECT_TRUE(row_has(24, msg_text(test_context().catalogue, MSG_UNKNOWN_COMMAND)));
    std::string long_list(30, '.');
    // 'k' is now at position 31, past the 27 commands, so command_for_key gives a negative number.
    // That must end in the same text as an unknown key.
    long_list += 'k';
    // Starts the screen anew, so that the next check cannot be met by the text still standing from
    // the first key.
    platform::screen_init(25, 80);
    EXPECT_FALSE(run_command(test_context(), command_for_key('k', long_list)));
    EXPECT_TRUE(row_has(24, msg_text(test_context().catalogue, MSG_UNKNOWN_COMMAND)));
}

TEST_F(LoopTest, SearchFindsFromTheCurrentMessageOn) {
    fill(6);
    set_subjects({"Hello", "About RE-entry", "Weather", "Free lunch", "Another", "More"});
    struct Case {
        int from;
        const char* answer;
        int to;
    };
    // The answer may match anywhere in the subject, without regard to case, and may hold
    // wildcards. From 0, "a*th" passes over "About RE-entry", which has an 'a' but no "th" after
    // it, and stops at "Weather". From 2, "re" passes over "Weather", where the letters are "er",
    // and stops at "Free lunch".
    const Case cases[] = {
        {0, "re", 1},     // any case, anywhere
        {1, "re", 1},     // the current message is tested first
        {2, "re", 3},
        {4, "re", 5},
        {5, "xyz", 5},    // no match: nothing changes
        {0, "w?ath", 2},
        {0, "a*th", 2},
        {0, "[fm]", 3},
    };
    for (const Case& c : cases) {
        test_mailbox().index.current = c.from;
        test_context().loop.message.clear();
        // The keys are queued before the command runs, because the command reads its answer from
        // the script; the 13 after them is the Enter that ends it.
        text_keys(c.answer);
        keys({13});
        run_command(test_context(), COMMAND_SEARCH);
        EXPECT_EQ(test_mailbox().index.current, c.to) << c.answer << " from " << c.from;
        EXPECT_TRUE(test_context().loop.message.empty());
    }
}

TEST_F(LoopTest, SearchIgnoresSubjectsOfMessagesWithoutOne) {
    fill(3);
    set_subjects({"a", "stale subject", "the subject"});
    // Only the flag goes and the text stays stored. The search has to ask the flag, or it would
    // stop at message 1. The cast is there because ~ works on an int, wider than the flag field.
    entry(1).header_flags &= uint16_t(~HAVE_SUBJECT);
    text_keys("subject");
    keys({13});
    run_command(test_context(), COMMAND_SEARCH);
    EXPECT_EQ(test_mailbox().index.current, 2);
}

TEST_F(LoopTest, SeparatorCommand) {
    Settings& s = test_context().settings;
    // The command changes the separator of the transport in use, so with UUCP chosen the HAM
    // values must come through unchanged.
    s.transport = TRANSPORT_UUCP;
    text_keys("MMDF");
    keys({13});
    run_command(test_context(), COMMAND_SEPARATOR);
    EXPECT_EQ(s.soh_uucp, "MMDF");
    EXPECT_TRUE(s.mmdf[TRANSPORT_UUCP]);
    EXPECT_FALSE(s.mmdf[TRANSPORT_HAM]);
    EXPECT_EQ(test_context().loop.message, msg_format(test_context().catalogue, MSG_SEPARATOR_CHANGED, "MMDF"));

    test_context().loop.message.clear();
    keys({13});
    // Enter alone is an empty answer and keeps the separator as it is; it does not set an empty
    // one.
    run_command(test_context(), COMMAND_SEPARATOR);
    EXPECT_EQ(s.soh_uucp, "MMDF");
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_SEPARATOR_UNCHANGED));

    test_context().loop.message.clear();
    // The blank at the end belongs to the separator and must survive the prompt. Any leftover of
    // the MMDF choice would show in the flag, which has to go off again with this answer.
    text_keys("From ");
    keys({13});
    run_command(test_context(), COMMAND_SEPARATOR);
    EXPECT_EQ(s.soh_uucp, "From ");
    EXPECT_FALSE(s.mmdf[TRANSPORT_UUCP]);
    EXPECT_EQ(s.soh_ham, "From ");
}

TEST_F(LoopTest, ColourSwitchAndRedraw) {
    test_context().console.screen_valid = true;
    run_command(test_context(), COMMAND_COLOUR_SWITCH);
    // SetUp chose the colour set, so the first switch turns it off and the second brings it back.
    // The colour values are replaced together with the flag, and the screen is marked invalid
    // because what stands on it has the old colours.
    EXPECT_FALSE(test_context().settings.colour_flag);
    EXPECT_EQ(test_context().settings.colours.normal, 0x07);
    EXPECT_FALSE(test_context().console.screen_valid);
    run_command(test_context(), COMMAND_COLOUR_SWITCH);
    EXPECT_EQ(test_context().settings.colours.normal, 0x70);
    // Set by hand, since the switch has just cleared it; otherwise the redraw command could do
    // nothing and the check would still pass.
    test_context().console.screen_valid = true;
    run_command(test_context(), COMMAND_REDRAW);
    EXPECT_FALSE(test_context().console.screen_valid);
}

TEST_F(LoopTest, VideoSwitchChangesTheCountdown) {
    ASSERT_TRUE(test_context().settings.video);
    draw_turn(test_context());
    EXPECT_EQ(test_context().loop.countdown, IDLE_POLLS_VIDEO);
    run_command(test_context(), KEY_F2);
    EXPECT_FALSE(test_context().settings.video);
    EXPECT_EQ(test_context().loop.message,
              msg_text(test_context().catalogue, MSG_VIDEO_NOW) + msg_text(test_context().catalogue, MSG_VIDEO_OFF));
    // The countdown is set by draw_turn from the video setting, so the switch takes effect with
    // the next drawing and not at the key press.
    draw_turn(test_context());
    EXPECT_EQ(test_context().loop.countdown, IDLE_POLLS_CONSOLE);
    run_command(test_context(), KEY_F2);
    EXPECT_EQ(test_context().loop.message,
              msg_text(test_context().catalogue, MSG_VIDEO_NOW) + msg_text(test_context().catalogue, MSG_VIDEO_ON));
}

TEST_F(LoopTest, NewMailIsLookedForAfterTheIdlePolls) {
    fill(2);
    for (bool video : {true, false}) {
        test_context().settings.video = video;
        mail_checks = 0;
        // The poll count has to start again from nothing in the second round, because
        // polls_at_check is compared with the full number and not with a difference.
        platform::key_script_clear();
        keys({27});   // ignored; afterwards the script answers empty polls
        draw_turn(test_context());
        // Escape does not end the wait; the polls go on until the mail check is reached. The
        // second argument bounds the wait and has to be larger than the countdown, which is why it
        // differs with the video setting.
        EXPECT_EQ(wait_for_command(test_context(), video ? 40000 : 15000), COMMAND_IGNORED);
        EXPECT_EQ(mail_checks, 1);
        EXPECT_EQ(polls_at_check, (video ? IDLE_POLLS_VIDEO : IDLE_POLLS_CONSOLE) + 1);
    }
}

TEST_F(LoopTest, NewMailIsScannedInAndTheScreenRedrawn) {
    MailboxDir box;
    const char* one = "From a@b Mon Mar  3 12:00:00 2025\nFrom: a@b\nSubject: one\n\nbody\n";
    const char* two = "From c@d Mon Mar  3 12:05:00 2025\nFrom: c@d\nSubject: two\n\nbody\n";
    ASSERT_EQ(box.scan(one), 1);
    // The second message is added behind the first, as a delivery would do it, so the mailbox
    // grows while the index still knows one message.
    write_file(box.path, two, true);
    // Puts the real check in place of the fixture's counter, which always answers that there is no
    // new mail.
    test_context().loop.new_mail_check = [] {
        return new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(),
                              test_context().console);
    };
    keys({27});
    draw_turn(test_context());
    EXPECT_TRUE(test_context().console.screen_valid);
    EXPECT_EQ(wait_for_command(test_context(), 40000), COMMAND_NEW_MAIL);
    EXPECT_EQ(test_mailbox().index.count, 1) << "the wait only reports";
    // Waiting and scanning are two steps: the wait returns COMMAND_NEW_MAIL with the index
    // untouched, and this call reads the message in. It also marks the screen invalid, without
    // which the next draw_turn would not show the new line on row 5.
    take_new_mail(test_context());
    EXPECT_EQ(test_mailbox().index.count, 2);
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    EXPECT_FALSE(test_context().console.screen_valid);
    draw_turn(test_context());
    EXPECT_TRUE(row_has(5, "two"));
    EXPECT_TRUE(row_has(24, msg_text(test_context().catalogue, MSG_NEW_MAIL)))
        << "the new-mail text outlives the redraw";
}

// Both quit commands end with 0; the one that writes back leaves the mailbox without
// the deleted message, the other leaves it byte for byte as it was.
TEST_F(LoopTest, QuitWritesTheMailboxBackOrLeavesIt) {
    const struct {
        int command;
        bool written;
    } cases[] = {{COMMAND_QUIT_WRITE_BACK, true}, {COMMAND_QUIT_NO_WRITE, false}};
    const std::string text = read_message("one") + read_message("two") + read_message("three");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Made anew in each round, so the second quit command starts from an unchanged mailbox and
        // not from what the first one wrote.
        MailboxDir box;
        ASSERT_EQ(box.scan(text), 3);
        test_mailbox().index.current = 1;
        run_command(test_context(), COMMAND_DELETE);
        ASSERT_TRUE(test_mailbox().flags.mailbox_changed);
        // The statement runs in a child process, since it ends the program. The child's memory is
        // lost but its change to the file is not, so the parent can compare the mailbox
        // afterwards; its own working copy is still open and is closed by MailboxDir.
        EXPECT_EXIT(run_command(test_context(), c.command), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_file(box.path), c.written ? read_message("one") + read_message("three") : text);
    }
}

TEST_F(LoopTest, ReplyNeedsAReadMessage) {
    fill(3);
    entry(0).status = 0;
    run_command(test_context(), COMMAND_REPLY);
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_NOT_READ_YET));
    // A refused reply leaves the selection on the unread message, whereas a refused delete moves
    // on.
    EXPECT_EQ(test_mailbox().index.current, 0);
    entry(0).status = STATUS_READ;
    test_context().loop.message.clear();
    test_context().console.screen_valid = true;
    run_command(test_context(), COMMAND_REPLY_QUOTING);
    EXPECT_TRUE(test_mailbox().flags.reply_quote);
    // An index without a working copy: the reply's status text says no mailbox is open.
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_NO_MESSAGES));
    EXPECT_FALSE(test_context().console.screen_valid);
    // The selection moves down even though the reply came to nothing, as the rule for the current
    // message does not depend on the outcome.
    EXPECT_EQ(test_mailbox().index.current, 1);
    draw_turn(test_context());   // the flag lives for one command only
    EXPECT_FALSE(test_mailbox().flags.reply_quote);
}

TEST_F(LoopTest, WriteBackWithoutChangesShowsText) {
    fill(3);
    test_mailbox().index.current = 2;
    run_command(test_context(), COMMAND_WRITE_BACK);
    // The text is looked for on the screen and not in loop.message, because this command writes it
    // there at once. The selection still at 2 shows that no rescan took place, as a rescan sends
    // it back to 0.
    EXPECT_TRUE(row_has(24, msg_text(test_context().catalogue, MSG_NOTHING_TO_WRITE_BACK)));
    EXPECT_EQ(test_mailbox().index.current, 2);
    EXPECT_EQ(test_mailbox().index.count, 3);
}

TEST_F(LoopTest, WriteBackAndRescanDropsTheDeletedMessage) {
    MailboxDir box;
    ASSERT_EQ(box.scan(read_message("one") + read_message("two") + read_message("three")), 3);
    test_mailbox().index.current = 1;
    run_command(test_context(), COMMAND_DELETE);
    ASSERT_TRUE(test_mailbox().flags.mailbox_changed);
    // Delete moved the selection on to the last message. After the rescan only two messages are
    // left, so a selection kept at 2 would lie outside the index; it goes to 0 instead.
    ASSERT_EQ(test_mailbox().index.current, 2);
    test_context().console.screen_valid = true;
    run_command(test_context(), COMMAND_WRITE_BACK);
    EXPECT_EQ(test_mailbox().index.count, 2);
    EXPECT_EQ(test_mailbox().index.current, 0);
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
    EXPECT_FALSE(test_context().console.screen_valid);
    // The entries close up: "three" was at position 2 and is now at 1, so positions noted before a
    // write-back are no longer good after it.
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, entry(1)), "three");
    EXPECT_EQ(read_file(box.path).find("Subject: two"), std::string::npos);
}

TEST_F(LoopTest, WriteBackThatGivesUpKeepsTheMarksAndTheProgram) {
    // A delivery agent holds the mailbox's dot-lock: the write-back gives up, so
    // neither command 2 nor quit 18 may go on as if it had been written.
    MailboxDir box;
    const std::string text = read_message("one") + read_message("two");
    ASSERT_EQ(box.scan(text), 2);
    run_command(test_context(), COMMAND_DELETE);
    ASSERT_TRUE(entry(0).status & STATUS_DELETED);
    // Shortens the wait for the lock, which nobody will release here, so that the two attempts do
    // not hold up the test.
    test_mailbox().write_back.lock_wait_ms = 20;
    write_file(box.path + ".lock", "");
    // 2 is 'w' and 18 is 'q' in the shipped key list. The second attempt also shows that the first
    // left the marks and the working copy fit for another try.
    for (int command : {2, 18}) {
        SCOPED_TRACE(command);
        run_command(test_context(), command);   // returns: no exit, no rescan
        EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
        EXPECT_EQ(test_mailbox().index.count, 2);
        EXPECT_TRUE(entry(0).status & STATUS_DELETED);
        EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
        EXPECT_EQ(read_file(box.path), text);
    }
    ::unlink((box.path + ".lock").c_str());
}

// A killed ruvex's rewrite was pending: the write-back finishes it and gives this
// index up. Neither command 2 nor quit 18 may go on as if the marks had been written:
// the mailbox is read afresh, the program goes on, and the message line says why.
TEST_F(LoopTest, WriteBackOfAnIndexGivenUpRereadsTheMailboxAndGoesOn) {
    const std::string text = read_message("one") + read_message("two") + read_message("three");
    for (int command : {COMMAND_WRITE_BACK, COMMAND_QUIT_WRITE_BACK}) {
        SCOPED_TRACE(command);
        MailboxDir box;
        ASSERT_EQ(box.scan(text), 3);
        test_mailbox().index.current = 1;
        run_command(test_context(), COMMAND_DELETE);
        ASSERT_TRUE(entry(1).status & STATUS_DELETED);
        // Set by hand to bring about the state that a finished foreign rewrite leaves: the index
        // no longer belongs to the mailbox on disk, so its marks must not be applied to it.
        test_mailbox().scan.index_stale = true;
        // The command must return, not end the program (first tried in a child, so that
        // an exit cannot end the test as if it had passed).
        ASSERT_EXIT(
            {
                run_command(test_context(), command);
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(3), "");
        // Run again in this process, because what the child did to its index was lost with it. The
        // child ended with 3 to be told from a quit, which ends with 0.
        run_command(test_context(), command);
        EXPECT_EQ(read_file(box.path), text);
        EXPECT_EQ(test_mailbox().index.count, 3);
        EXPECT_FALSE(entry(1).status & STATUS_DELETED);
        EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
        EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
        // The text holds the path of the mailbox, which can be long in a temporary directory, so
        // it is cut to 79 characters to fit on one line of the 80-column screen.
        EXPECT_EQ(test_context().loop.message,
                  cut_to_limit(msg_format(test_context().catalogue, MSG_MAILBOX_BUSY, box.path.c_str()), 79));
        EXPECT_FALSE(test_context().console.screen_valid);
    }
}

TEST_F(LoopTest, StatusLineCountsAndChangedMark) {
    // The table below keeps pointers into these two strings, so they have to live as long as the
    // table and must not be changed.
    const std::string plural = msg_text(test_context().catalogue, MSG_PLURAL),
                      changed = msg_text(test_context().catalogue, MSG_CHANGED);
    struct Case {
        int count;
        bool changed;
        Transport transport;
        const char* plural;
        const char* mark;
    };
    // The plural ending belongs to 0 and to 2 but not to 1, so a test of "more than one" would be
    // wrong for an empty mailbox.
    const Case cases[] = {
        {0, false, TRANSPORT_HAM, plural.c_str(), ""},
        {1, false, TRANSPORT_UUCP, "", ""},
        {2, true, TRANSPORT_HAM, plural.c_str(), changed.c_str()},
    };
    for (const Case& c : cases) {
        fill(c.count);
        test_mailbox().flags.mailbox_changed = c.changed;
        test_context().settings.transport = c.transport;
        // The main screen is painted afresh only when it is marked invalid; without this the
        // status line of the case before could still be standing there.
        test_context().console.screen_valid = false;
        draw_turn(test_context());
        std::string expected =
            msg_format(test_context().catalogue, MSG_STATUS_LINE, "tester", c.count, c.plural, c.mark, "Ruvex 3.21",
                       msg_text(test_context().catalogue, c.transport == TRANSPORT_HAM ? 77 : 78).c_str());
        EXPECT_TRUE(row_has(1, expected)) << platform::row_text(1);
    }
}

// Every shipped catalogue counts "0 messages" and "1 message" on the status line.
TEST_F(LoopTest, StatusLineCountWordInEveryCatalogue) {
    struct Case {
        const char* catalogue;
        const char* none;
        const char* one;
        const char* two;
    };
    // The blank after the singular is part of the check: "1 message" alone would also be found in
    // "1 messages", but "1 message " is not.
    const Case cases[] = {
        {"ruvex.msg", "0 messages", "1 message ", "2 messages"},
        {"ruvex.msg.de", "0 Nachrichten", "1 Nachricht ", "2 Nachrichten"},
        {"ruvex.msg.es", "0 mensajes", "1 mensaje ", "2 mensajes"},
    };
    for (const Case& c : cases) {
        // Starts from an empty catalogue, so that a text missing in one language cannot be covered
        // by the one loaded before.
        test_context().catalogue = Catalogue{};
        ASSERT_TRUE(
            load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/" + c.catalogue).ok());
        const char* words[] = {c.none, c.one, c.two};
        for (int count = 0; count < 3; ++count) {
            fill(count);
            test_context().console.screen_valid = false;
            draw_turn(test_context());
            EXPECT_TRUE(row_has(1, words[count])) << c.catalogue << ": " << platform::row_text(1);
        }
    }
}

TEST_F(LoopTest, SaveCancelledAndUnopenableFolder) {
    fill(3);
    entry(1).status |= STATUS_TAGGED;
    test_mailbox().index.tagged_count = 1;
    test_context().settings.default_folder = "mbox";
    // The field opens with the default folder "mbox" in it. Escape clears it and Enter then gives
    // an empty answer, which cancels the save. The empty answer also replaces the default, so the
    // next prompt starts empty and the folder typed there is not added to "mbox".
    keys({27, 13});   // Escape empties the field
    run_command(test_context(), COMMAND_SAVE);
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_CANCELLED));
    EXPECT_EQ(test_context().settings.default_folder, "");

    test_context().loop.message.clear();
    std::string folder = "/nonexistent-dir-of-ruvex/folder";
    text_keys(folder);
    keys({13});
    run_command(test_context(), COMMAND_SAVE_BODIES);
    EXPECT_TRUE(row_has(24, msg_format(test_context().catalogue, MSG_CANNOT_OPEN, folder.c_str())));
    // A save that cannot open its folder stops before it works on the messages, so the tag and the
    // count remain and the same choice can be saved to another folder.
    EXPECT_TRUE(entry(1).status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.tagged_count, 1);
}

TEST_F(LoopTest, SaveAppendsTheMessagesToTheFolder) {
    fill(2);
    std::string dir = make_temp_dir();
    const std::string first = "From a@x\nSubject: one\n\nbody one\n";
    const std::string second = "From b@x\nSubject: two\n\nbody two\n";
    platform::DosFile copy = platform::dos_open(dir + "/copy", "w+", platform::LineMode::binary);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(platform::dos_write(copy, first + second));
    // The offsets say where a message starts in the working copy, and the next entry's offset
    // shows where it ends. Both texts are 32 bytes long, so the messages start at 0 and 32 and the
    // end mark is 65. The mark sits in the entry after the last message, which fill did not set.
    entry(0).offset = 0;
    entry(1).offset = int64_t(first.size());
    entry(2).offset = int64_t(first.size() + second.size()) + 1;   // the end mark
    test_mailbox().scan.working_copy = &copy;
    test_context().settings.transport = TRANSPORT_UUCP;

    std::string folder = dir + "/folder";
    // The folder exists already with a line in it, so the check below tells appending from
    // overwriting.
    write_file(folder, "old\n");
    test_context().settings.default_folder = "";
    text_keys(folder);
    keys({13});
    run_command(test_context(), COMMAND_SAVE);
    // Nothing is tagged, so only the current message, the first, is added; "body two" in the
    // folder would mean the end of the message was missed.
    EXPECT_EQ(read_file(folder), "old\n" + first);
    EXPECT_EQ(test_context().settings.default_folder, folder);
    EXPECT_EQ(test_context().loop.message, msg_format(test_context().catalogue, MSG_SAVED_TO, folder.c_str()));
    EXPECT_EQ(test_mailbox().index.current, 1);
    test_mailbox().scan.working_copy = nullptr;
    remove_tree(dir);
}

TEST_F(LoopTest, DosCommandRunsTheTypedCommand) {
    std::string dir = make_temp_dir();
    std::string mark = dir + "/ran";
    text_keys("echo ran > " + mark);
    keys({13, 'x', 13});   // the command, then the continue prompt (x is ignored)
    test_context().console.screen_valid = true;
    run_command(test_context(), COMMAND_DOS);
    // The file is made by the redirection in the typed line, so it exists only if the line was
    // really run by a shell.
    EXPECT_TRUE(platform::dos_file_exists(mark));
    // The command may have written over the screen, so it has to be painted again even if nothing
    // was printed.
    EXPECT_FALSE(test_context().console.screen_valid);
    EXPECT_TRUE(test_context().loop.message.empty());
    remove_tree(dir);
}

TEST_F(LoopTest, DosCommandWithAnEmptyAnswerStartsTheShellWithTheRuvexPrompt) {
    std::string dir = make_temp_dir();
    std::string shell = dir + "/shell";
    std::string seen = dir + "/seen";
    // A small script takes the place of the shell and writes down the three prompt variables it
    // was started with, parted by '|'. So the test sees the environment without an interactive
    // shell waiting for input.
    write_file(shell, "#!/bin/sh\nprintf '%s|%s|%s' \"$PROMPT\" \"$PS1\" \"$PROMPT_COMMAND\" > " + seen + "\n");
    ::chmod(shell.c_str(), 0755);
    std::string old_comspec = platform::dos_getenv("COMSPEC");
    // An unset variable and an empty one both read as an empty string, so whether it was set is
    // noted separately. At the end it is put back or removed accordingly.
    bool had_comspec = platform::dos_has_env("COMSPEC");
    platform::dos_putenv("COMSPEC", shell);
    // The first Enter is the empty answer that starts the shell, the second one answers the
    // continue prompt after it.
    keys({13, 13});
    run_command(test_context(), COMMAND_DOS);
    // "$PWD" must arrive as these four characters and not as a directory: the started shell is to
    // fill it in at its prompt, so it follows later changes of directory.
    EXPECT_EQ(read_file(seen), std::string(DOS_PROMPT) + "|(Ruvex active)\n$PWD> " +
                                   "|PS1=\"(Ruvex active)\n$PWD> \"");   // bash: again before every prompt
    if (had_comspec)
        platform::dos_putenv("COMSPEC", old_comspec);
    else
        ::unsetenv("COMSPEC");
    remove_tree(dir);
}

TEST_F(LoopTest, ATurnDrawsTheScreenAndRunsTheKey) {
    fill(12);
    entry(0).status = 0;
    keys({'t'});
    ASSERT_TRUE(loop_turn(test_context(), 0));
    EXPECT_TRUE(entry(0).status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.current, 1);
    EXPECT_TRUE(row_has(1, "tester"));
    EXPECT_TRUE(row_has(1, "12"));
    EXPECT_TRUE(row_has(1, "Ruvex 3.21"));
    EXPECT_TRUE(row_has(1, msg_text(test_context().catalogue, MSG_TRANSPORT_HAM)));
    EXPECT_EQ(platform::row_text(22).substr(0, msg_text(test_context().catalogue, MSG_COMMAND_PROMPT).size()),
              msg_text(test_context().catalogue, MSG_COMMAND_PROMPT));
    // 'T' is the tag and 'N' stands for the unread message, whose status was set to 0 above. Row 4
    // was drawn before the key was read, so the 'T' shows that the command repainted the line.
    EXPECT_TRUE(platform::row_text(4).starts_with("T N  1"));
    EXPECT_TRUE(platform::row_text(5).starts_with("     2"));
    EXPECT_EQ(platform::cell_at(1, 5).attr, test_context().settings.colours.message);

    // Keys that are no command are passed over; the message of a command is shown
    // at the next prompt and emptied by the next key.
    keys({27, 1, 'n'});
    ASSERT_TRUE(loop_turn(test_context(), 0));
    // Three keys went in one turn: the first two are no commands and are passed over, and 'n' then
    // finds no unread message after the current one.
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_NO_MORE_UNREAD));
    draw_turn(test_context());
    EXPECT_TRUE(row_has(24, msg_text(test_context().catalogue, MSG_NO_MORE_UNREAD)));
    keys({KEY_END});
    ASSERT_TRUE(loop_turn(test_context(), 0));
    EXPECT_TRUE(test_context().loop.message.empty());
    EXPECT_FALSE(row_has(24, msg_text(test_context().catalogue, MSG_NO_MORE_UNREAD)));
    // End goes to the last of the 12 messages, position 11.
    EXPECT_EQ(test_mailbox().index.current, 11);
    EXPECT_FALSE(loop_turn(test_context(), 0));   // no key: nothing done
}

TEST_F(LoopTest, HelpLinesOnlyWithHelpZero) {
    fill(2);
    draw_turn(test_context());
    std::string line79 = msg_text(test_context().catalogue, MSG_HELP_LINE_1);
    // The word is taken from the catalogue, leaving out the first byte, which is not part of what
    // appears on the screen.
    std::string word = line79.substr(1, 5);   // "Enter" after the toggle byte
    EXPECT_TRUE(row_has(16, word));
    test_context().settings.help = 1;
    // Changing the setting does not repaint anything by itself, so the old help lines would still
    // be found on row 16.
    test_context().console.screen_valid = false;
    draw_turn(test_context());
    EXPECT_FALSE(row_has(16, word));
}

TEST_F(LoopTest, AliasCommandOpensTheAliasFileInTheEditor) {
    fill(3);
    const std::string home = make_temp_dir("ruvex-loop-alias-");
    ASSERT_FALSE(home.empty());
    test_context().settings.home_dir = home;
    test_context().console.screen_valid = true;
    keys({0x100 + 0x10 + KEY_ALT_FLAG});   // Alt+Q leaves the editor
    // 25 is the place of 'a' in the shipped key list.
    EXPECT_TRUE(run_command(test_context(), 25));
    EXPECT_FALSE(test_context().console.screen_valid);
    EXPECT_TRUE(test_context().loop.message.empty());
    // The home directory was empty, so the alias file comes from this command and begins with a
    // comment line. rfind with position 0 looks only at the start of the text, so a "# " further
    // down does not count.
    EXPECT_EQ(read_file(home + "/alias").rfind("# ", 0), 0u);
    EXPECT_EQ(test_mailbox().index.count, 3);
    remove_tree(home);
}

TEST_F(LoopTest, HelpKeysAndTheInformationCommandShowTheirScreens) {
    fill(3);
    // '?' and F1 come through as their own codes, while 23 is the place of 'i' in the shipped key
    // list.
    for (int command : {int('?'), int(KEY_F1), 23}) {
        test_context().console.screen_valid = true;
        keys({'x', ' ', 'z'});
        EXPECT_TRUE(run_command(test_context(), command));
        // The 'z' is there to show how many keys the screen took: the 'x' was passed over, the
        // space bar ended it, and nothing beyond that was read.
        EXPECT_EQ(read_key(), 'z') << command;   // left by the space bar, not by x
        EXPECT_FALSE(test_context().console.screen_valid);
        EXPECT_EQ(test_mailbox().index.current, 0);
        platform::key_script_clear();
    }
}

}  // namespace
