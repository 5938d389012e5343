// copy_message on fixtures: the three modes, the quote prefix for replies, the
// forward with text 9 and its quoted header, the weeded copy, MMDF markers, a body
// copy of a message whose header never ends, the read mark, and a write error.
#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

const std::string MSG1 =
    "From a Mon Jan  3 12:30:00 1994\n"
    "Received: from x\n"
    "\tby y\n"
    "From: a@example.org\n"
    "Subject: one\n"
    "\n"
    "Body line.\n"
    "\n"
    "Second paragraph.\n";
// Differs from MSG1 only by the status line, which stands last in the header, before the blank
// line.
const std::string MSG1_COPY =   // as the working copy holds it
    "From a Mon Jan  3 12:30:00 1994\n"
    "Received: from x\n"
    "\tby y\n"
    "From: a@example.org\n"
    "Subject: one\n"
    "Status: U\n"
    "\n"
    "Body line.\n"
    "\n"
    "Second paragraph.\n";
// Follows MSG1 in the mailbox, so a copy of the first message that ran past its end would show.
const std::string MSG2 = "From b Tue Jan  4 09:05:00 1994\nSubject: two\n\nx\n";

// Every test starts with both quote flags off and one weeded header name. The flags live in the
// shared mailbox, so they are cleared again at the end, even when a test stops early.
class CopyTest : public MailboxTest {
protected:
    std::string out_path;
    void SetUp() override {
        MailboxTest::SetUp();
        out_path = dir + "/folder";
        test_mailbox().flags.forward_quote = test_mailbox().flags.reply_quote = false;
        test_context().settings.weedout = {"Received:"};
    }
    void TearDown() override {
        test_mailbox().flags.forward_quote = test_mailbox().flags.reply_quote = false;
        MailboxTest::TearDown();
    }
    // Messages count from 0. Opening with "w" empties the folder, so each call returns its own
    // output only, and the file is closed before it is read so that everything written has
    // arrived.
    std::string copy(int n, CopyMode mode) {
        platform::DosFile f = platform::dos_open(out_path, "w", test_context().settings.line_mode());
        EXPECT_TRUE(copy_message(test_context().settings, texts(), test_mailbox(), n, f, mode).ok());
        platform::dos_close(f);
        return read_file(out_path);
    }
};

TEST_F(CopyTest, Modes) {
    write_file(mbox, MSG1 + MSG2);
    // The scan builds the index and the working copy that copy_message reads, so it has to come
    // before any copy.
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    struct Case {
        CopyMode mode;
        bool reply, forward;
        std::string expected;
    } cases[] = {
        {COPY_WHOLE, false, false, MSG1_COPY},
        {COPY_BODY, false, false, "Body line.\n\nSecond paragraph.\n"},
        {COPY_WEEDED, false, false,
         "From a Mon Jan  3 12:30:00 1994\nFrom: a@example.org\nSubject: one\nStatus: U\n\nBody line.\n\nSecond "
         "paragraph.\n"},
        {COPY_BODY, true, false, "> Body line.\n> \n> Second paragraph.\n"},
        {COPY_WHOLE, false, true,
         msg_text(texts(), MSG_FORWARD_SEPARATOR) +
             "> From a Mon Jan  3 12:30:00 1994\n> Received: from x\n> \tby y\n> From: a@example.org\n"
             "> Subject: one\n\nBody line.\n\nSecond paragraph.\n"},   // no status line
    };
    test_context().settings.quote = "> ";
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + c.reply + 2 * c.forward);
        // Both flags are set anew for each case, since a copy clears forward_quote itself.
        test_mailbox().flags.reply_quote = c.reply;
        test_mailbox().flags.forward_quote = c.forward;
        EXPECT_EQ(copy(0, c.mode), c.expected);
        EXPECT_FALSE(test_mailbox().flags.forward_quote);   // cleared at the end of the copied header
    }
}

TEST_F(CopyTest, PacketRadioCopyHasCrLf) {
    use_transport(TRANSPORT_HAM);
    write_file(mbox, in_eol(MSG1));
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_EQ(copy(0, COPY_BODY), "Body line.\r\n\r\nSecond paragraph.\r\n");
}

TEST_F(CopyTest, BodyOfAMessageWithoutHeaderEndIsNothing) {
    write_file(mbox, "From a\nSubject: no end\nX-More: 1\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    // With no blank line the header reaches to the end of the message, so the body is empty. The
    // copy still reports success, which the helper checks.
    EXPECT_EQ(copy(0, COPY_BODY), "");
}

// The markers belong to the mailbox: no copy holds them (a save puts markers of its
// own around each message).
TEST_F(CopyTest, MmdfMarkersAreLeftOut) {
    use_transport(TRANSPORT_UUCP, "mmdf", true);
    write_file(mbox, "\x01\x01\x01\x01\nFrom: a\nSubject: s\n\nbody\n\x01\x01\x01\x01\n\x01\x01\x01\x01\nFrom: b\n\nx\n");
    ASSERT_GE(scan_shown(test_context(), false), 2);
    for (CopyMode mode : {COPY_WHOLE, COPY_WEEDED}) {
        EXPECT_EQ(copy(0, mode), "From: a\nSubject: s\nStatus: U\n\nbody\n");
        EXPECT_EQ(copy(1, mode), "From: b\nStatus: U\n\nx\n");
    }
}

TEST_F(CopyTest, CopyMarksReadAndLongLinesStayWhole) {
    std::string long_line(5000, 'L');
    write_file(mbox, "From a\nSubject: s\n\n" + long_line + "\nend\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    // The quote setting is not changed here, so its default ">" applies. One prefix before 5000
    // letters proves that the line is not handled in pieces, each with a quote of its own.
    test_mailbox().flags.reply_quote = true;
    EXPECT_EQ(copy(0, COPY_BODY), ">" + long_line + "\n>end\n");
    EXPECT_TRUE(idx().entries[0].status & STATUS_READ);
    EXPECT_TRUE(test_mailbox().flags.mailbox_changed);
}

// A failed write is the copy's result: the file is closed, the working copy too; the
// commands end the program with the text.
TEST_F(CopyTest, WriteErrorEndsTheProgram) {
    write_file(mbox, MSG1);
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    {
        // On Linux /dev/full can be opened like any file, but writing to it fails for lack of
        // space, so the error comes from the write and not from the open.
        platform::DosFile f = platform::dos_open("/dev/full", "w", platform::LineMode::binary);
        const Outcome<CopyStatus> r = copy_message(test_context().settings, texts(), test_mailbox(), 0, f, COPY_WHOLE);
        EXPECT_EQ(r.status, CopyStatus::write_failed);
        EXPECT_EQ(r.text, msg_text(texts(), MSG_COPY_WRITE_ERROR));
        EXPECT_FALSE(f);
        EXPECT_EQ(test_mailbox().scan.working_copy, nullptr);
    }
    // Scanned again because the failed copy closed the working copy; without it the next copy
    // would stop with no_messages before it wrote anything.
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    // The statement runs in a child process, so ending the program does not end the test run. Only
    // the exit code 1 is checked; the empty pattern accepts whatever the error stream holds.
    EXPECT_EXIT(
        {
            platform::DosFile f = platform::dos_open("/dev/full", "w", platform::LineMode::binary);
            show_copy_outcome(test_context().settings,
                              copy_message(test_context().settings, texts(), test_mailbox(), 0, f, COPY_WHOLE));
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(CopyTest, NoWorkingCopy) {
    write_file(mbox, MSG1);
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    // Takes away the working copy while the index still lists the message, so copy_message has to
    // notice that it has no source.
    close_working_copy(test_mailbox().scan);
    platform::DosFile f = platform::dos_open(out_path, "w", platform::LineMode::binary);
    const Outcome<CopyStatus> r = copy_message(test_context().settings, texts(), test_mailbox(), 0, f, COPY_WHOLE);
    // The output file is still open after this result and is closed by the caller, unlike after a
    // write error, where copy_message closes it.
    platform::dos_close(f);
    EXPECT_EQ(r.status, CopyStatus::no_messages);
    EXPECT_EQ(r.text, msg_text(texts(), MSG_NO_MESSAGES));
    EXPECT_EQ(read_file(out_path), "");
}

}  // namespace
