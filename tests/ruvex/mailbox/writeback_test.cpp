// The write-back: deleted messages left out, status letters, an unchanged mailbox left
// alone, mail appended before and during the write-back kept, text before the first
// message and messages beyond the index limit kept, long lines, mode and links; and
// the faults: full disk, read-only directory, a held lock, a killed write-back, and a
// delivery agent appending while write-backs run.
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "mailbox_support.h"
#include "platform/lock.h"
#include "ruvex/core/tcmain/loop.h"
#include "support/fresh_context.h"

namespace {

std::string message(const std::string& from, const std::string& subject, const std::string& extra = "",
                    const std::string& body = "Body.\n") {
    return "From " + from + " Mon Jan  3 12:30:00 1994\nFrom: " + from + "@example.org\nSubject: " + subject +
           "\n" + extra + "\n" + body;
}

// Takes the mailbox's dot-lock the way a delivery agent does.
struct DotLock {
    std::string path;
    explicit DotLock(const std::string& mbox) : path(mbox + ".lock") {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) ::close(fd);
    }
    ~DotLock() { ::unlink(path.c_str()); }
};

// A delivery agent: the dot-lock, then the fcntl lock, append one message, unlock.
// Without the dot-lock it opens the mailbox first and then waits for the fcntl lock,
// as agents that lock by fcntl only do.
void deliver(const std::string& mbox, const std::string& text, bool dot = true, bool fcntl_lock = true) {
    std::string dot_path = mbox + ".lock";
    while (dot) {
        int fd = ::open(dot_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        ::usleep(200);
    }
    int fd = ::open(mbox.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fcntl_lock) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLKW, &fl);
    }
    ssize_t w = ::write(fd, text.data(), text.size());
    (void)w;
    ::close(fd);
    if (dot) ::unlink(dot_path.c_str());
}

class WriteBackTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        test_mailbox().write_back.lock_wait_ms = 2000;
    }
    void scan(const std::string& text) {
        write_file(mbox, text);
        ASSERT_GT(scan_shown(test_context(), false), 0);
    }
    void read_all() {
        for (int i = 0; i < idx().count; ++i) idx().entries[size_t(i)].status |= STATUS_READ;
        test_mailbox().flags.mailbox_changed = true;
    }
    // Files of the mail directory other than the mailbox and the working copies.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            // The list of work files made belongs in the home directory, which is this one.
            if (e.is_regular_file() && name != "mbox" && name.rfind("RUVE", 0) != 0 && name != "ruvex-workfiles")
                out.push_back(name);
        }
        return out;
    }
};

TEST_F(WriteBackTest, DeletingMessageTwoOfThree) {
    scan(message("a", "one") + message("b", "two") + message("c", "three"));
    idx().entries[1].status |= STATUS_READ;
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 1).ok());
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    write_back_shown(test_context());
    EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(idx().count, 0);
    EXPECT_EQ(read_file(mbox), message("a", "one", "Status: U\n") + message("c", "three", "Status: U\n"));
    EXPECT_EQ(python_subjects(mbox), "one\nthree\n");
    EXPECT_EQ(mutt_count(mbox), msgs(2));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(WriteBackTest, ShortFoldedLineContinuesTheHeader) {
    // " !" and "\tx" continue the line above them: the status line the write-back
    // keeps goes after them, and Python reads the folded Subject whole. A line of one
    // blank is no continuation: it ends the header.
    scan("From a Mon Jan  3 12:30:00 1994\nFrom: a@example.org\nSubject: short continuation\n !\n"
         "X-Tab: one\n\tx\n\nBody.\n" +
         message("b", "two", "", "Body.\n \nstill body\n"));
    read_all();
    write_back_shown(test_context());
    const std::string read_back = command_output(
        "python3 -c 'import mailbox, sys\n"
        "for m in mailbox.mbox(sys.argv[1], create=False):\n"
        "    print(repr((m[\"subject\"], m[\"x-tab\"], m[\"status\"], m.get_payload())))' '" + mbox + "'");
    EXPECT_EQ(read_back,
              "('short continuation\\n !', 'one\\n\\tx', 'R', 'Body.\\n')\n"
              "('two', None, 'R', 'Body.\\n \\nstill body\\n')\n");
}

TEST_F(WriteBackTest, MarkDeletedRefusesUnreadAndNeedsAWorkingCopy) {
    scan(message("a", "one"));
    EXPECT_EQ(mark_deleted(texts(), test_mailbox(), 0).status, DeleteStatus::not_read);
    EXPECT_FALSE(idx().entries[0].status & STATUS_DELETED);
    EXPECT_EQ(mark_deleted(texts(), test_mailbox(), 1).status, DeleteStatus::not_read);   // no such message
    close_working_copy(test_mailbox().scan);
    const Outcome<DeleteStatus> r = mark_deleted(texts(), test_mailbox(), 0);
    EXPECT_EQ(r.status, DeleteStatus::no_messages);
    EXPECT_EQ(r.text, msg_text(texts(), MSG_NO_MESSAGES));
    // The text is the delete command's to show.
    EXPECT_EQ(platform::row_text(24).find(msg_text(texts(), MSG_NO_MESSAGES)), std::string::npos);
}

TEST_F(WriteBackTest, StatusLetters) {
    struct Case {
        const char* status;   // the message's status line, "" for none
        bool read;            // read during the run
        const char* written;
    } cases[] = {
        {"", false, "Status: U\n"},      {"", true, "Status: R\n"},
        {"Status: O\n", false, "Status: U\n"}, {"Status: O\n", true, "Status: R\n"},
        {"Status: RO\n", false, "Status: RO\n"}, {"Status: \n", true, "Status: \n"},
        // One rule for what a status line is: blanks or a tab after the colon.
        {"Status:\tO\n", true, "Status:\tR\n"}, {"status:  O\n", true, "status:  R\n"},
        {"Status:\tO\n", false, "Status:\tU\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        scan(message("a", "one", c.status) + message("b", "two"));
        if (c.read) idx().entries[0].status |= STATUS_READ;
        idx().entries[0].status |= STATUS_TAGGED;
        test_mailbox().flags.mailbox_changed = true;
        write_back_shown(test_context());
        EXPECT_EQ(read_file(mbox), message("a", "one", c.written) + message("b", "two", "Status: U\n"));
    }
}

// One header-end rule: a two-character header line ends the header for the scan, so
// a body line after it that looks like a status line is body text, left alone.
TEST_F(WriteBackTest, BodyStatusLineAfterAShortHeaderLineStays) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(int(t));
        use_transport(t);
        scan(in_eol("From a\nSubject: s\nab\nStatus: O\nbody\n"));
        read_all();
        write_back_shown(test_context());
        EXPECT_EQ(read_file(mbox), in_eol("From a\nSubject: s\nStatus: R\nab\nStatus: O\nbody\n"));
    }
}

// A delivery-status notice whose body has a line "from [address]": one message, as
// Python's mailbox module and mutt read it, and its body comes back unchanged (no
// status line put into it).
TEST_F(WriteBackTest, LowerCaseFromInABodyIsNoSeparator) {
    const std::string dsn_body = "Reporting-MTA: dns; relay.example\n\nReceived: from relay\n"
                                 "from [199.164.235.226] by mail.example\nfROM here\n";
    scan(message("MAILER-DAEMON", "Delivery Status Notification", "", dsn_body) + message("b", "two"));
    ASSERT_EQ(idx().count, 2);
    read_all();
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox), message("MAILER-DAEMON", "Delivery Status Notification", "Status: R\n", dsn_body) +
                                   message("b", "two", "Status: R\n"));
    EXPECT_EQ(python_subjects(mbox), "Delivery Status Notification\ntwo\n");
    EXPECT_EQ(mutt_count(mbox), msgs(2));
}

// After "w" (write-back, then a full scan) an MMDF mailbox still begins with message 1.
TEST_F(WriteBackTest, MmdfRescanAfterWriteBackKeepsMessageOne) {
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    const std::string marker = "\x01\x01\x01\x01\n";
    scan(marker + "From: one@x\nSubject: 1\n\nbody 1\n" + marker + marker + "From: two@x\nSubject: 2\n\nbody 2\n" +
         marker);
    read_all();
    write_back_shown(test_context());
    ASSERT_GE(scan_shown(test_context(), false), 2);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[0]), "one@x");
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[1]), "two@x");
}

// A message of header lines the index does not take (no From, Subject or Date), with no
// body, is a message all the same: its closing marker ends it, and the write-back keeps
// it between markers of its own, whether it stands last, alone or between others.
TEST_F(WriteBackTest, MmdfMessageOfUncapturedHeaderLinesIsKept) {
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    const std::string marker = "\x01\x01\x01\x01\n";
    const std::string bare = marker + "X-Foo: bar\nReceived: by relay\n" + marker;
    const std::string full = marker + "From: c@d\nSubject: two\n\nbody\n" + marker;
    const std::string full_read = marker + "From: c@d\nSubject: two\nStatus: R\n\nbody\n" + marker;
    struct Case {
        const char* name;
        std::string box, after;
        int count;
        const char* subjects;   // as Python's mailbox module reads them
    } cases[] = {
        {"alone", bare, bare, 1, "None\n"},
        {"last", full + bare, full_read + bare, 2, "two\nNone\n"},
        {"first", bare + full, bare + full_read, 2, "None\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan(c.box);
        EXPECT_EQ(idx().count, c.count);
        read_all();
        write_back_shown(test_context());
        EXPECT_EQ(read_file(mbox), c.after);
        EXPECT_EQ(python_subjects(mbox, true), c.subjects);
    }
}

TEST_F(WriteBackTest, PacketRadioMailboxKeepsCrLf) {
    use_transport(TRANSPORT_HAM);
    scan(in_eol(message("a", "one", "Status: O\n") + message("b", "two")));
    read_all();
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox), in_eol(message("a", "one", "Status: R\n") + message("b", "two", "Status: R\n")));
}

TEST_F(WriteBackTest, UnchangedMailboxStaysByteForByte) {
    std::string text = "From a\r\nSubject: x\r\n\r\nno status, CR LF\r\nlast line without end";
    scan(text);
    ASSERT_FALSE(test_mailbox().flags.mailbox_changed);
    write_back_shown(test_context());
    EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(read_file(mbox), text);
}

TEST_F(WriteBackTest, MailAppendedAfterTheLastScanIsScannedIn) {
    scan(message("a", "one"));
    read_all();
    write_file(mbox, message("b", "late"), true);
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox), message("a", "one", "Status: R\n") + message("b", "late", "Status: U\n"));
}

TEST_F(WriteBackTest, MailDeliveredWhileTheLockIsWaitedForIsKept) {
    scan(message("a", "one") + message("b", "two"));
    read_all();
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    pid_t child;
    {
        DotLock held(mbox);
        child = fork_child();
        if (child == 0) {
            write_back_shown(test_context());
            ::_exit(test_mailbox().scan.working_copy ? 2 : 0);
        }
        ::usleep(100000);
        // Appended as the delivery agent had it in the queue: the write-back either
        // scans it in or, waiting for the lock, takes it over as it stands.
        write_file(mbox, message("c", "three"), true);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(python_subjects(mbox), "two\nthree\n");
    std::string got = read_file(mbox);
    EXPECT_EQ(got.rfind(message("b", "two", "Status: R\n"), 0), 0u);
}

TEST_F(WriteBackTest, HeldLockGivesUpAndKeepsEverything) {
    std::string text = message("a", "one") + message("b", "two");
    scan(text);
    read_all();
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    test_mailbox().write_back.lock_wait_ms = 50;
    {
        DotLock held(mbox);
        write_back_shown(test_context());
    }
    std::string shown;
    for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
    EXPECT_NE(shown.find(msg_format(texts(), MSG_MAILBOX_BUSY, test_context().settings.mailbox_path.c_str())),
              std::string::npos)
        << shown;
    EXPECT_EQ(read_file(mbox), text);
    EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(idx().count, 2);
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    EXPECT_TRUE(leftovers().empty());
    write_back_shown(test_context());   // once the lock is free it goes through
    EXPECT_EQ(python_subjects(mbox), "two\n");
}

// The engine's write-back draws nothing and ends nothing: what it tells on its way
// goes to the notes its caller gives, and what it came to is its result.
TEST_F(WriteBackTest, OutcomeAndNotesOfTheWriteBack) {
    const std::string text = message("a", "one") + message("b", "two");
    const std::string busy = msg_format(texts(), MSG_MAILBOX_BUSY, mbox.c_str());
    struct Case {
        const char* name;
        std::function<void()> before;   // after the scan and the marks
        WriteBackStatus status;
        std::string text;
        bool lock_wait;   // the wait for the lock was told
    } cases[] = {
        {"done", [] {}, WriteBackStatus::done, "", false},
        {"lock held", [] {}, WriteBackStatus::refused, busy, true},
        {"rewrite pending", [] { test_mailbox().scan.index_stale = true; }, WriteBackStatus::index_given_up, busy,
         false},
        {"damaged working copy", [] { test_mailbox().scan.working_copy->write_error = true; }, WriteBackStatus::failed,
         msg_text(texts(), MSG_MAILBOX_WRITE_ERROR), false},
    };
    test_mailbox().write_back.lock_wait_ms = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::screen_init(25, 80);
        scan(text);
        read_all();
        ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
        c.before();
        std::vector<std::string> messages;
        WriteBackNotes notes;
        notes.message = [&](std::string_view t) { messages.emplace_back(t); };
        Outcome<WriteBackStatus> r;
        {
            std::unique_ptr<DotLock> held(c.lock_wait ? new DotLock(mbox) : nullptr);
            r = write_back_mailbox(test_context().settings, texts(), test_mailbox(), notes);
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
        const std::vector<std::string> waits =
            c.lock_wait ? std::vector<std::string>{msg_format(texts(), MSG_LOCK_WAIT, mbox.c_str())}
                        : std::vector<std::string>{};
        EXPECT_EQ(messages, waits);
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(platform::row_text(row).find_first_not_of(' '), std::string::npos) << row;
        // Written back only when done; refused keeps the working copy and the marks.
        EXPECT_EQ(read_file(mbox), c.status == WriteBackStatus::done ? message("b", "two", "Status: R\n") : text);
        EXPECT_EQ(test_mailbox().scan.working_copy != nullptr, c.status == WriteBackStatus::refused);
        test_mailbox().scan.index_stale = false;
        write_file(mbox, text);
        close_working_copy(test_mailbox().scan);
    }
}

TEST_F(WriteBackTest, TextBeforeTheFirstMessageAndMessagesBeyondTheIndexAreKept) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 2));
    std::string preamble = "stray text\r\n\nmore\n";
    scan(preamble + message("a", "one") + message("b", "two") + message("c", "three") + message("d", "four"));
    ASSERT_EQ(idx().count, 2);
    read_all();
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    write_file(mbox, message("e", "five"), true);
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox), preamble + message("b", "two", "Status: R\n") + message("c", "three") +
                                   message("d", "four") + message("e", "five"));
}

// Past the index the recovery record does not carry the rest of the mailbox: the
// working copy holds it (the scan put it there as it stands), and the record points to
// it. A write-back of a 20 MB mailbox at maxlet 300, stopped by a write error (the
// mailbox cannot grow past 8 MB), leaves a record of some kilobytes that the next
// start finishes.
TEST_F(WriteBackTest, RecordPastTheIndexHoldsNoMailText) {
    std::string old_text, new_text;
    for (int i = 0; i < 1000; ++i) {
        const std::string subject = "m" + std::to_string(i), body = std::string(21000, 'a' + i % 26) + "\n";
        old_text += message("u" + std::to_string(i), subject, "", body);
        new_text += message("u" + std::to_string(i), subject, i < 300 ? "Status: R\n" : "", body);
    }
    ASSERT_GT(old_text.size(), size_t(20) << 20);
    write_file(mbox, old_text);
    std::fflush(nullptr);
    // The scan in the child too: the thread that syncs a large working copy is then
    // the child's own (a thread of the parent's at the fork would hold up its exit).
    pid_t child = fork_child();
    if (child == 0) {
        if (scan_shown(test_context(), false) != 300 ||
            unscanned_copied(test_mailbox().scan) != int64_t(old_text.size()) - test_mailbox().scan.unscanned)
            ::_exit(3);
        read_all();
        FileSizeLimit limit(int64_t(8) << 20);   // the rewrite fails past 8 MB of the mailbox
        write_back_shown(test_context());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<std::string> records;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("ruvex-rewrite-")) records.push_back(e.path().string());
    ASSERT_EQ(records.size(), 1u);
    const auto record_size = std::filesystem::file_size(records[0]);
    std::printf("record of a write-back of %zu bytes at maxlet 300: %ju bytes\n", old_text.size(), uintmax_t(record_size));
    EXPECT_LT(record_size, uintmax_t(256) << 10);
    finish_interrupted_write_backs_shown(test_context().settings, test_context().catalogue, test_context().console,
                                         test_mailbox().write_back);
    EXPECT_TRUE(read_file(mbox) == new_text);
    EXPECT_EQ(read_file(mbox).size(), new_text.size());
}

// A kept message keeps its bytes through write-backs, and a saved one in its folder:
// runs of CRs before a line end, CR LF lines in an LF mailbox (UUCP transport) or an
// MMDF box, LF lines under packet radio. Only what ruvex adds (here the markers of a
// saved MMDF message) has the transport's line ends.
TEST_F(WriteBackTest, KeptAndSavedMessagesKeepTheirBytes) {
    const std::string M = "\x01\x01\x01\x01";
    struct Case {
        const char* name;
        Transport transport;
        bool mmdf;
        std::string other, kept;   // two messages; the second is the one that is kept and saved
        std::string saved;         // the folder after the save
    } cases[] = {
        {"a line ending in CR CR CR LF in a UUCP mailbox", TRANSPORT_UUCP, false,
         message("a", "one"), message("b", "cr runs", "Status: RO\n", "line\r\r\r\nand\r\rmore\r\r\n"), ""},
        {"a CR LF message in an LF mailbox (UUCP)", TRANSPORT_UUCP, false, message("a", "one"),
         "From b Mon Jan  3 12:30:00 1994\r\nFrom: b@example.org\r\nSubject: crlf\r\nStatus: RO\r\n\r\nbody\r\n"
         "line\r\r\r\n\r\n",
         ""},
        {"a CR LF message in an MMDF box (UUCP)", TRANSPORT_UUCP, true, M + "\n" + message("a", "one") + M + "\n",
         M + "\nFrom: b@example.org\r\nSubject: crlf\r\nStatus: RO\r\n\r\nbody\r\nline\r\r\r\n" + M + "\n",
         M + "\nFrom: b@example.org\r\nSubject: crlf\r\nStatus: RO\r\n\r\nbody\r\nline\r\r\r\n" + M + "\n"},
        {"an LF message in a CR LF mailbox (packet radio)", TRANSPORT_HAM, false,
         "From a Mon Jan  3 12:30:00 1994\r\nSubject: one\r\nStatus: O\r\n\r\nbody\r\n",
         message("b", "lf", "Status: RO\n", "body\nline\r\r\r\n"), ""},
        {"an LF message in an MMDF box (packet radio)", TRANSPORT_HAM, true,
         M + "\r\nSubject: one\r\nStatus: O\r\n\r\nbody\r\n" + M + "\r\n",
         M + "\r\nSubject: lf\nStatus: RO\n\nbody\nline\r\r\r\n" + M + "\r\n",
         M + "\r\nSubject: lf\nStatus: RO\n\nbody\nline\r\r\r\n" + M + "\r\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_transport(c.transport, c.mmdf ? "MMDF" : "From ", c.mmdf);
        if (c.saved.empty()) c.saved = c.kept;
        // The other message gets its status line at the first write-back; the kept one
        // has one already.
        write_file(mbox, c.other + c.kept);
        std::string after_first;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            test_mailbox().scan.after_separator = false;
            ASSERT_GE(scan_shown(test_context(), false), 2);   // an MMDF box's closing marker may count as one more
            test_mailbox().flags.mailbox_changed = true;
            write_back_shown(test_context());
            const std::string now = read_file(mbox);
            ASSERT_TRUE(now.ends_with(c.kept)) << now;
            if (round == 0) after_first = now;
            EXPECT_TRUE(now == after_first) << now;
        }
        // Saved to a folder: the message as it is, not in the folder's line ends.
        const std::string folder = dir + "/folder";
        ::unlink(folder.c_str());
        test_mailbox().scan.after_separator = false;
        ASSERT_GE(scan_shown(test_context(), false), 2);
        idx().current = 1;
        test_context().settings.default_folder = folder;
        platform::key_script_push(platform::event_for_code(13));
        run_command(test_context(), COMMAND_SAVE);
        EXPECT_TRUE(read_file(folder) == c.saved) << read_file(folder);
        close_working_copy(test_mailbox().scan);
    }
}

TEST_F(WriteBackTest, LongLinesAreWrittenWhole) {
    std::string long_header = "X-Long: " + std::string(3 << 20, 'h') + "\n";
    std::string long_body = std::string(5 << 20, 'b') + "\n";
    // A header line whose piece boundaries would fall on "Status: " or a short tail.
    std::string tricky = "X-Pad: " + std::string(255 - 7, 'p') + "Status: X\n";
    scan(message("a", "one", long_header + tricky + "Status: O\n", long_body) + message("b", "two"));
    read_all();
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox), message("a", "one", long_header + tricky + "Status: R\n", long_body) +
                                   message("b", "two", "Status: R\n"));
}

// A run of the working copy longer than the steps the rewrite is sent to the disk in,
// with the mailbox beside the working copy (copied in the kernel) and on another file
// system (where the kernel refuses, read and written here).
TEST_F(WriteBackTest, LargeRunsBesideTheWorkingCopyAndOnAnotherFileSystem) {
    std::string text;
    for (int i = 0; i < 1400; ++i)
        text += message("u" + std::to_string(i), "m" + std::to_string(i), "Status: RO\n",
                        std::string(8000, char('a' + i % 26)) + "\n");
    char shm[] = "/dev/shm/ruvex-wb-XXXXXX";
    const bool have_shm = ::mkdtemp(shm) != nullptr;
    struct stat here {}, there {};
    const bool other_fs = have_shm && ::stat(dir.c_str(), &here) == 0 && ::stat(shm, &there) == 0 &&
                          here.st_dev != there.st_dev;
    for (const std::string& box : {dir + "/mbox", std::string(shm) + "/mbox"}) {
        SCOPED_TRACE(box);
        if (box != dir + "/mbox" && !other_fs) {
            std::printf("no other file system in /dev/shm: the mailbox there is left out\n");
            continue;
        }
        mbox = box;
        test_context().settings.mailbox_path = mbox;
        scan(text);
        read_all();
        ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
        write_back_shown(test_context());
        EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
        const std::string first = message("u0", "m0", "Status: RO\n", std::string(8000, 'a') + "\n");
        EXPECT_TRUE(read_file(mbox) == text.substr(first.size())) << read_file(mbox).size() << " bytes";
    }
    if (have_shm) std::filesystem::remove_all(shm);
}

TEST_F(WriteBackTest, ModeAndSymbolicLinkAreKept) {
    std::string real = dir + "/real-box";
    write_file(real, message("a", "one") + message("b", "two"));
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, mbox);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    read_all();
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 1).ok());
    write_back_shown(test_context());
    EXPECT_TRUE(std::filesystem::is_symlink(mbox));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(python_subjects(real), "one\n");
}

// ---- faults ----

// A small tmpfs of its own for the disk faults (needs root; skipped otherwise).
struct SmallDisk {
    std::string path;
    bool mounted = false;
    explicit SmallDisk(const std::string& at, const char* size) : path(at) {
        std::filesystem::create_directory(path);
        std::string opts = std::string("size=") + size;
        mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
};

// A rewrite that needs more room than the disk has: found before a byte changes.
// With the home directory on the same full disk the recovery record cannot be
// written and the write-back is refused; with room for the record, the mailbox
// cannot grow and ruvex stops. Either way the mailbox stays as it was.
TEST_F(WriteBackTest, FullDiskLeavesTheMailboxIntact) {
    for (bool home_on_disk : {true, false}) {
        SCOPED_TRACE(home_on_disk ? "home on the full disk" : "home elsewhere");
        SmallDisk disk(dir + "/disk" + (home_on_disk ? "1" : "2"), "1m");
        if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
        mbox = disk.path + "/mbox";
        test_context().settings.mailbox_path = mbox;
        test_context().settings.home_dir = home_on_disk ? disk.path : dir;
        std::string text;
        // Without status lines: the write-back adds one to each, 20 pages in all.
        for (int i = 0; i < 8000; ++i) text += message("a" + std::to_string(i), "s" + std::to_string(i));
        scan(text);
        read_all();
        {   // the rest of the disk filled up
            int fd = ::open((disk.path + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {}
            ::close(fd);
        }
        if (home_on_disk) {
            write_back_shown(test_context());
            EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
            EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
            std::string shown;
            for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
            EXPECT_NE(shown.find(msg_format(texts(), MSG_RECORD_NOT_WRITTEN, disk.path.c_str())), std::string::npos)
                << shown;
        } else {
            EXPECT_EXIT(write_back_shown(test_context()), ::testing::ExitedWithCode(1), "");
        }
        EXPECT_EQ(read_file(mbox), text);
        for (auto& e : std::filesystem::directory_iterator(disk.path)) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "mbox" || name == "filler" || name == "ruvex-workfiles") << name;
        }
        EXPECT_TRUE(leftovers().empty());
        close_working_copy(test_mailbox().scan);
    }
}

TEST_F(WriteBackTest, ReadOnlyDirectoryLeavesTheMailboxIntact) {
    std::string text = message("a", "one") + message("b", "two");
    SmallDisk disk(dir + "/ro", "1m");
    std::string box_dir = disk.mounted ? disk.path : dir + "/ro";
    mbox = box_dir + "/mbox";
    test_context().settings.mailbox_path = mbox;
    scan(text);
    if (disk.mounted) {
        ASSERT_EQ(::mount("tmpfs", box_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        ::chmod(box_dir.c_str(), 0555);
    }
    read_all();
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    write_back_shown(test_context());
    ::chmod(box_dir.c_str(), 0755);
    EXPECT_EQ(read_file(mbox), text);
    EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_NE(platform::row_text(1).find("Cannot open"), std::string::npos) << platform::row_text(1);
}

// The usual /var/mail layout: a mail directory that the user cannot write (root's,
// mode 2775) holding a mailbox that is the user's own. No file can be made beside the
// mailbox, not even a dot-lock; the write-back still saves the marks, in place.
TEST_F(WriteBackTest, MailDirectoryThatIsNotWritable) {
    const std::string spool = dir + "/spool", home = dir + "/home";
    std::filesystem::create_directory(spool);
    std::filesystem::create_directory(home);
    mbox = spool + "/user";
    test_context().settings.mailbox_path = mbox;
    test_context().settings.home_dir = home;
    write_file(mbox, message("a", "one") + message("b", "two"));
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::getuid();   // nobody, when the test runs as root
    if (root) {
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(::chown(mbox.c_str(), user, user), 0);
        ASSERT_EQ(::chown(home.c_str(), user, user), 0);
        ASSERT_EQ(::chmod(spool.c_str(), 02775), 0);
    } else {
        ASSERT_EQ(::chmod(spool.c_str(), 0555), 0);
    }
    pid_t child = fork_child();
    if (child == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                     ::setresuid(user, user, user) != 0))
            ::_exit(4);
        if (::chdir(home.c_str()) != 0) ::_exit(5);   // the working copy goes here
        if (scan_shown(test_context(), false) != 2) ::_exit(2);
        read_all();
        if (!mark_deleted(texts(), test_mailbox(), 0).ok()) ::_exit(6);
        write_back_shown(test_context());
        ::_exit(test_mailbox().scan.working_copy ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(spool.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(python_subjects(mbox), "two\n");
    EXPECT_EQ(mutt_count(mbox), msgs(1));
    std::vector<std::string> beside;
    for (auto& e : std::filesystem::directory_iterator(spool)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"user"});
}

// A dot-lock whose writer died is removed: one older than five minutes, or one that
// names a process that is gone. A fresh one of a living process is waited for, with
// the wait on the message line, and then the write-back gives up.
TEST_F(WriteBackTest, StaleDotLockIsRemovedAFreshOneWaitedFor) {
    pid_t gone = fork_child();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    struct Case {
        const char* name;
        int age;
        std::string content;
        bool stale;
    } cases[] = {
        {"older than the stale age", int(platform::STALE_DOT_LOCK_SECONDS) + 1, "", true},
        {"just younger than the stale age", int(platform::STALE_DOT_LOCK_SECONDS) - 5, "", false},
        {"of a process that is gone", 0, std::to_string(gone) + "\n", true},
        {"of a living process", 0, std::to_string(::getppid()) + "\n", false},
    };
    test_mailbox().write_back.lock_wait_ms = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = message("a", "one") + message("b", "two");
        scan(text);
        read_all();
        ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
        const std::string lock = mbox + ".lock";
        write_file(lock, c.content);
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= c.age;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
        platform::clrscr();
        write_back_shown(test_context());
        std::string shown;
        for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
        if (c.stale) {
            EXPECT_EQ(python_subjects(mbox), "two\n");
            EXPECT_FALSE(std::filesystem::exists(lock));
        } else {
            EXPECT_EQ(read_file(mbox), text);
            EXPECT_NE(shown.find(msg_format(texts(), MSG_LOCK_WAIT, mbox.c_str())), std::string::npos) << shown;
            EXPECT_NE(shown.find(msg_format(texts(), MSG_MAILBOX_BUSY, mbox.c_str())), std::string::npos) << shown;
            ::unlink(lock.c_str());
            close_working_copy(test_mailbox().scan);
        }
    }
}

TEST_F(WriteBackTest, DamagedWorkingCopyLeavesTheMailboxIntact) {
    std::string text = message("a", "one") + message("b", "two") + message("c", "three");
    struct Case {
        const char* name;
        bool write_error;     // the scan could not write a block of the working copy
        int64_t cut_to;       // the working copy cut to this length (-1: not cut)
    } cases[] = {{"write error", true, -1}, {"cut inside the last message", false, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan(text);
        read_all();
        ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
        EXPECT_EXIT(
            {
                if (c.write_error) test_mailbox().scan.working_copy->write_error = true;
                if (c.cut_to >= 0) {
                    std::fflush(test_mailbox().scan.working_copy->fp);
                    if (::ftruncate(fileno(test_mailbox().scan.working_copy->fp), off_t(c.cut_to)) != 0) std::_Exit(3);
                }
                write_back_shown(test_context());
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(read_file(mbox), text);
        EXPECT_TRUE(leftovers().empty());
    }
}

// Killed at random moments of many write-backs, ruvex leaves the old mailbox, the new
// one, or one that the next start (finishing the rewrite from its recovery record)
// turns into the new one; mail that a delivery agent appended after the kill is kept
// after it. Nothing else.
TEST_F(WriteBackTest, KilledWriteBackLeavesOldNewOrRecoverable) {
    std::string old_text;
    for (int i = 0; i < 4000; ++i)
        old_text += message("u" + std::to_string(i), "m" + std::to_string(i), i % 3 ? "Status: O\n" : "",
                            std::string(600, 'z') + "\n");
    const std::string late = message("late", "after the kill");
    ASSERT_TRUE(allocate_index(test_mailbox().index, 5000));
    auto prepare = [&] {
        write_file(mbox, old_text);
        ASSERT_EQ(scan_shown(test_context(), false), 4000);
        read_all();
        for (int i = 0; i < idx().count; i += 7) mark_deleted(texts(), test_mailbox(), i);
        std::fflush(nullptr);
    };
    auto run_child = [&](long delay_us) {   // true: the child was killed
        return run_killed_after(delay_us, [] { write_back_shown(test_context()); });
    };
    auto records = [&] { return files_starting(dir, "ruvex-rewrite-"); };
    // The new content, from one write-back that runs to its end.
    prepare();
    auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(run_child(-1));
    auto full_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string new_text = read_file(mbox);
    ASSERT_NE(new_text, old_text);
    ASSERT_EQ(records(), 0);
    close_working_copy(test_mailbox().scan);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, std::max<long>(long(full_us), 1000));
    int old_seen = 0, new_seen = 0, recovered = 0, killed = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        prepare();
        killed += run_child(delay(random));
        const bool pending = records() > 0;
        // Every other round an agent that locks by fcntl only delivers before the next start.
        const bool deliver_late = round % 2 == 1;
        if (deliver_late) {
            int fd = ::open(mbox.c_str(), O_WRONLY | O_APPEND);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            ::fcntl(fd, F_SETLKW, &fl);
            ASSERT_EQ(::write(fd, late.data(), late.size()), ssize_t(late.size()));
            ::close(fd);
        }
        platform::clrscr();
        if (round % 4 == 3) {
            // A write-back from an index read before the rewrite was finished (as at a
            // start that could not finish it): it finishes the rewrite, gives this index
            // up and reads the mailbox afresh.
            EXPECT_TRUE(write_back_shown(test_context()) || !pending);
            if (pending) {
                EXPECT_NE(test_mailbox().scan.working_copy, nullptr);
                EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
            }
            close_working_copy(test_mailbox().scan);
        } else {
            // The next start: a fresh process state, the same home; the working copy
            // stays on disk, as a killed ruvex leaves it.
            keep_temp_file(test_context().work_files, test_mailbox().scan.working_copy);
            test_mailbox().scan.working_copy = nullptr;
            finish_interrupted_write_backs_shown(test_context().settings, test_context().catalogue,
                                                 test_context().console, test_mailbox().write_back);
        }
        EXPECT_EQ(records(), 0);
        const std::string now = read_file(mbox);
        const std::string tail = deliver_late ? late : "";
        // A record cut short (killed while writing it) is dropped: the mailbox had not
        // been touched yet.
        std::string shown;
        for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
        const bool finished = shown.find("has been finished") != std::string::npos;
        if (pending && finished) {
            EXPECT_EQ(now, new_text + tail) << now.size() << " bytes";
            ++recovered;
        } else {
            // A write-back that scanned the late mail in gave it a status line.
            const std::string scanned_in = deliver_late ? message("late", "after the kill", "Status: U\n") : "";
            ASSERT_TRUE(now == old_text + tail || now == new_text + tail || now == new_text + scanned_in)
                << now.size() << " bytes";
            (now == old_text + tail ? old_seen : new_seen)++;
        }
        // The dot-lock of the killed ruvex names a process that is gone: the next start
        // or write-back has removed it (mutt would stop at it).
        EXPECT_FALSE(std::filesystem::exists(mbox + ".lock"));
        if (round % 10 == 0) {
            EXPECT_EQ(mutt_count(mbox), msgs(int(3428 + deliver_late + (now.starts_with(old_text) ? 572 : 0))));
        }
        EXPECT_TRUE(leftovers().empty());
    }
    std::printf("killed write-backs: %d of 40; old %d, new %d, recovered %d; one write-back %ld us\n", killed,
                old_seen, new_seen, recovered, long(full_us));
    RecordProperty("old", old_seen);
    RecordProperty("new", new_seen);
    RecordProperty("recovered", recovered);
    EXPECT_GT(recovered, 0);
}

// Delivery agents of every locking kind append while write-backs run: none of their
// mail is lost or doubled, as Python's mailbox module and mutt read the result.
TEST_F(WriteBackTest, DeliveriesDuringRepeatedWriteBacksAreNeitherLostNorDoubled) {
    enum Agent { DOT_AND_FCNTL, DOT_ONLY, FCNTL_OPEN_FIRST, PROCMAIL_LOCKFILE, PROCMAIL_FCNTL };
    struct Case {
        const char* name;
        Agent agent;
        int deliveries;
    } cases[] = {
        {"dot-lock and fcntl", DOT_AND_FCNTL, 600},
        {"dot-lock only", DOT_ONLY, 600},
        {"fcntl only, the mailbox opened before the lock is waited for", FCNTL_OPEN_FIRST, 600},
        {"procmail with its lockfile", PROCMAIL_LOCKFILE, 50},
        {"procmail without a lockfile (fcntl only)", PROCMAIL_FCNTL, 50},
    };
    const bool have_procmail = std::system("command -v procmail >/dev/null 2>&1") == 0;
    // On a tmpfs where one can be mounted: the syncs of a thousand write-backs cost
    // nothing there (on a disk the test takes minutes).
    SmallDisk disk(dir + "/fast", "64m");
    if (disk.mounted) {
        mbox = disk.path + "/mbox";
        test_context().settings.mailbox_path = mbox;
        test_context().settings.home_dir = disk.path;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!have_procmail && (c.agent == PROCMAIL_LOCKFILE || c.agent == PROCMAIL_FCNTL)) {
            ADD_FAILURE() << "procmail is not installed (tools/ensure-deps.sh installs it)";
            continue;
        }
        ASSERT_TRUE(allocate_index(test_mailbox().index, 3000));
        ::unlink(mbox.c_str());
        scan(message("start", "start"));
        const std::string rc = dir + "/procmailrc";
        ASSERT_EQ(::chdir(disk.mounted ? disk.path.c_str() : dir.c_str()), 0);   // the working copies
        // LOCKSLEEP: procmail waits a second, not eight, when it finds the lockfile taken.
        write_file(rc, std::string("LOGFILE=/dev/null\nSHELL=/bin/sh\nLOCKSLEEP=1\n:0") + (c.agent == PROCMAIL_LOCKFILE ? ":" : "") +
                           "\n" + mbox + "\n");
        const auto began = std::chrono::steady_clock::now();
        pid_t writer = fork_child();
        if (writer == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int i = 0; i < c.deliveries; ++i) {
                const std::string text = message("w" + std::to_string(i), "d" + std::to_string(i));
                switch (c.agent) {
                case DOT_AND_FCNTL: deliver(mbox, text); break;
                case DOT_ONLY: deliver(mbox, text, true, false); break;
                case FCNTL_OPEN_FIRST: deliver(mbox, text, false, true); break;
                case PROCMAIL_LOCKFILE:
                case PROCMAIL_FCNTL: {
                    std::FILE* p = ::popen(("procmail -m '" + rc + "'").c_str(), "w");
                    std::fwrite(text.data(), 1, text.size(), p);
                    if (::pclose(p) != 0) ::_exit(3);
                    break;
                }
                }
                ::usleep(200);
            }
            ::_exit(0);
        }
        int status = 0;
        int rounds = 0;
        while (::waitpid(writer, &status, WNOHANG) == 0) {
            if (scan_shown(test_context(), false) > 0) {
                idx().entries[0].status |= STATUS_READ;
                test_mailbox().flags.mailbox_changed = true;
                write_back_shown(test_context());
                ++rounds;
            }
            ::usleep(2000);   // room for the agent between write-backs, as a user leaves it
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_GT(rounds, 1);
        std::printf("%s%s: %d deliveries, %d write-backs, %lld ms\n", c.name, disk.mounted ? " (tmpfs)" : "", c.deliveries, rounds,
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
        std::string expected = "start\n";
        for (int i = 0; i < c.deliveries; ++i) expected += "d" + std::to_string(i) + "\n";
        EXPECT_EQ(python_subjects(mbox), expected);
        EXPECT_EQ(mutt_count(mbox), msgs(c.deliveries + 1));
        close_working_copy(test_mailbox().scan);
    }
    ASSERT_EQ(::chdir(dir.c_str()), 0);
}

}  // namespace
