// Change folder: the name answer (first 8 characters), the write-back question in
// either case, a refused write-back that keeps the old mailbox, a name that opens
// nothing (a typo answered no, a directory, a FIFO) keeping the current mailbox, the
// transport switch with its extension and line ends, the folder list, and the
// ask-toggle boxes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ruvex/core/dirutil.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/mailbox/mailbox_support.h"
#include "support/fresh_context.h"

namespace {

// Builds one mailbox message: a "From " separator line, two headers, a blank line, a one-line body
// and a closing blank line, each ended by eol. The ham files here are written with CR LF and the
// UUCP ones with a bare LF, so eol has to suit the transport that will read the file.
std::string message(const std::string& from, const std::string& subject, const std::string& eol = "\n") {
    return "From " + from + " Mon Mar  3 12:00:00 2025" + eol + "From: " + from + eol + "Subject: " + subject +
           eol + eol + "Body of " + subject + "." + eol + eol;
}

// The tests share one pattern: files are written into dir, a mailbox is opened, all the keys a
// command will read are queued, the command runs, and then the settings, index, screen and files
// are compared. The context is reached through test_context() and test_mailbox(), so a loop over
// cases has to set back whatever the case before it changed.
class FolderTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Settings& s = test_context().settings;
        s.transport = TRANSPORT_HAM;
        // The extension goes straight onto the mailbox name, so "tester" becomes tester.txt under
        // the ham transport, while the lone dot of the UUCP side leads to a file without an
        // extension.
        s.ham_ext = ".txt";
        s.uucp_ext = ".";
        s.mailbox_name = "tester";
        s.fullname = "Old Name";
        s.host = "ham.example";
        s.uucphost = "uucp.example";
        // Kept short because one test holds the lock file on purpose, and the write-back has to
        // give up within the test's time.
        test_mailbox().write_back.lock_wait_ms = 50;
    }
    // The environment belongs to the whole process, so the variable set by the ask-toggle test
    // would otherwise still be there for later tests.
    void TearDown() override {
        ::unsetenv("RUVEX_FOLDER_TEST");
        MailboxTest::TearDown();
    }
    // Adds no extension: callers spell out the file name, as in path("tester.txt"), while the
    // answers typed at the prompt go without one.
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Opens the mailbox of mailbox_name under the current transport.
    void open_mailbox() {
        // The path has to be formed first, from the name, transport and extension in the settings,
        // since it is what the tests change between openings. A failed ASSERT here leaves this
        // helper and not the calling test.
        form_mailbox_path(test_context().settings);
        ASSERT_GE(scan_shown(test_context(), false), 0);
        test_mailbox().index.count = scan_shown(test_context(), false);
    }
    // The folder answer typed and ended with Enter, then the further keys; runs the command.
    void run(int command, const std::string& answer, std::initializer_list<int> more = {}) {
        // Everything is queued before the command starts, because the command reads its keys while
        // it runs. The order must match the order of the questions: folder name, Enter, then the
        // answers in more. The unsigned char keeps bytes above 127 from becoming negative codes.
        for (unsigned char ch : answer) platform::key_script_push(platform::event_for_code(ch));
        platform::key_script_push(platform::event_for_code(KEY_ENTER));
        for (int k : more) platform::key_script_push(platform::event_for_code(k));
        // Set to true beforehand so that a test can tell afterwards whether the command asked for
        // the main screen to be drawn again (false) or left it standing (true).
        test_context().console.screen_valid = true;
        run_command(test_context(), command);
    }
    // Joins the 25 rows without separators, so a text that runs over the right edge into the next
    // row is still found whole.
    static std::string screen_text() {
        std::string shown;
        for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
        return shown;
    }
    // The mailbox tester of two messages opened with the first deleted, beside a folder
    // other of one; returns tester's text.
    std::string open_changed_tester() {
        const std::string two = message("a@x", "one", "\r\n") + message("b@x", "two", "\r\n");
        // Both files are there before the command runs, so a change to "other" asks no create
        // question and the first key after the name goes to the write-back question.
        write_file(path("tester.txt"), two);
        write_file(path("other.txt"), message("c@x", "three", "\r\n"));
        open_mailbox();
        delete_first();
        return two;
    }
    // Reads the first message and marks it deleted: the mailbox then has changes.
    void delete_first() {
        MessageIndex& index = test_mailbox().index;
        // The status bit is set directly in the entry, without showing the message through a
        // command. Entries count from 0, so this is the message with subject "one".
        index.entries[0].status |= STATUS_READ;
        ASSERT_TRUE(mark_deleted(test_context().catalogue, test_mailbox(), 0).ok());
        // This flag makes a folder change ask the write-back question. Tests that leave the
        // mailbox unchanged therefore queue no key for it.
        ASSERT_TRUE(test_mailbox().flags.mailbox_changed);
    }
};

TEST_F(FolderTest, AnswerLongerThanEightCharactersOpensItsFirstEight) {
    write_file(path("tester.txt"), message("a@x", "one", "\r\n"));
    write_file(path("longfold.txt"), message("b@x", "two", "\r\n") + message("c@x", "three", "\r\n"));
    open_mailbox();
    test_mailbox().index.current = 0;
    // Fourteen characters are typed and the first eight, "longfold", name the folder. No more keys
    // are needed: the file exists and tester has no changes.
    run(11, "longfoldername");
    EXPECT_EQ(test_context().settings.mailbox_name, "longfold");
    EXPECT_EQ(test_context().settings.mailbox_path, path("longfold.txt"));
    EXPECT_EQ(test_mailbox().index.count, 2);
    EXPECT_EQ(test_mailbox().index.current, 0);
    EXPECT_FALSE(test_context().console.screen_valid);
    EXPECT_TRUE(test_context().loop.message.empty());
}

TEST_F(FolderTest, WriteBackQuestionInEitherCase) {
    struct Case {
        int key;
        bool written;
    };
    // Just y and Y write the changes back. Another letter and Escape count as no, which drops the
    // deletion but still changes the folder.
    const Case cases[] = {{'y', true}, {'Y', true}, {'n', false}, {'N', false}, {'x', false}, {KEY_ESCAPE, false}};
    const std::string two = message("a@x", "one", "\r\n") + message("b@x", "two", "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The case before left "other" open, and a written case also removed a message from
        // tester.txt, so both the name and the file are put back.
        test_context().settings.mailbox_name = "tester";
        write_file(path("tester.txt"), two);
        write_file(path("other.txt"), message("c@x", "three", "\r\n"));
        open_mailbox();
        delete_first();
        run(11, "other", {c.key});
        std::string shown = screen_text();
        EXPECT_NE(shown.find(msg_text(test_context().catalogue, MSG_WRITE_BACK_CHANGES)), std::string::npos);
        // Text 67 is expected on the screen after a write-back and text 68 after a refusal.
        EXPECT_NE(shown.find(msg_text(test_context().catalogue, c.written ? 67 : 68)), std::string::npos) << shown;
        std::string kept = read_file(path("tester.txt"));
        // A write-back drops the deleted message and keeps the other one; without it the file must
        // be the same byte for byte.
        if (c.written)
            EXPECT_TRUE(kept.find("Subject: one") == std::string::npos && kept.find("Subject: two") != std::string::npos) << kept;
        else
            EXPECT_EQ(kept, two);
        EXPECT_EQ(test_context().settings.mailbox_name, "other");
        EXPECT_EQ(test_mailbox().index.count, 1);
        EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
    }
}

TEST_F(FolderTest, RefusedWriteBackStaysOnTheOldMailboxAndSaysWhy) {
    const std::string two = open_changed_tester();
    std::string lock = path("tester.txt.lock");
    // The existence of the .lock file is what blocks the write-back, so the descriptor can be
    // closed at once. O_EXCL makes the open fail if a lock is already there, which would mean the
    // set-up is not as assumed.
    int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    run(11, "other", {'y'});
    ::unlink(lock.c_str());
    EXPECT_EQ(read_file(path("tester.txt")), two);
    EXPECT_EQ(test_context().settings.mailbox_name, "tester");
    EXPECT_EQ(test_context().settings.mailbox_path, path("tester.txt"));
    // The change stays pending and the deletion mark stays in the index, which is what lets the
    // second run below write it back without marking the message again.
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(test_mailbox().index.count, 2);
    EXPECT_TRUE(test_mailbox().index.entries[0].status & STATUS_DELETED);
    // The expected text is cut to 79 characters like the one shown, since the path of the
    // temporary directory can make it longer than the message line.
    EXPECT_EQ(test_context().loop.message,
              cut_to_limit(msg_format(test_context().catalogue, MSG_MAILBOX_BUSY, path("tester.txt").c_str()), 79));
    EXPECT_FALSE(test_context().console.screen_valid);
    // Once the lock is free the same command goes through.
    run(11, "other", {'y'});
    EXPECT_EQ(test_context().settings.mailbox_name, "other");
    EXPECT_EQ(read_file(path("tester.txt")).find("Subject: one"), std::string::npos);
}

// The write-back of the folder change gives this index up (a killed ruvex's rewrite
// was pending): the old mailbox stays, read afresh, and the message line says why.
TEST_F(FolderTest, WriteBackGivenUpStaysOnTheOldMailboxReadAfresh) {
    const std::string two = open_changed_tester();
    // Setting the flag by hand brings about the given-up state without a second process. It has to
    // come after the mailbox is opened and changed, as the write-back is what must meet it.
    test_mailbox().scan.index_stale = true;
    run(11, "other", {'y'});
    EXPECT_EQ(read_file(path("tester.txt")), two);
    EXPECT_EQ(test_context().settings.mailbox_name, "tester");
    EXPECT_EQ(test_mailbox().index.count, 2);
    // Unlike after a busy lock, the mark is gone and nothing is pending: the index was read again
    // from the unchanged file, in which the message is not deleted.
    EXPECT_FALSE(test_mailbox().index.entries[0].status & STATUS_DELETED);
    EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
    EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(test_context().loop.message,
              cut_to_limit(msg_format(test_context().catalogue, MSG_MAILBOX_BUSY, path("tester.txt").c_str()), 79));
}

// A folder that cannot be opened is found out before the current mailbox is left:
// it stays open with its marks and its changes pending, and the reason is said.
TEST_F(FolderTest, AFolderThatOpensNothingKeepsTheCurrentMailbox) {
    const std::string two = message("a@x", "one", "\r\n") + message("b@x", "two", "\r\n");
    ASSERT_EQ(::mkdir(path("adir.txt").c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a folder change that
    // simply opened the name would hang here instead of failing.
    ASSERT_EQ(::mkfifo(path("fifo.txt").c_str(), 0600), 0);
    struct Case {
        const char* answer;
        int key;              // for the create question, 0 when none is asked
        std::string message;  // in the loop's buffer afterwards
    };
    // A missing name asks the create question, and both n and Escape decline it. The directory and
    // the FIFO exist under their names, so no question is asked and the reason is given as the
    // message.
    const Case cases[] = {
        {"tpyo", 'n', msg_format(test_context().catalogue, MSG_FOLDER_NOT_OPENED, "tpyo", "tester")},
        {"tpyo", KEY_ESCAPE, msg_format(test_context().catalogue, MSG_FOLDER_NOT_OPENED, "tpyo", "tester")},
        {"adir", 0, msg_format(test_context().catalogue, MSG_NOT_REGULAR_FILE, path("adir.txt").c_str())},
        {"fifo", 0, msg_format(test_context().catalogue, MSG_NOT_REGULAR_FILE, path("fifo.txt").c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.key));
        test_context().settings.mailbox_name = "tester";
        write_file(path("tester.txt"), two);
        open_mailbox();
        delete_first();
        // The tag bit and its counter are set together, as they describe the same thing; both are
        // compared afterwards to show that the index was kept and not read again.
        test_mailbox().index.entries[1].status |= STATUS_TAGGED;
        test_mailbox().index.tagged_count = 1;
        // Clears what the case before drew, so that the create question found below comes from
        // this run.
        platform::clrscr();
        // A key is queued only where a question will read it; an unused one would stay in the
        // script and answer the first question of the next command.
        if (c.key)
            run(11, c.answer, {c.key});
        else
            run(11, c.answer);
        if (c.key) {
            EXPECT_NE(
                screen_text().find(msg_format(test_context().catalogue, MSG_CREATE_MAILBOX, path("tpyo.txt").c_str())),
                std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(path("tpyo.txt")));
        EXPECT_EQ(test_context().loop.message, cut_to_limit(c.message, 79));
        EXPECT_EQ(test_context().settings.mailbox_name, "tester");
        EXPECT_EQ(test_context().settings.mailbox_path, path("tester.txt"));
        EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
        ASSERT_NE(test_mailbox().scan.working_copy, nullptr);
        EXPECT_EQ(test_mailbox().index.count, 2);
        EXPECT_TRUE(test_mailbox().index.entries[0].status & STATUS_DELETED);
        EXPECT_TRUE(test_mailbox().index.entries[1].status & STATUS_TAGGED);
        EXPECT_EQ(test_mailbox().index.tagged_count, 1);
        EXPECT_EQ(read_file(path("tester.txt")), two);
        // The kept mailbox is whole: the next change folder opens another one.
        write_file(path("other.txt"), message("c@x", "three", "\r\n"));
        // The y answers the write-back question: the deletion made before the failed change is
        // still pending and now reaches the file.
        run(11, "other", {'y'});
        EXPECT_EQ(test_context().settings.mailbox_name, "other");
        EXPECT_EQ(read_file(path("tester.txt")).find("Subject: one"), std::string::npos);
    }
}

TEST_F(FolderTest, AMissingFolderAnsweredYesIsCreatedAndOpened) {
    write_file(path("tester.txt"), message("a@x", "one", "\r\n") + message("b@x", "two", "\r\n"));
    open_mailbox();
    delete_first();
    platform::clrscr();
    // Created first, then the write-back question of the mailbox left, in its place.
    run(11, "newbox", {'y', 'y'});
    EXPECT_TRUE(std::filesystem::exists(path("newbox.txt")));
    EXPECT_EQ(test_context().settings.mailbox_name, "newbox");
    EXPECT_EQ(test_mailbox().index.count, 0);
    EXPECT_TRUE(test_context().loop.message.empty());
    EXPECT_EQ(read_file(path("tester.txt")).find("Subject: one"), std::string::npos);
    const std::string question =
        msg_text(test_context().catalogue, MSG_WRITE_BACK_CHANGES) + msg_text(test_context().catalogue, MSG_YES);
    // The write-back question begins at column 10 and is followed by the yes word. The whole
    // 80-column row is compared, so remains of the longer create question in the same row would
    // show.
    EXPECT_EQ(platform::row_text(23), std::string(9, ' ') + question + std::string(80 - 9 - question.size(), ' '));
}

// What follows the answer stands apart from it: a blank, or a row of its own.
TEST_F(FolderTest, TextsAfterTheAnswerStandApartFromIt) {
    write_file(path("tester.txt"), message("a@x", "one", "\r\n"));
    open_mailbox();
    platform::clrscr();
    platform::gotoxy(1, 22);
    run(11, "abcdefghijk", {'n'});
    // The 12 is the eleven typed characters and the blank after them. The answer stays on the
    // screen at full length although its first eight characters name the folder.
    EXPECT_EQ(platform::row_text(22).substr(0, msg_text(test_context().catalogue, MSG_FOLDER_PROMPT).size() + 12),
              msg_text(test_context().catalogue, MSG_FOLDER_PROMPT) + "abcdefghijk ");
    EXPECT_EQ(platform::row_text(23).substr(0, 7),
              msg_format(test_context().catalogue, MSG_CREATE_MAILBOX, "").substr(0, 7));

    // With ask-toggle the boxes' texts follow the answer, or the write-back's text.
    test_context().settings.ask_toggle = true;
    write_file(path("saved.txt"), message("b@x", "two", "\r\n"));
    platform::clrscr();
    platform::gotoxy(1, 22);
    // The keys after the name belong to the two boxes: Escape and Enter leave the full name as it
    // was, and the second Enter does the same for the host.
    run(11, "saved", {KEY_ESCAPE, KEY_ENTER, KEY_ENTER});
    EXPECT_NE(platform::row_text(22).find("saved " + msg_text(test_context().catalogue, MSG_OLD_VALUE_KEPT)),
              std::string::npos)
        << platform::row_text(22);
    delete_first();
    platform::clrscr();
    platform::gotoxy(1, 22);
    // With changes pending, the y comes before the box keys, because the write-back question is
    // asked ahead of the boxes.
    run(11, "tester", {'y', KEY_ESCAPE, KEY_ENTER, KEY_ENTER});
    EXPECT_NE(screen_text().find(msg_text(test_context().catalogue, MSG_WRITTEN_BACK) + " " +
                                 msg_text(test_context().catalogue, MSG_OLD_VALUE_KEPT)),
              std::string::npos)
        << screen_text();
}

TEST_F(FolderTest, SwitchingTransportOnTheSameNameChangesExtensionAndLineEnds) {
    write_file(path("tester.txt"), message("a@x", "ham one", "\r\n"));
    // The UUCP name "tester." is the file "tester", as on DOS.
    write_file(path("tester"), message("b@x", "uucp one") + message("c@x", "uucp two"));
    open_mailbox();
    ASSERT_EQ(test_mailbox().index.count, 1);
    // Command 20 switches to the other transport and then asks for the folder, so the same name
    // leads to a different file. Running it again switches back.
    run(20, "tester");
    EXPECT_EQ(test_context().settings.transport, TRANSPORT_UUCP);
    EXPECT_EQ(test_context().settings.mailbox_path, path("tester"));
    EXPECT_EQ(test_context().settings.line_mode(), platform::LineMode::binary);
    EXPECT_EQ(test_mailbox().index.count, 2);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, test_mailbox().index.entries[1]), "uucp two");
    run(20, "tester");
    EXPECT_EQ(test_context().settings.transport, TRANSPORT_HAM);
    EXPECT_EQ(test_context().settings.mailbox_path, path("tester.txt"));
    EXPECT_EQ(test_context().settings.line_mode(), platform::LineMode::text);
    EXPECT_EQ(test_mailbox().index.count, 1);
    // The exact comparison also covers the line ends: a CR left over from the CR LF file would
    // make the subject differ.
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, test_mailbox().index.entries[0]), "ham one");
    // Command 11 keeps the transport.
    run(11, "tester");
    EXPECT_EQ(test_context().settings.transport, TRANSPORT_HAM);
}

TEST_F(FolderTest, EmptyAnswerListsTheFoldersOfTheTransport) {
    // Mixed.TXT shows that the extension matches in either case; uucpbox. and notes.doc must be
    // left out. The names come in byte order, so the capital M stands before alpha.
    for (const char* name : {"zeta.txt", "alpha.txt", "Mixed.TXT", "uucpbox.", "notes.doc"}) write_file(path(name), "");
    write_file(path("tester.txt"), message("a@x", "one", "\r\n"));
    open_mailbox();
    std::string before = test_context().settings.mailbox_path;
    run(11, "");
    const std::string listed = msg_text(test_context().catalogue, MSG_FOLDER_LIST) + "Mixed alpha tester zeta ";
    EXPECT_EQ(platform::row_text(24).substr(0, listed.size()), listed);
    const ColourSet& c = test_context().settings.colours;
    // Columns count from 1, so size + 1 is the first cell of the first name. The low four bits of
    // the attribute are the foreground colour, and the background is not compared.
    EXPECT_EQ(platform::cell_at(int(msg_text(test_context().catalogue, MSG_FOLDER_LIST).size()) + 1, 24).attr & 0x0F,
              c.highlight & 0x0F);
    EXPECT_TRUE(test_context().loop.message.empty());
    EXPECT_TRUE(test_context().console.screen_valid);
    EXPECT_EQ(test_context().settings.mailbox_path, before);
    EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
}

TEST_F(FolderTest, FolderListWithNothingMatchingGivesTextOne) {
    std::string pattern = dir + "/*.none";
    // The pattern argument works both ways: it brings in what to look for and takes back the text
    // to show, which is the no-match text or, when a list was drawn, an empty string.
    list_folders(test_context().settings, test_context().catalogue, test_context().console, pattern);
    EXPECT_EQ(pattern, msg_text(test_context().catalogue, MSG_NO_FOLDER_MATCHES));
    pattern = dir + "/*.txt";
    write_file(path("a.txt"), "");
    list_folders(test_context().settings, test_context().catalogue, test_context().console, pattern);
    EXPECT_EQ(pattern, "");
}

TEST_F(FolderTest, AListThatFitsTheBottomRowsStaysThere) {
    // Fourteen names of nine characters with a blank after each take 140 cells, few enough for
    // rows 24 and 25 together with the leading text. The row written at 20 shows whether anything
    // above was overwritten or scrolled.
    for (int i = 0; i < 14; ++i) write_file(path("folder" + std::to_string(100 + i) + ".txt"), "");
    platform::put_cells(1, 20, "index row", 0x70);
    std::string pattern = dir + "/*.txt";
    test_context().console.screen_valid = true;
    list_folders(test_context().settings, test_context().catalogue, test_context().console, pattern);
    EXPECT_EQ(platform::row_text(20).substr(0, 9), "index row");
    EXPECT_NE((platform::row_text(24) + platform::row_text(25)).find("folder113"), std::string::npos)
        << platform::row_text(24) << "|" << platform::row_text(25);
    EXPECT_TRUE(test_context().console.screen_valid);
}

// A longer list: a screen of its own, the names in columns (down first), in pages
// that PgDn and PgUp turn, left by Enter for the main screen.
TEST_F(FolderTest, ALongListHasAScreenInColumnsAndPages) {
    struct Case {
        int rows, cols, folders;
        int per_page;   // columns of 11 cells, rows 3 to rows - 3
    };
    // At 80 columns there are 80 / 11 = 7 name columns, and with 24 rows the names use rows 3 to
    // 21, which is 19, so a page holds 133. At 132 by 43 it is 12 columns of 38 rows, or 456.
    const Case cases[] = {{24, 80, 46, 7 * 19}, {25, 80, 300, 7 * 20}, {43, 132, 300, 12 * 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".txt") std::filesystem::remove(e.path());
        platform::screen_init(c.rows, c.cols);
        for (int i = 0; i < c.folders; ++i) write_file(path("folder" + std::to_string(100 + i) + ".txt"), "");
        // Rounds up: 300 folders at 140 a page give (300 + 139) / 140 = 3 pages, so PgDn is
        // pressed twice. The other two cases fit on one page and press none.
        const int pages = (c.folders + c.per_page - 1) / c.per_page;
        for (int k = 1; k < pages; ++k) platform::key_script_push(platform::event_for_code(KEY_PGDN));
        platform::key_script_push(platform::event_for_code('x'));   // ignored
        platform::key_script_push(platform::event_for_code(KEY_ENTER));
        std::string pattern = dir + "/*.txt";
        test_context().console.screen_valid = true;
        // Queued behind Enter as a marker: if the list took a key too many, or ended before Enter,
        // the next read would not return z.
        platform::key_script_push(platform::event_for_code('z'));
        list_folders(test_context().settings, test_context().catalogue, test_context().console, pattern);
        EXPECT_EQ(read_key(), 'z');   // left by Enter, no later key taken
        EXPECT_FALSE(test_context().console.screen_valid);
        EXPECT_EQ(pattern, "");
    }
    // The second page at 80 x 24, as drawn.
    platform::screen_init(24, 80);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("folder" + std::to_string(100 + i));
    // Pages count from 0, so 1 is the second page. The names are passed in directly, with no need
    // for files on disk.
    draw_folder_page(test_context().settings, test_context().catalogue, names, 1);
    const int rows = 24, per_column = rows - 5;
    EXPECT_EQ(platform::row_text(1).substr(0, msg_text(test_context().catalogue, MSG_FOLDER_LIST).size()),
              msg_text(test_context().catalogue, MSG_FOLDER_LIST));
    // 300 folders at 80 x 24: 133 on a page, the second page from folder233.
    EXPECT_EQ(platform::row_text(3).substr(0, 22), "folder233  folder252  ");
    // The names run down a column before the next one starts: 19 rows from row 3 end at row 21,
    // holding folder233 to folder251, and folder252 heads the second column.
    EXPECT_EQ(platform::row_text(3 + per_column - 1).substr(0, 9), "folder251");
    // The positions shown count from 1: the first page ends at 133, so this one runs from 134 to
    // 266 of 300.
    EXPECT_NE(platform::row_text(rows - 1).find(msg_format(test_context().catalogue, MSG_PAGE_OF_LIST, 134, 266, 300)),
              std::string::npos)
        << platform::row_text(rows - 1);
    EXPECT_EQ(platform::row_text(rows).substr(0, msg_text(test_context().catalogue, MSG_PRESS_TO_GO_ON).size()),
              msg_text(test_context().catalogue, MSG_PRESS_TO_GO_ON));
    EXPECT_EQ(platform::cell_at(1, 3).attr & 0x0F, test_context().settings.colours.highlight & 0x0F);
}

TEST_F(FolderTest, AskToggleBoxesKeepTakeOrReadTheEnvironment) {
    test_context().settings.ask_toggle = true;
    ::setenv("RUVEX_FOLDER_TEST", "From The Environment", 1);
    write_file(path("tester.txt"), message("a@x", "one", "\r\n"));
    struct Case {
        std::vector<int> name_keys;   // in the full-name box, Enter follows
        std::string fullname;
        int shown;                    // text written after the box
    };
    auto typed = [](const std::string& text) {
        // Escape comes first so that the typed text replaces the old value in the box instead of
        // being added to it.
        std::vector<int> k = {KEY_ESCAPE};
        for (unsigned char ch : text) k.push_back(ch);
        return k;
    };
    // A leading $ makes the entry a variable name. The lower-case spelling still finds
    // RUVEX_FOLDER_TEST, and a variable that is not set leaves the old name in place.
    const Case cases[] = {
        {{KEY_ESCAPE}, "Old Name", MSG_OLD_VALUE_KEPT},
        {typed("New Name"), "New Name", 0},
        {typed("$ruvex_folder_test"), "From The Environment", MSG_FROM_ENVIRONMENT},
        {typed("$RUVEX_NOT_SET_ANYWHERE"), "Old Name", MSG_VARIABLE_NOT_SET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullname);
        test_context().settings.fullname = "Old Name";
        test_context().settings.host = "ham.example";
        open_mailbox();
        platform::clrscr();
        std::vector<int> k = c.name_keys;
        k.push_back(KEY_ENTER);
        k.push_back(KEY_ENTER);   // the host box keeps its old value
        // The folder name and its Enter are queued ahead of the box keys gathered in k, since the
        // boxes open after the folder has been answered. The mailbox has no changes, so no
        // write-back key stands between them.
        for (unsigned char ch : std::string("tester")) platform::key_script_push(platform::event_for_code(ch));
        platform::key_script_push(platform::event_for_code(KEY_ENTER));
        for (int key : k) platform::key_script_push(platform::event_for_code(key));
        test_context().console.screen_valid = true;
        run_command(test_context(), 11);
        EXPECT_EQ(test_context().settings.fullname, c.fullname);
        EXPECT_EQ(test_context().settings.host, "ham.example");
        std::string shown = screen_text();
        // Text 140 is searched for with the variable's value filled in, as it appears on the
        // screen; the other texts are searched for as they stand in the catalogue, and 0 means
        // that nothing is checked.
        if (c.shown == 140) {
            EXPECT_NE(shown.find(msg_format(test_context().catalogue, MSG_FROM_ENVIRONMENT, "From The Environment")),
                      std::string::npos)
                << shown;
        } else if (c.shown != 0) {
            EXPECT_NE(shown.find(msg_text(test_context().catalogue, c.shown)), std::string::npos) << shown;
        }
    }
}

}  // namespace
