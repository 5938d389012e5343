// The scans on small mailboxes under both transports: the working copy byte for byte,
// positions and sizes, added status lines, read status, separator runs, MMDF markers,
// the index limit, incremental scans, mail still being delivered, a working copy that
// cannot be written whole, the missing mailbox, and hostile input.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <thread>

#include "mailbox_support.h"
#include "platform/dos.h"
#include "ruvex/mailbox/header.h"
#include "support/fresh_context.h"

namespace {

class ScanTest : public MailboxTest {};

const char* const TWO_MESSAGES =
    "From alice Mon Jan  3 12:30:00 1994\n"
    "From: Alice <alice@a.example>\n"
    "Date: Mon, 03 Jan 1994 12:30:00 +0100\n"
    "Subject: First\n"
    "\n"
    "Hello.\n"
    "From bob Tue Jan  4 09:05:00 1994\n"
    "From: bob@b.example\n"
    "Subject:    \t  Second one\n"
    "Status: RO\n"
    "\n"
    "Body.\n";

TEST_F(ScanTest, TwoMessagesUnderBothTransports) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(t);
        use_transport(t);
        // The packet-radio mailbox has CR LF lines, the UUCP one LF lines.
        write_file(mbox, in_eol(TWO_MESSAGES));
        ASSERT_EQ(scan_shown(test_context(), false), 2);
        std::string m1 = in_eol(
            "From alice Mon Jan  3 12:30:00 1994\n"
            "From: Alice <alice@a.example>\n"
            "Date: Mon, 03 Jan 1994 12:30:00 +0100\n"
            "Subject: First\n"
            "Status: U\n"
            "\n"
            "Hello.\n");
        std::string m2 = in_eol(
            "From bob Tue Jan  4 09:05:00 1994\n"
            "From: bob@b.example\n"
            "Subject:    \t  Second one\n"
            "Status: RO\n"
            "\n"
            "Body.\n");
        EXPECT_EQ(copy_bytes(), m1 + m2);
        const MessageIndex& x = idx();
        EXPECT_EQ(x.entries[0].offset, 0);
        EXPECT_EQ(x.entries[0].size, int64_t(m1.size()));
        EXPECT_EQ(x.entries[1].offset, int64_t(m1.size()));
        EXPECT_EQ(x.entries[1].size, int64_t(m2.size()));
        EXPECT_EQ(x.entries[2].offset, int64_t(m1.size() + m2.size()) + 1);
        EXPECT_EQ(entry_from(test_mailbox().index.texts, x.entries[0]), "Alice <alice@a.example>");
        EXPECT_EQ(entry_subject(test_mailbox().index.texts, x.entries[0]), "First");
        EXPECT_EQ(entry_date(test_mailbox().index.texts, x.entries[0]), " 3 Jan 12:30");
        EXPECT_EQ(x.entries[0].header_flags, HAVE_FROM | HAVE_SUBJECT | HAVE_DATE);
        EXPECT_EQ(x.entries[0].status, 0);
        EXPECT_EQ(entry_subject(test_mailbox().index.texts, x.entries[1]), "Second one");
        EXPECT_EQ(x.entries[1].header_flags, HAVE_FROM | HAVE_SUBJECT);
        EXPECT_EQ(x.entries[1].status, STATUS_READ);
        EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(read_file(mbox).size()));
        EXPECT_FALSE(test_mailbox().flags.mailbox_changed);
        expect_consistent_index();
    }
}

// A message keeps its bytes, line ends too, whatever the transport's line end; only
// what the scan adds (a status line, a last line's missing end) has the transport's.
TEST_F(ScanTest, CrLfMailboxUnderUucpKeepsItsBytes) {
    use_transport(TRANSPORT_UUCP);
    write_file(mbox, "From a\r\nStatus: O\r\n\r\nline\r\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(copy_bytes(), "From a\r\nStatus: O\r\n\r\nline\r\n");
    EXPECT_EQ(idx().entries[0].size, 27);
}

TEST_F(ScanTest, LfMailboxUnderPacketRadioKeepsItsBytes) {
    use_transport(TRANSPORT_HAM);
    write_file(mbox, "From a\nSubject: x\n\nline");   // and no final line end
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(copy_bytes(), "From a\nSubject: x\nStatus: U\r\n\nline\r\n");
    expect_consistent_index();
}

TEST_F(ScanTest, StatusLetters) {
    struct Case {
        const char* status;
        bool read;
        bool added;
    } cases[] = {
        {"Status: R", true, false},   {"Status: RO", true, false}, {"Status: O", false, false},
        {"Status: U", false, false},  {"status: R", true, false},  {"Status:\tR", true, false},
        {"Status: r", false, false},  {"Status:R", false, true},   {"Status: ", false, false},
        {"X-Status: R", false, true}, {"Status:  R", true, false}, {"STATUS: \tR", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        write_file(mbox, std::string("From a\n") + c.status + "\n\nbody\n");
        ASSERT_EQ(scan_shown(test_context(), false), 1);
        EXPECT_EQ(idx().entries[0].status, c.read ? STATUS_READ : 0);
        std::string expected = std::string("From a\n") + c.status + "\n" + (c.added ? "Status: U\n" : "") + "\nbody\n";
        EXPECT_EQ(copy_bytes(), expected);
        // The letter's position, for the write-back: the status line's, or the added one's.
        std::string copy = copy_bytes();
        int64_t at = idx().entries[0].status_offset;
        if (std::string_view(c.status) == "Status: ") {
            EXPECT_EQ(at, -1);
        } else {
            ASSERT_GT(at, 0);
            EXPECT_EQ(copy[size_t(at)], c.added ? 'U' : std::string_view(c.status).substr(size_t(at) - 7)[0]);
            EXPECT_EQ(copy.rfind("\n", size_t(at)) + 1, copy.find(c.added ? "Status: U" : c.status));
        }
    }
}

TEST_F(ScanTest, SeparatorRuns) {
    struct Case {
        const char* mailbox;
        int count;
    } cases[] = {
        // Two separator lines in a row open one message.
        {"From relay1\nFrom relay2\nSubject: x\n\nb\n", 1},
        // So does one that follows a To: or Received: line with nothing captured between.
        {"From a\nTo: b\nFrom c\nSubject: x\n\nb\n", 1},
        {"From a\nReceived: by x\nFrom c\n\nb\n", 1},
        // A separator after a Subject: line in the same header starts a new message.
        {"From a\nSubject: x\nFrom c\nSubject: y\n\nb\n", 2},
        // A body line beginning with the separator starts a message; in another
        // letter case it does not (a delivery notice's "from [10.1.2.3]")...
        {"From a\n\nbody\nFrom here on\n\nmore\n", 2},
        {"From a\n\nbody\nfrom here on\n\nmore\n", 1},
        {"From a\n\nbody\nFROM x\n", 1},
        {"From a\n\nReporting-MTA: dns; x\nfrom [199.164.235.226] by relay\n", 1},
        // ...a quoted one or a From: line does not.
        {"From a\n\nbody\n>From here\nFrom: x\nFrom\n", 1},
        // Only separators: one message.
        {"From a\nFrom b\nFrom c\nFrom d\n", 1},
        {"From a\n\nFrom b\n\nFrom c\n\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mailbox);
        test_mailbox().scan.after_separator = false;
        write_file(mbox, c.mailbox);
        EXPECT_EQ(scan_shown(test_context(), false), c.count);
        expect_consistent_index();
    }
}

TEST_F(ScanTest, SubjectAndSenderCapture) {
    std::string long_from(300, 'f');
    std::string long_subject(50, 's');
    write_file(mbox, "From a\nFrom: " + long_from + "\nSubject: " + long_subject +
                         "\n\nb\nFrom b\nSubject:   \t \n\nb\nFrom c\nsubject: later\nSubject: latest\n"
                         "Subject:\nFROM: Upper <u@x>\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 3);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[0]), std::string(256, 'f'));
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[0]), std::string(34, 's'));
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[1]), "");
    EXPECT_EQ(idx().entries[1].header_flags, HAVE_SUBJECT);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[2]),
              "latest");   // "Subject:" alone is no subject line
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[2]), "Upper <u@x>");
}

TEST_F(ScanTest, FoldedSubjectIsUnfolded) {
    // The index (and the pager's title, which shows the index's text) has the
    // continuation lines of a Subject, the fold's blank kept, up to the subject's room;
    // the folded line of another header does not join it.
    write_file(mbox, "From a\nSubject: short\n !\nX-Other: x\n more\n\nb\n"
                     "From b\nSubject: a folded\n\tsubject line that runs on and on\n\nb\n"
                     "From c\nSubject:  \n  starts on the fold\n\nb\n"
                     "From d\nX-Other: x\nSubject: own\nTo: t\n not the subject\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 4);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[0]), "short !");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[1]),
              std::string("a folded\tsubject line that runs on and on").substr(0, 34));
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[2]), "starts on the fold");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[3]), "own");
    expect_consistent_index();
}

TEST_F(ScanTest, MimeLinePositions) {
    write_file(mbox,
               "From a\nMIME-Version: 1.0\nContent-Type: text/plain\n"
               "Content-Transfer-Encoding: 8bit\n\nb\nFrom b\n\nContent-Type: in body\n");
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    std::string copy = copy_bytes();
    const MessageEntry& e = idx().entries[0];
    EXPECT_EQ(e.header_flags, HAVE_MIME_VERSION | HAVE_CONTENT_TYPE | HAVE_ENCODING);
    EXPECT_EQ(copy.compare(size_t(e.content_type_offset), 13, "Content-Type:"), 0);
    EXPECT_EQ(copy.compare(size_t(e.encoding_offset), 26, "Content-Transfer-Encoding:"), 0);
    EXPECT_EQ(idx().entries[1].header_flags, 0);
}

TEST_F(ScanTest, DateWithoutShortFormLeavesNoDate) {
    write_file(mbox, "From a\nDate: 3 Jan 94 12:30\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(idx().entries[0].header_flags & HAVE_DATE, 0);
}

TEST_F(ScanTest, MmdfMarkers) {
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    // As MMDF mailboxes are written: a marker before and after every message.
    std::string marker = "\x01\x01\x01\x01\n";
    std::string box = marker + "From: one@x\nSubject: 1\n\nbody 1\n" + marker + marker +
                      "From: two@x\nSubject: 2\n\nbody 2\nFrom here\n" + marker;
    write_file(mbox, box);
    // Each marker not preceded by a marker starts an entry; the closing one of the last
    // message is no message of its own, nor part of the last one.
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[0]), "one@x");
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[1]), "two@x");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[1]), "2");
    EXPECT_TRUE(message_text(1).ends_with("body 2\nFrom here\n"));
    EXPECT_EQ(idx().entries[1].size, int64_t(message_text(1).size()));
    expect_consistent_index();
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    // A message appended later starts after that marker, with a marker of its own.
    write_file(mbox, marker + "From: three@x\nSubject: 3\n\nbody 3\n" + marker, true);
    ASSERT_EQ(scan_shown(test_context(), true), 3);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[2]), "three@x");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[2]), "3");
    EXPECT_TRUE(message_text(1).ends_with("body 2\nFrom here\n"));
    EXPECT_TRUE(message_text(2).starts_with(marker + marker + "From: three@x\n"));
    expect_consistent_index();
    // A full scan starts afresh after the closing marker of the last scan: the file's
    // first marker starts message 1 again.
    ASSERT_EQ(scan_shown(test_context(), false), 3);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[0]), "one@x");
    // Without the flag the markers are ordinary lines.
    use_transport(TRANSPORT_UUCP, "From ", false);
    EXPECT_EQ(scan_shown(test_context(), false), 1);
}

TEST_F(ScanTest, IndexFull) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 2));
    std::string m = "From x\nSubject: s\n\nbody\n";
    write_file(mbox, m + m + m + m);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    EXPECT_NE(platform::row_text(24).find(msg_format(texts(), MSG_INDEX_FULL, 3)), std::string::npos)
        << platform::row_text(24);
    // The index ends at the separator line that would have started message 3; from
    // there the working copy holds the rest of the mailbox as it stands.
    std::string one = "From x\nSubject: s\nStatus: U\n\nbody\n";
    EXPECT_EQ(copy_bytes(), one + one + m + m);
    EXPECT_EQ(unscanned_copied(test_mailbox().scan), int64_t(2 * m.size()));
    EXPECT_EQ(idx().entries[1].size, int64_t(one.size()));
    EXPECT_EQ(idx().entries[2].offset, int64_t(2 * one.size()));
    // What was left out is known by its place in the mailbox, and is no new mail.
    EXPECT_EQ(test_mailbox().scan.unscanned, int64_t(2 * m.size()));
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    // Mail appended to a full index stays in the mailbox with the rest.
    write_file(mbox, m, true);
    EXPECT_TRUE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    EXPECT_EQ(scan_shown(test_context(), true), 2);
    EXPECT_EQ(copy_bytes(), one + one + m + m);
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    // A full scan starts afresh.
    ASSERT_TRUE(allocate_index(test_mailbox().index, 10));
    EXPECT_EQ(scan_shown(test_context(), false), 5);
    EXPECT_EQ(test_mailbox().scan.unscanned, -1);
}

// The engine's scan draws nothing and ends nothing: what it came to is its result,
// with the errno behind a mailbox it could not open and the text the commands show.
TEST_F(ScanTest, OutcomeTellsWhatTheScanCameTo) {
    const std::string m = "From x\nSubject: s\n\nbody\n";
    struct Case {
        const char* name;
        std::function<std::string()> prepare;   // the mailbox path to scan
        ScanStatus status;
        int error;
        std::function<std::string(const std::string& path)> text;
    } cases[] = {
        {"done",
         [&] {
             write_file(mbox, m);
             return mbox;
         },
         ScanStatus::done, 0, [](const std::string&) { return std::string(); }},
        {"index full",
         [&] {
             write_file(mbox, m + m + m);
             EXPECT_TRUE(allocate_index(test_mailbox().index, 1));
             return mbox;
         },
         ScanStatus::index_full, 0, [](const std::string&) { return msg_format(texts(), MSG_INDEX_FULL, 2); }},
        {"missing", [&] { return dir + "/absent"; }, ScanStatus::missing, ENOENT,
         [](const std::string& path) { return msg_format(texts(), MSG_CREATE_MAILBOX, path.c_str()); }},
        {"missing directory",
         [&] {
             write_file(mbox, m);
             return mbox + "/inbox";
         },
         ScanStatus::missing, ENOTDIR,
         [](const std::string& path) { return msg_format(texts(), MSG_CREATE_MAILBOX, path.c_str()); }},
        {"fifo",
         [&] {
             std::string f = dir + "/fifo";
             ::mkfifo(f.c_str(), 0600);
             return f;
         },
         ScanStatus::not_regular, ENODEV,
         [](const std::string& path) { return msg_format(texts(), MSG_NOT_REGULAR_FILE, path.c_str()); }},
        {"directory", [&] { return dir; }, ScanStatus::unreadable, EISDIR,
         [](const std::string& path) {
             return msg_format(texts(), MSG_MAILBOX_UNREADABLE, path.c_str(), std::strerror(EISDIR));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(allocate_index(test_mailbox().index, 300));
        platform::screen_init(25, 80);
        test_context().settings.mailbox_path = c.prepare();
        const Outcome<ScanStatus> r = scan_mailbox(test_context().settings, texts(), test_mailbox(), false);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.text, c.text(test_context().settings.mailbox_path));
        EXPECT_EQ(r.ok(), c.status == ScanStatus::done);
        // Nothing on the screen, and no mailbox created.
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(platform::row_text(row).find_first_not_of(' '), std::string::npos) << row;
        if (c.status == ScanStatus::missing) {
            EXPECT_FALSE(platform::dos_file_exists(test_context().settings.mailbox_path));
        }
        close_working_copy(test_mailbox().scan);
    }
}

TEST_F(ScanTest, MaxletBelowOneStillHoldsOneMessage) {
    for (int maxlet : {0, -5}) {
        ASSERT_TRUE(allocate_index(test_mailbox().index, maxlet));
        EXPECT_EQ(idx().capacity, 2);
        write_file(mbox, "From a\n\nb\nFrom b\n\nc\n");
        EXPECT_EQ(scan_shown(test_context(), false), 1);
    }
}

TEST_F(ScanTest, ProgressAndTheHundredthMessage) {
    std::string box;
    for (int i = 0; i < 100; ++i) box += "From x\nSubject: s\n\nb\n";
    write_file(mbox, box);
    test_context().settings.mailbox_path = "mbox";   // short enough for one screen row
    ASSERT_EQ(scan_shown(test_context(), false), 100);
    std::string last = platform::row_text(25);
    EXPECT_EQ(last.rfind(msg_format(texts(), MSG_SCAN_PROGRESS, "mbox", 100) + msg_text(texts(), MSG_BIG_MAILBOX), 0),
              0u)
        << last;
}

TEST_F(ScanTest, TextBeforeTheFirstSeparator) {
    write_file(mbox, "Subject: stray\nStatus: R\n\nstray text\nFrom a\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(idx().entries[0].header_flags, 0);   // the separator starts it afresh
    EXPECT_EQ(idx().entries[0].status, 0);
    EXPECT_EQ(idx().entries[0].offset, int64_t(std::string("Subject: stray\nStatus: R\n\nstray text\n").size()));
    expect_consistent_index();
}

TEST_F(ScanTest, EmptyMailbox) {
    write_file(mbox, "");
    EXPECT_EQ(scan_shown(test_context(), false), 0);
    ASSERT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(copy_bytes(), "");
}

TEST_F(ScanTest, LongLinesAndLoneCarriageReturnsReachTheCopyUnchanged) {
    // Read through a buffer, mapped whole, and mapped in windows of a block.
    for (int64_t window : {int64_t(-1), int64_t(0), int64_t(1) << 20}) {
        for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
            SCOPED_TRACE(t);
            SCOPED_TRACE(window);
            test_mailbox().scan_tuning.window = window;
            use_transport(t);
            const size_t block = size_t(1) << 20;
            std::string head = "From a\nSubject: x\n\n";
            // A line whose CR before the LF is the last byte of a read block.
            std::string l1(block - head.size() - 1, 'a');
            l1[100] = '\r';
            // A line of several blocks (held only in part) with CRs at block edges.
            std::string l2(3 * block + 17, 'b');
            l2[block - 1] = '\r';
            l2[2 * block] = '\r';
            std::string box = head + l1 + "\r\n" + l2 + "\r\n" + "mid\rline\n" + "two\r\r\n" + "From: " + l2 + "\n";
            write_file(mbox, box);
            ASSERT_EQ(scan_shown(test_context(), false), 1);
            std::string expected = "From a\nSubject: x\nStatus: U" + eol() + "\n" + l1 + "\r\n" + l2 + "\r\n" +
                                   "mid\rline\n" + "two\r\r\n" + "From: " + l2 + "\n";
            std::string copy = copy_bytes();
            EXPECT_EQ(copy.size(), expected.size());
            EXPECT_TRUE(copy == expected);
            expect_consistent_index();
        }
    }
}

TEST_F(ScanTest, LongHeaderLinesAreOneLine) {
    // A long Subject: line is captured; a separator-like tail is no new message.
    std::string subject = "Subject: " + std::string(5000, 'x');
    std::string tail(2 << 20, 'y');
    write_file(mbox, "From a\n" + subject + "\n" + "X-Long: " + tail + "From b\n\nbody\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[0]), std::string(34, 'x'));
    // A marker line longer than a block is one marker.
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    std::string marker(3 << 20, '\x01');
    write_file(mbox, marker + "\nFrom: m@x\n\nbody\n" + marker + "\r\n");
    EXPECT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[0]), "m@x");
    std::string not_marker = marker + "x";
    write_file(mbox, not_marker + "\nFrom: m@x\n\nbody\n");
    EXPECT_EQ(scan_shown(test_context(), false), 0);
}

TEST_F(ScanTest, IncrementalScanOfAppendedMail) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(t);
        use_transport(t);
        write_file(mbox, in_eol(TWO_MESSAGES));
        ASSERT_EQ(scan_shown(test_context(), false), 2);
        MessageEntry first = idx().entries[0], second = idx().entries[1];
        std::string before = copy_bytes();
        EXPECT_FALSE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
        write_file(mbox, in_eol("From carol\nFrom: carol@c\nSubject: Third\n\nNew.\n"), true);
        EXPECT_TRUE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
        test_mailbox().flags.mailbox_changed = true;
        EXPECT_EQ(scan_shown(test_context(), true), 3);
        EXPECT_EQ(idx().count, 3);
        EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
        EXPECT_EQ(idx().entries[0].offset, first.offset);
        EXPECT_EQ(idx().entries[1].offset, second.offset);
        EXPECT_EQ(idx().entries[1].size, second.size);
        EXPECT_EQ(idx().entries[2].number, 3);
        EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[2]), "Third");
        EXPECT_EQ(copy_bytes(), before + in_eol("From carol\nFrom: carol@c\nSubject: Third\nStatus: U\n\nNew.\n"));
        expect_consistent_index();
        EXPECT_FALSE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
        // Nothing appended: nothing changes.
        EXPECT_EQ(scan_shown(test_context(), true), 3);
        EXPECT_EQ(copy_bytes().size(), before.size() + in_eol("From carol\nFrom: carol@c\nSubject: Third\nStatus: U\n\nNew.\n").size());
        close_working_copy(test_mailbox().scan);
    }
}

TEST_F(ScanTest, IncrementalScanWithoutWorkingCopyRunsAFullScan) {
    write_file(mbox, TWO_MESSAGES);
    test_mailbox().scan.scanned_length = 5;        // stale
    test_mailbox().flags.mailbox_changed = true;   // set by the main loop for the new mail
    EXPECT_EQ(scan_shown(test_context(), true), 2);
    // The full scan in its place keeps the flag, so marks made next are written back.
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
    ASSERT_NE(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(idx().entries[0].offset, 0);
}

TEST_F(ScanTest, AppendedMailReadDuringTheScanIsNotReadAgain) {
    write_file(mbox, TWO_MESSAGES);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    // The scan read to the end it found; pretend the length query came first and
    // mail arrived before the reading: the next incremental scan adds nothing twice.
    EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(std::string(TWO_MESSAGES).size()));
    EXPECT_EQ(scan_shown(test_context(), true), 2);
}

TEST_F(ScanTest, MailboxThatBecameShorter) {
    write_file(mbox, TWO_MESSAGES);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    write_file(mbox, "From z\n\n");
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    EXPECT_EQ(scan_shown(test_context(), true), 2);
    EXPECT_EQ(test_mailbox().scan.scanned_length, 8);
    write_file(mbox, "From y\n\n", true);
    EXPECT_EQ(scan_shown(test_context(), true), 3);
    EXPECT_EQ(message_text(2).rfind("From y\n", 0), 0u);
}

TEST_F(ScanTest, MissingMailboxCreatedOnYes) {
    const std::string& yes = msg_text(texts(), MSG_YES);
    ASSERT_FALSE(yes.empty());
    platform::key_script_push(platform::event_for_code(std::tolower(static_cast<unsigned char>(yes[0]))));
    test_context().console.screen_valid = true;
    EXPECT_EQ(scan_shown(test_context(), false), 0);
    EXPECT_TRUE(platform::dos_file_exists(mbox));
    EXPECT_EQ(platform::dos_file_length(mbox), 0);
    EXPECT_FALSE(test_context().console.screen_valid);
    EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
    // New mail in it: the incremental scan has no working copy and scans fully.
    write_file(mbox, TWO_MESSAGES);
    EXPECT_TRUE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    EXPECT_EQ(scan_shown(test_context(), true), 2);
}

// ---- mail that is still being delivered ----

// What a delivery agent holds while it writes: the fcntl lock (taken here on an open
// file description of its own, which the scan's record lock meets as it would
// another process's), or the dot-lock, fresh or left behind long ago.
enum LockKind { NO_LOCK, FCNTL_LOCK, DOT_LOCK, STALE_DOT_LOCK };

struct HeldLock {
    int fd = -1;
    std::string dot;
    HeldLock(const std::string& mbox, LockKind kind) {
        if (kind == FCNTL_LOCK) {
            fd = ::open(mbox.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) ADD_FAILURE() << "no lock";
        } else if (kind != NO_LOCK) {
            dot = mbox + ".lock";
            write_file(dot, "");
            if (kind == STALE_DOT_LOCK) {
                struct timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
                ::utimensat(AT_FDCWD, dot.c_str(), old, 0);
            }
        }
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!dot.empty()) ::unlink(dot.c_str());
        dot.clear();
    }
};

struct IndexFacts {
    int number;
    uint16_t status, flags;
    int64_t offset, size, content_type;
    std::string from, subject;
    bool operator==(const IndexFacts&) const = default;
};

std::vector<IndexFacts> index_facts() {
    std::vector<IndexFacts> out;
    const MessageIndex& x = test_mailbox().index;
    for (int i = 0; i <= x.count && x.count > 0; ++i) {
        const MessageEntry& e = x.entries[i];
        if (i == x.count) {
            out.push_back({0, 0, 0, e.offset, 0, 0, "", ""});   // the end mark
            break;
        }
        out.push_back({e.number, e.status, e.header_flags, e.offset, e.size,
                       (e.header_flags & HAVE_CONTENT_TYPE) ? e.content_type_offset : -1,
                       std::string(entry_from(test_mailbox().index.texts, e)),
                       std::string(entry_subject(test_mailbox().index.texts, e))});
    }
    return out;
}

// A mailbox scanned while a delivery has written only its first k bytes, then scanned
// again for the rest once the delivery is done, gives the working copy and index of
// one scan of the whole, for every k: a line cut short is left for the next scan, and
// that scan goes on in the header or body where the first one stopped.
TEST_F(ScanTest, MailScannedWhileBeingDeliveredReadsAsWhole) {
    const std::string box =
        "From a Mon Jan  3 12:30:00 1994\nFrom: a@x\nStatus: RO\nSubject: one\n\nhi\n\n>From here\n"
        "From b\nSubject: two\nContent-Type: text/plain\n\nbody\nx\nFrom c\nFrom d\n\n";
    struct Case {
        const char* name;
        Transport transport;
        bool crlf_mailbox;
        LockKind lock;
    } cases[] = {
        {"UUCP, fcntl lock", TRANSPORT_UUCP, false, FCNTL_LOCK},
        {"UUCP, CR LF mailbox, dot-lock", TRANSPORT_UUCP, true, DOT_LOCK},
        {"packet radio, CR LF mailbox, fcntl lock", TRANSPORT_HAM, true, FCNTL_LOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_transport(c.transport);
        std::string text;
        for (char ch : box) text += (ch == '\n' && c.crlf_mailbox) ? std::string("\r\n") : std::string(1, ch);
        write_file(mbox, text);
        test_mailbox().scan.after_separator = false;
        ASSERT_EQ(scan_shown(test_context(), false), 3);
        const std::string whole_copy = copy_bytes();
        const std::vector<IndexFacts> whole_index = index_facts();
        for (size_t k = 1; k < text.size(); ++k) {
            SCOPED_TRACE(k);
            write_file(mbox, text.substr(0, k));
            test_mailbox().scan.after_separator = false;
            {
                HeldLock delivery(mbox, c.lock);
                scan_shown(test_context(), false);
            }
            // Reading stopped at the start of the line cut short.
            EXPECT_EQ(test_mailbox().scan.scanned_length,
                      int64_t(text.rfind('\n', k - 1) == std::string::npos ? 0 : text.rfind('\n', k - 1) + 1));
            EXPECT_EQ(whole_copy.compare(0, copy_bytes().size(), copy_bytes()), 0);
            expect_consistent_index();
            write_file(mbox, text.substr(k), true);
            EXPECT_TRUE(new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(),
                                       test_context().console));
            scan_shown(test_context(), true);
            EXPECT_FALSE(new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(),
                                        test_context().console));
            ASSERT_EQ(copy_bytes(), whole_copy);
            ASSERT_TRUE(index_facts() == whole_index);
        }
    }
}

// A last line without a line end is the end of the mailbox only while no delivery
// holds a lock; a stale dot-lock does not count. Once taken, the mailbox is no new mail.
TEST_F(ScanTest, LastLineWithoutLineEndWhileLocked) {
    const std::string head = "From a\nSubject: s\n\nfirst\n";
    struct Case {
        const char* name;
        LockKind lock;
        bool taken;
    } cases[] = {
        {"no lock", NO_LOCK, true},
        {"fcntl lock", FCNTL_LOCK, false},
        {"dot-lock", DOT_LOCK, false},
        {"stale dot-lock", STALE_DOT_LOCK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(mbox, head + "last");
        HeldLock delivery(mbox, c.lock);
        ASSERT_EQ(scan_shown(test_context(), false), 1);
        std::string copy = "From a\nSubject: s\nStatus: U\n\nfirst\n";
        EXPECT_EQ(copy_bytes(), c.taken ? copy + "last\n" : copy);
        EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(head.size() + (c.taken ? 4 : 0)));
        expect_consistent_index();
        EXPECT_EQ(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console),
            !c.taken);
        // The delivery ends without adding a line end: the line is the mailbox's last.
        delivery.release();
        scan_shown(test_context(), true);
        EXPECT_EQ(copy_bytes(), copy + "last\n");
        EXPECT_FALSE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
        expect_consistent_index();
    }
}

// A line too long to hold that is cut short goes out to the working copy in part
// while it is read; that part is taken back.
TEST_F(ScanTest, LongLineStillBeingDelivered) {
    const std::string line(3 << 20, 'x');
    write_file(mbox, "From a\n\n" + line);
    {
        HeldLock delivery(mbox, FCNTL_LOCK);
        ASSERT_EQ(scan_shown(test_context(), false), 1);
    }
    EXPECT_EQ(copy_bytes(), "From a\nStatus: U\n\n");
    EXPECT_FALSE(test_mailbox().scan.working_copy->write_error);
    expect_consistent_index();
    write_file(mbox, "yz\n", true);
    scan_shown(test_context(), true);
    EXPECT_TRUE(copy_bytes() == "From a\nStatus: U\n\n" + line + "yz\n");
    expect_consistent_index();
}

// ---- a working copy that cannot be written whole ----

std::string small_message(int n) {
    return "From m" + std::to_string(n) + "\nFrom: m" + std::to_string(n) + "@x\nSubject: s" + std::to_string(n) +
           "\n\nbody " + std::to_string(n) + "\n";
}

// The scan tells the user, and its index ends with the last message the working copy
// holds whole; the rest stays unread in the mailbox (it is new mail) and a later scan,
// once writing works again, gives what one good scan would have given.
TEST_F(ScanTest, WorkingCopyThatCannotBeWrittenWhole) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 20000));
    std::string many;   // several write blocks of small messages
    for (int i = 0; i < 15000; ++i) many += small_message(i);
    struct Case {
        const char* name;
        std::string mailbox;
        int64_t limit;   // the working copy's length at which writes fail
        int kept;        // messages indexed (-1: those that fit)
    } cases[] = {
        {"nothing can be written", small_message(1) + small_message(2), 0, 0},
        {"inside the second message", small_message(1) + small_message(2) + small_message(3), 60, 1},
        {"at the end of the second message", small_message(1) + small_message(2) + small_message(3), 98, 2},
        {"inside a block after some written whole", many, 600000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(mbox, c.mailbox);
        test_mailbox().scan.after_separator = false;
        const int total = scan_shown(test_context(), false);
        const std::string whole_copy = copy_bytes();
        const std::vector<IndexFacts> whole_index = index_facts();
        ASSERT_GT(int64_t(whole_copy.size()), c.limit);

        platform::screen_init(25, 80);
        test_mailbox().scan.after_separator = false;
        {
            FileSizeLimit full(c.limit);
            scan_shown(test_context(), false);
        }
        EXPECT_NE(platform::row_text(24).find(msg_text(texts(), MSG_WORK_FILE_ERROR)), std::string::npos)
            << platform::row_text(24);
        EXPECT_FALSE(test_mailbox().scan.working_copy->write_error);
        const int kept = idx().count;
        EXPECT_LT(kept, total);
        if (c.kept >= 0) {
            EXPECT_EQ(kept, c.kept);
        }
        // Only messages written whole, and the working copy ends with the last of them.
        std::string copy = copy_bytes();
        int64_t kept_end = kept < total ? whole_index[size_t(kept)].offset : int64_t(whole_copy.size());
        EXPECT_EQ(int64_t(copy.size()), kept_end);
        EXPECT_LE(kept_end, c.limit);
        EXPECT_EQ(whole_copy.compare(0, copy.size(), copy), 0);
        expect_consistent_index();
        EXPECT_EQ(idx().texts.used, texts_held()) << "the texts of the messages left out are let go";
        // Reading stopped at the separator line of the first message left out.
        size_t at = 0;
        for (int i = 0; i < kept; ++i) at = c.mailbox.find("\nFrom m", at) + 1;
        EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(kept == 0 ? 0 : at));
        EXPECT_TRUE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));

        scan_shown(test_context(), true);
        EXPECT_EQ(idx().count, total);
        EXPECT_TRUE(copy_bytes() == whole_copy);
        EXPECT_TRUE(index_facts() == whole_index);
        EXPECT_FALSE(
            new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    }
}

// An incremental scan that goes on in a message's header and cannot write anything
// leaves that message as the earlier scan had it: no captured line points past the
// working copy.
TEST_F(ScanTest, IncrementalScanThatCannotWriteKeepsTheIndex) {
    const std::string first = small_message(1) + "From m2\nFrom: m2@x\n";
    const std::string rest = "Subject: s2\nContent-Type: text/plain\nStatus: RO\n\nbody 2\n" + small_message(3);
    write_file(mbox, first + rest);
    const int total = scan_shown(test_context(), false);
    const std::string whole_copy = copy_bytes();
    const std::vector<IndexFacts> whole_index = index_facts();

    write_file(mbox, first);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    const std::string before_copy = copy_bytes();
    const std::vector<IndexFacts> before_index = index_facts();
    write_file(mbox, rest, true);
    {
        FileSizeLimit full(int64_t(before_copy.size()));
        EXPECT_EQ(scan_shown(test_context(), true), 2);
    }
    EXPECT_NE(platform::row_text(24).find(msg_text(texts(), MSG_WORK_FILE_ERROR)), std::string::npos)
        << platform::row_text(24);
    EXPECT_EQ(copy_bytes(), before_copy);
    EXPECT_TRUE(index_facts() == before_index);
    EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(first.size()));

    scan_shown(test_context(), true);
    EXPECT_EQ(idx().count, total);
    EXPECT_EQ(copy_bytes(), whole_copy);
    EXPECT_TRUE(index_facts() == whole_index);
}

// The write-back after such a scan keeps the messages the scan left unread: they are
// taken over from the mailbox as they stand.
TEST_F(ScanTest, WriteBackAfterAScanThatCouldNotWriteLosesNothing) {
    const std::string big = "From a\nSubject: big\n\n" + std::string(1000, 'b') + "\n";
    const std::string small = small_message(2);
    write_file(mbox, big + small);
    FileSizeLimit full(1050);   // the working copy holds the first message only
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    ASSERT_FALSE(test_mailbox().scan.working_copy->write_error);
    idx().entries[0].status |= STATUS_READ;
    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    write_back_shown(test_context());
    EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
    EXPECT_EQ(read_file(mbox), small);
}

// Bytes this process has written so far (its threads too); -1 when unknown.
int64_t bytes_written() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char line[128];
    int64_t n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "wchar: %" SCNd64, &n) == 1) break;
    std::fclose(f);
    return n;
}

// A mailbox cut short by another program while the scan has it mapped: the scan ends
// without a fault, at the file's new end or at the last message it could copy whole;
// the index and the working copy agree with each other and with a scan of the whole,
// and no working-copy fault is reported.
TEST_F(ScanTest, MailboxCutShortWhileMappedEndsCleanly) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 40000));
    std::string box;
    for (int i = 0; box.size() < (size_t(48) << 20); ++i)
        box += "From m" + std::to_string(i) + "\nSubject: s\n\n" + std::string(2000, 'b') + "\n";
    write_file(mbox, box);
    const int total = scan_shown(test_context(), false);
    const std::string whole_copy = copy_bytes();

    const off_t cut = off_t(8) << 20;   // a page edge inside the first window
    std::atomic<bool> cut_done{false};
    const int64_t before = bytes_written();
    std::thread cutter([&] {
        // Once the working copy has its first megabyte, the scan is early in the window.
        for (int i = 0; i < 20000 && before >= 0 && bytes_written() < before + (int64_t(1) << 20); ++i)
            ::usleep(50);
        if (before < 0) ::usleep(10000);
        EXPECT_EQ(::truncate(mbox.c_str(), cut), 0);
        cut_done = true;
    });
    test_mailbox().scan.after_separator = false;
    const int kept = scan_shown(test_context(), false);
    cutter.join();
    ASSERT_TRUE(cut_done);
    EXPECT_GT(kept, 0);
    // Only messages that lie wholly before the cut.
    int before_cut = 0;
    for (size_t at = box.find("From m"); at != std::string::npos && box.find("\nFrom m", at) < size_t(cut);
         at = box.find("\nFrom m", at) + 1)
        ++before_cut;
    EXPECT_LE(kept, before_cut);
    EXPECT_LT(kept, total);
    EXPECT_EQ(platform::row_text(24).find(msg_text(texts(), MSG_WORK_FILE_ERROR)), std::string::npos)
        << platform::row_text(24);
    EXPECT_FALSE(test_mailbox().scan.working_copy->write_error);
    const std::string copy = copy_bytes();
    EXPECT_EQ(whole_copy.compare(0, copy.size(), copy), 0);
    EXPECT_LE(test_mailbox().scan.scanned_length, int64_t(cut));
    expect_consistent_index();
}

using ScanDeathTest = ScanTest;

TEST_F(ScanDeathTest, MissingMailboxEndsOnAnyOtherKey) {
    GTEST_FLAG_SET(death_test_style, "fast");   // forked: the fixture cleans up once, here
    EXPECT_EXIT(
        {
            platform::key_script_push(platform::event_for_code('#'));
            scan_shown(test_context(), false);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_FALSE(platform::dos_file_exists(mbox));
}

TEST_F(ScanDeathTest, MailboxThatCannotBeCreatedEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");   // forked: the fixture cleans up once, here
    test_context().settings.mailbox_path = dir + "/no/such/dir/mbox";
    const std::string& yes = msg_text(texts(), MSG_YES);
    EXPECT_EXIT(
        {
            platform::key_script_push(platform::event_for_code(static_cast<unsigned char>(yes[0])));
            scan_shown(test_context(), false);
        },
        testing::ExitedWithCode(1), "");
}

// Hostile mailboxes: no crash, no hang, positions that hold together.
TEST_F(ScanTest, BadInput) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 100000));
    std::mt19937 rng(12345);
    std::vector<std::string> boxes;
    for (int i = 0; i < 8; ++i) {
        std::string r(size_t(20000 + i * 7919), '\0');
        for (char& c : r) c = char(rng() % 256);
        boxes.push_back(r);
    }
    // Random lines made of the characters that matter.
    {
        const char* pieces[] = {"From ", "from x", "\n", "\r", "\r\n", "Subject: ", "Status: R", "\x01\x01\x01",
                                "Date: Mon, 03 Jan 1994 12:30:00", "Content-Type: a", "x", "  ", "\0"};
        std::string r;
        for (int i = 0; i < 20000; ++i) r += pieces[rng() % 13];
        boxes.push_back(r);
    }
    boxes.push_back(std::string("From a\n\0\0\0\n\0Subject: \0x\n\n\0body", 31));
    boxes.push_back("From a\nSubject: no line end");
    boxes.push_back("From a\nSubject: only headers\nFrom b\nSubject: more\nFrom c\nTo: x");
    boxes.push_back("From a\nFrom b\nFrom c\n");
    boxes.push_back("\n\n\n\r\r\r");
    boxes.push_back(std::string(10 << 20, 'L'));                          // a 10 MB line
    boxes.push_back("From a\n\n" + std::string(10 << 20, '\r') + "\n");   // of CRs
    for (bool mmdf : {false, true}) {
        use_transport(mmdf ? TRANSPORT_HAM : TRANSPORT_UUCP, mmdf ? "mmdf" : "From ", mmdf);
        for (const std::string& box : boxes) {
            write_file(mbox, box);
            test_mailbox().scan.after_separator = false;
            int n = scan_shown(test_context(), false);
            EXPECT_EQ(n, idx().count);
            expect_consistent_index();
            write_file(mbox, box.substr(0, box.size() / 3), true);
            scan_shown(test_context(), true);
            expect_consistent_index();
        }
    }
}

}  // namespace
