// Printing: the tagged messages or the current one, through a stand-in spooler or,
// directly, to a stand-in parallel port whose status the test sets; every byte exactly
// once, the status texts in their order, Escape and the print file, dosify's CR LF.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/printer.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/mailbox/mailbox_support.h"
#include "support/fresh_context.h"

namespace {

// Runs the print command, run_command with 24, on a three-message mailbox and compares the bytes
// that leave with message_text. The fixture's port and the tests share received, statuses and
// refusals: the length of received is the position of the next byte, so trouble is scheduled by
// byte position. Statuses, refusals and scripted keys must be set before the command runs, since
// it asks its questions while it prints. Afterwards the tests look at the received bytes, the
// tags, the messages shown and the queue directory.
std::string message(const std::string& from, const std::string& subject) {
    return "From " + from + " Mon Mar  3 12:00:00 2025\nFrom: " + from + "\nSubject: " + subject +
           "\nStatus: RO\n\nBody of " + subject + ".\n\n";
}

class PrintTest : public MailboxTest {
protected:
    std::string queue;
    std::string received;                 // bytes the stand-in port took
    std::vector<uint8_t> statuses;        // status before byte n (index); ready beyond
    std::vector<int> refusals;            // bytes (by position) the port refuses once
    int status_calls = 0;

    // The base setup runs first because the queue directory and the mailbox file use its dir and
    // mbox.
    void SetUp() override {
        MailboxTest::SetUp();
        queue = dir + "/queue";
        std::filesystem::create_directory(queue);
        test_context().settings.queuedir = queue;
        test_context().settings.printer = 1;
        write_file(mbox, message("a@x", "one") + message("b@x", "two") + message("c@x", "three"));
        test_mailbox().index.count = scan_shown(test_context(), false);
        // A wrong count here ends SetUp, and googletest then skips the test body, so no test
        // indexes entries that were not found.
        ASSERT_EQ(test_mailbox().index.count, 3);
        use_port();
    }
    // The port's functions hold this fixture's address, so the device is reset before the fixture
    // goes away.
    void TearDown() override {
        platform::reset_printer_device();
        MailboxTest::TearDown();
    }
    void use_port() {
        platform::PrinterDevice port;
        port.spooler_running = [] { return false; };
        // Looks up the status for the next byte by the number already received. With statuses
        // {0x90, 0x90, 0x20}, 0x20 is reported once two bytes are in; the entry then becomes 0x90,
        // so asking again for the same byte finds the printer ready.
        port.status = [this](int p) -> uint8_t {
            EXPECT_EQ(p, 1);
            ++status_calls;
            size_t at = received.size();
            if (at < statuses.size()) {
                uint8_t st = statuses[at];
                statuses[at] = 0x90;   // fixed once reported
                return st;
            }
            return 0x90;
        };
        // A refused byte is not added to received, so the position stays and the next attempt
        // meets the same place. Setting the entry to -1, which no length equals, lets that attempt
        // through; a position listed twice is refused twice.
        port.send = [this](int, uint8_t byte) {
            for (int& r : refusals)
                if (r == int(received.size())) {
                    r = -1;
                    return false;
                }
            received += char(byte);
            return true;
        };
        platform::set_printer_device(std::move(port));
    }
    // The last key is a marker: a test that reads it back with read_key proves that the command
    // used up exactly the keys before it.
    static void keys_then(std::initializer_list<int> codes, int last) {
        for (int c : codes) platform::key_script_push(platform::event_for_code(c));
        platform::key_script_push(platform::event_for_code(last));
    }
    // Directory iteration has no fixed order, so callers rely only on emptiness or on a single
    // name.
    std::vector<std::string> queue_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(queue)) names.push_back(e.path().filename().string());
        return names;
    }
    // Row 24 without its surrounding blanks. A blank row is handled apart, because substr would
    // throw on a start of npos.
    static std::string shown_message() {
        std::string row = platform::row_text(24);
        size_t first = row.find_first_not_of(' ');
        return first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1);
    }
    static std::string status_text(int problem) {
        const Catalogue& texts = test_context().catalogue;
        return msg_text(texts, MSG_PRINTER) + msg_text(texts, problem) + msg_text(texts, MSG_PRINTER_RETRY);
    }
};

// The table fixes which condition wins. 0x28 has both the 0x20 and the 0x08 bit and gives the
// paper text, so paper comes before the I/O error. 0xC8 is matched as a whole value: 0xCA, with
// one more bit, is an I/O error and no longer switched off.
TEST_F(PrintTest, StatusConditionsInTheirOrder) {
    struct Case {
        uint8_t status;
        int text;   // 0: no problem
    };
    const Case cases[] = {
        {0xC8, MSG_PRINTER_OFF},
        {0x20, MSG_PRINTER_NO_PAPER},
        {0x08, MSG_PRINTER_IO_ERROR},
        {0x28, MSG_PRINTER_NO_PAPER},
        {0xE8, MSG_PRINTER_NO_PAPER},
        {0xC0, 0},
        {0x90, 0},
        {0x48, MSG_PRINTER_IO_ERROR},
        {0xCA, MSG_PRINTER_IO_ERROR},
        {0x00, 0},
    };
    // The status is converted to int so that a failure prints a number; a uint8_t would be
    // streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(printer_problem_text(test_context().catalogue, c.status),
                  c.text ? msg_text(test_context().catalogue, c.text) : "")
            << int(c.status);
    // The register of a port as the lp driver gives it: ready, out of paper, not connected.
    EXPECT_EQ(platform::bios_printer_status(0xDF), 0x90);
    // 0xFF differs from 0xDF only in bit 0x20, and so do the results, 0xB0 and 0x90; that bit
    // selects the paper text in the table above.
    EXPECT_EQ(platform::bios_printer_status(0xFF), 0xB0);
    EXPECT_EQ(platform::bios_printer_status(0x80), 0xC8);
}

TEST_F(PrintTest, UntaggedPrintsTheCurrentAndKeepsTheSelection) {
    test_mailbox().index.current = 1;
    // Set to true first, so that the false expected at the end can only come from the command.
    test_context().console.screen_valid = true;
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(1));
    EXPECT_EQ(test_mailbox().index.current, 1);
    EXPECT_FALSE(test_mailbox().index.entries[1].status & STATUS_TAGGED);
    EXPECT_EQ(test_mailbox().index.tagged_count, 0);
    EXPECT_TRUE(queue_files().empty());   // the print file is gone
    EXPECT_FALSE(test_context().console.screen_valid);
}

// The tags are set for 2 and then 0, but output must follow the index: 0, then 2. Message 1 is
// current yet untagged and must not be printed.
TEST_F(PrintTest, TaggedPrintsExactlyThoseInIndexOrder) {
    MessageIndex& index = test_mailbox().index;
    for (int i : {2, 0}) index.entries[size_t(i)].status |= STATUS_TAGGED;
    // Writing the status bits directly does not update the count, so the test keeps the two in
    // step itself.
    index.tagged_count = 2;
    index.current = 1;
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(0) + message_text(2));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(index.entries[size_t(i)].status & STATUS_TAGGED) << i;
    EXPECT_EQ(index.tagged_count, 0);
    EXPECT_EQ(index.current, 1);
}

TEST_F(PrintTest, OutOfPaperAtTheThirdByteAsksAndThenPrintsEveryByteOnce) {
    statuses = {0x90, 0x90, 0x20};
    keys_then({'x'}, 'z');
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(0));
    EXPECT_EQ(read_key(), 'z');   // one key answered the question
    EXPECT_TRUE(queue_files().empty());
}

// The third byte's status stops the job, so only two bytes went out. The question stays visible on
// row 24 while the cancellation text waits in loop.message.
TEST_F(PrintTest, EscapeGivesUpAndDeletesThePrintFile) {
    statuses = {0x90, 0x90, 0x20};
    keys_then({KEY_ESCAPE}, 'z');
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(0).substr(0, 2));
    EXPECT_EQ(shown_message(), status_text(172));   // 170, 172 and 174 in a row
    EXPECT_EQ(test_context().loop.message, msg_text(test_context().catalogue, MSG_CANCELLED));
    EXPECT_TRUE(queue_files().empty());

    // A port that is not there says so before the first byte.
    received.clear();
    // The unread marker key must not answer the next question. Received has to be empty as well:
    // with two old bytes in it, the status at index 0 would never be reported.
    platform::key_script_clear();
    statuses = {0xC8};
    keys_then({KEY_ESCAPE}, 'z');
    run_command(test_context(), 24);
    EXPECT_EQ(received, "");
    EXPECT_EQ(shown_message(), status_text(173));
    EXPECT_TRUE(queue_files().empty());
}

// Each refusal costs one key: the blanks answer for positions 1 and 5, and the marker must be
// left.
TEST_F(PrintTest, AByteThePrinterDidNotTakeIsSentAgainAfterAKey) {
    refusals = {1, 5};
    keys_then({' ', ' '}, 'z');
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(0));
    EXPECT_EQ(read_key(), 'z');
}

// The first run shows that the plain output has no carriage return, so the expected text can be
// built by turning each line feed into CR LF without doubling one.
TEST_F(PrintTest, DosifyGivesCrLfUnderUucp) {
    ASSERT_EQ(test_context().settings.transport, TRANSPORT_UUCP);
    run_command(test_context(), 24);
    EXPECT_EQ(received, message_text(0));
    EXPECT_EQ(received.find('\r'), std::string::npos);
    received.clear();
    test_context().settings.dosify = true;
    run_command(test_context(), 24);
    std::string crlf;
    for (char c : message_text(0)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(received, crlf);
}

TEST_F(PrintTest, PrintFileThatCannotBeCreatedLeavesTheTags) {
    test_context().settings.queuedir = dir + "/no-such-directory";
    MessageIndex& index = test_mailbox().index;
    index.entries[2].status |= STATUS_TAGGED;
    index.tagged_count = 1;
    // A nonzero start value makes the final check for 0 show that the command reset the counter.
    test_context().critical_errors = 5;
    run_command(test_context(), 24);
    // The message names the file with its X characters still in place, and the expected text is
    // cut to 79 characters.
    const std::string named = dir + "/no-such-directory/PRNXXXXXX";
    EXPECT_EQ(test_context().loop.message,
              msg_format(test_context().catalogue, MSG_FILE_NOT_OPENED_NAMED, named.c_str()).substr(0, 79));
    EXPECT_TRUE(index.entries[2].status & STATUS_TAGGED);
    EXPECT_EQ(index.tagged_count, 1);
    EXPECT_EQ(test_context().critical_errors, 0);
    EXPECT_EQ(received, "");
}

TEST_F(PrintTest, SpoolerGetsThePrintFileAndNoneStaysBehind) {
    std::string submitted, text, name;
    platform::PrinterDevice spooler;
    spooler.spooler_running = [] { return true; };
    // The file is read inside the callback because it is gone once the command returns; its name
    // is taken from the queue directory at the same moment.
    spooler.spooler_submit = [&](const std::string& path, std::string&) {
        submitted = path;
        text = read_file(path);
        name = queue_files().empty() ? "" : queue_files()[0];
        return true;
    };
    spooler.send = [](int, uint8_t) {
        ADD_FAILURE() << "direct output while a spooler runs";
        return false;
    };
    platform::set_printer_device(spooler);
    run_command(test_context(), 24);
    EXPECT_EQ(submitted, queue + "/" + name);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(name.rfind("PRN", 0), 0u);
    EXPECT_EQ(text, message_text(0));
    // The spooler took its copy: the print file does not stay in the queue directory.
    EXPECT_TRUE(queue_files().empty());

    // A spooler that does not take the job says why; its print file is not kept either.
    spooler.spooler_submit = [](const std::string&, std::string& reason) {
        reason = "lp: Error - No default destination.";
        return false;
    };
    platform::set_printer_device(spooler);
    run_command(test_context(), 24);
    EXPECT_NE(test_context().loop.message.find("No default destination"), std::string::npos)
        << test_context().loop.message;
    EXPECT_TRUE(queue_files().empty());
}

}  // namespace
