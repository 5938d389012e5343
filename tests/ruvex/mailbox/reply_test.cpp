// Reply and forward on a scanned mailbox: the subject rule, the address and name
// rules, the attribution and quoted body, the prepared reply text (a link or a held
// file in its place), header data that must stay data, the forward of tagged
// messages with their header quoted, and Python's email module reading what is sent
// under both transports, and a large message of long lines that goes out line for line.
#include <sys/file.h>

#include <fcntl.h>

#include <algorithm>
#include <random>

#include "mailbox_support.h"
#include "platform/dos.h"
#include "ruvex/core/texts.h"
#include "ruvex/send/send.h"
#include "support/fresh_context.h"

namespace {

namespace fs = std::filesystem;

std::string message(const std::string& header, const std::string& body = "Body line.\n") {
    return "From someone Mon Jan  3 12:30:00 1994\n" + header + "\n" + body;
}

class ReplyTest : public MailboxTest {
protected:
    fs::path queue, home, record;
    platform::DosFile input;

    void SetUp() override {
        MailboxTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        queue = fs::path(dir) / "queue";
        home = fs::path(dir) / "home";
        record = fs::path(dir) / "record";
        fs::create_directories(queue);
        fs::create_directories(home);
        fs::create_directories(record);
        Settings& s = test_context().settings;
        s.user = "joe";
        s.host = "hamgate";
        s.uucphost = "uunode";
        s.queuedir = queue.string();
        s.start_dir = dir;
        s.body_file = dir + "/mailtext.";
        s.uucp_file = dir + "/uucpmail.";
        s.home_dir = home.string();
        s.interactive = false;
        ::setenv("RECORD_DIR", record.c_str(), 1);
        s.uucpcall = std::string(RUVEX_SOURCE_DIR) + "/tests/ruvex/send/stand-ins/record-args.sh $ % &";
        test_mailbox().flags.reply_quote = test_mailbox().flags.forward_quote = false;
        write_file(dir + "/stdin.txt", "");
        input = platform::dos_open(dir + "/stdin.txt", "r", platform::LineMode::text);
        test_context().composer.test_input = &input;
    }
    void TearDown() override {
        test_context().composer.test_input = nullptr;
        test_mailbox().flags.reply_quote = test_mailbox().flags.forward_quote = false;
        MailboxTest::TearDown();
    }

    void mailbox(const std::string& text) {
        write_file(mbox, in_eol(text));
        idx().count = scan_shown(test_context(), false);
        idx().current = 0;
        idx().tagged_count = 0;
    }
    // Typed keys, each byte as the key code it stands for (27 is Escape).
    static void type(const std::string& keys) {
        for (unsigned char c : keys) platform::key_script_push(platform::event_for_code(c));
    }
    // The reply to message n with the address and subject accepted as proposed.
    std::string reply(int n, bool quote) {
        test_mailbox().flags.reply_quote = quote;
        type("\r\r");
        idx().current = n;
        return reply_to_message(test_mailbox(), composer_of(test_context()), idx().current);
    }
    // The message that went out last: the job text under packet radio, the UUCP
    // message file under UUCP, with "\n" line ends.
    std::string sent(long job = 1) const {
        std::string text = test_context().settings.transport == TRANSPORT_HAM
                               ? read_file(queue / (std::to_string(job) + ".txt"))
                               : read_file(record / "message");
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
        return out;
    }
    std::string header_line(const std::string& name, long job = 1) const {
        std::string text = sent(job);
        size_t at = text.find("\n" + name + ": ");
        if (at == std::string::npos) return "(none)";
        at += name.size() + 3;
        return text.substr(at, text.find('\n', at) - at);
    }
    std::string sent_body(long job = 1) const {
        std::string text = sent(job);
        size_t at = text.find("\n\n");
        return at == std::string::npos ? std::string() : text.substr(at + 2);
    }
    // Message i of the working copy as a forward sends it: text 9, the header lines
    // but the status line behind the quote prefix, the empty line and the body as they
    // stand.
    std::string forwarded(int i) {
        std::string text, out = msg_text(texts(), MSG_FORWARD_SEPARATOR);
        for (char c : message_text(i))
            if (c != '\r') text += c;
        size_t end = text.find("\n\n");
        if (end == std::string::npos) return "(no header end)";
        for (size_t at = 0; at <= end; at = text.find('\n', at) + 1) {
            std::string line = text.substr(at, text.find('\n', at) + 1 - at);
            if (!line.starts_with("Status: ")) out += ">" + line;
        }
        return out + text.substr(end + 1);
    }
    // Python's email module reads the message as sent: the headers given and the body
    // ("-": the body is not compared).
    void expect_parses(const std::string& body, const std::vector<std::string>& checks, long job = 1) {
        fs::path file = fs::path(dir) / "as-sent";
        fs::path expected = fs::path(dir) / "expected-body";
        bool ham = test_context().settings.transport == TRANSPORT_HAM;
        write_file(file, ham ? read_file(queue / (std::to_string(job) + ".txt")) : read_file(record / "message"));
        write_file(expected, body);
        std::string cmd = "python3 '" + std::string(RUVEX_SOURCE_DIR) + "/tests/ruvex/send/check_message.py' '" +
                          file.string() + "' " + (ham ? "crlf" : "lf") + " " +
                          (body == "-" ? std::string("-") : "'" + expected.string() + "'");
        for (const std::string& c : checks) cmd += " " + platform::shell_quote(c);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

TEST_F(ReplyTest, SubjectRule) {
    struct Case {
        const char* header;
        const char* subject;
    } cases[] = {
        {"Subject: Hello\n", "Re: Hello"},
        {"Subject: Re: Hello\n", "Re: Re: Hello"},
        {"Subject: Re: Re: Hello\n", "Re: Re: Hello"},
        {"Subject: RE: Hello\n", "Re: RE: Hello"},
        {"Subject: re: re: Hello\n", "Re: re: re: Hello"},
        {"", nullptr},   // no Subject: the empty proposal sends text 72
    };
    std::string box;
    for (const Case& c : cases) box += message(std::string("From: a@b\n") + c.header);
    mailbox(box);
    long job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(reply(int(job), false), "");
        ++job;
        EXPECT_EQ(header_line("Subject", job), c.subject ? c.subject : msg_text(texts(), MSG_NO_SUBJECT));
        EXPECT_EQ(header_line("To", job), "a@b");
    }
}

TEST_F(ReplyTest, AddressAndNameRules) {
    struct Case {
        const char* header;
        const char* address;
        const char* name;
    } cases[] = {
        {"From: Mail Reader <mr>\n", "mr", "Mail Reader"},
        {"From: mr (Mail Reader)\n", "mr", "Mail Reader"},
        {"From: mr (Mail Reader)\nReply-To: list\n", "list", "list"},
        {"Reply-To: list\nFrom: mr (Mail Reader)\n", "list", "list"},
        {"Reply-To: List <l@x> (The List)\n", "l@x", "The List"},
        {"From:   mr\n", "mr", "mr"},
        {"From: first@x\nFrom: second@x\n", "first@x", "first@x"},
    };
    std::string box;
    for (const Case& c : cases) box += message(std::string(c.header) + "Message-Id: <42@x>\n");
    mailbox(box);
    long job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(reply(int(job), true), "");
        ++job;
        EXPECT_EQ(header_line("To", job), c.address);
        EXPECT_EQ(sent_body(job), msg_format(texts(), MSG_ATTRIBUTION, "<42@x>", c.name) + ">Body line.\n");
    }
}

TEST_F(ReplyTest, EveryAddressOfTheHeaderIsProposed) {
    // The header forms of real mail: the proposal holds every address, and each goes
    // out as a job of its own that Python reads with that address.
    use_transport(TRANSPORT_HAM);
    struct Case {
        const char* header;
        std::vector<std::string> addresses;
        const char* name;   // in the attribution
    } cases[] = {
        {"From: \"odd <name>\" <real@example.org>\n", {"real@example.org"}, "odd <name>"},
        {"From: plain@example.org (Mr <Smith>)\n", {"plain@example.org"}, "Mr <Smith>"},
        {"From: A Very Long Display Name That Needs A Fold\n <longname@example.org>\n", {"longname@example.org"},
         "A Very Long Display Name That Needs A Fold"},
        {"From: x@example.org\nReply-To: a@example.org, b@example.org\n", {"a@example.org", "b@example.org"},
         "a@example.org"},
        {"From: Team: a@x.org, b@y.org;\n", {"a@x.org", "b@y.org"}, "a@x.org"},
        {"From: Ada Sender <ada@example.org>\n", {"ada@example.org"}, "Ada Sender"},
        {"From: f@example.org\nReply-To: undisclosed:;\n", {"f@example.org"}, "f@example.org"},
        // No address list: the first address, as the old rule took it.
        {"From: evil@example.org Bcc: victim@example.org\n", {"evil@example.org"}, "evil@example.org"},
    };
    std::string box;
    for (const Case& c : cases) box += message(std::string(c.header) + "Message-Id: <42@x>\n");
    mailbox(box);
    long job = 0;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.header);
        EXPECT_EQ(reply(int(n), true), "");
        const std::string attribution = msg_format(texts(), MSG_ATTRIBUTION, "<42@x>", c.name) + ">Body line.\n";
        for (const std::string& a : c.addresses) {
            ++job;
            expect_parses(attribution, {"addresses:To=" + a, "In-Reply-To=<42@x>"}, job);
        }
    }
    EXPECT_FALSE(fs::exists(queue / (std::to_string(job + 1) + ".txt")));
}

TEST_F(ReplyTest, RepliesThreadAndFoldedFieldsAreRead) {
    // In-Reply-To is the answered message's identifier; References its references
    // (or its one In-Reply-To) followed by it. A folded Subject and Message-Id are
    // read whole.
    use_transport(TRANSPORT_HAM);
    std::string many;
    for (int i = 1; i <= 30; ++i) many += " <ref" + std::to_string(i) + "@example.org>\n";
    mailbox(message("From: a@x\nSubject: a folded\n subject line\nMessage-Id:\n <1@x>\n"
                    "References: <r1@x>\n <r2@x>\n") +
            message("From: a@x\nMessage-Id: <2@x>\nIn-Reply-To: <p@x> (the parent)\n") +
            message("From: a@x\nMessage-Id: <3@x>\nReferences:" + many) + message("From: a@x\n"));
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(header_line("Subject", 1), "Re: a folded subject line");
    EXPECT_EQ(sent_body(1), msg_format(texts(), MSG_ATTRIBUTION, "<1@x>", "a@x") + ">Body line.\n");
    expect_parses(msg_format(texts(), MSG_ATTRIBUTION, "<1@x>", "a@x") + ">Body line.\n",
                  {"In-Reply-To=<1@x>", "References=<r1@x> <r2@x> <1@x>"}, 1);
    EXPECT_EQ(reply(1, false), "");
    expect_parses("-", {"In-Reply-To=<2@x>", "References=<p@x> <2@x>"}, 2);
    // A long chain keeps its first identifier and the latest, folded into short lines.
    EXPECT_EQ(reply(2, false), "");
    std::string kept = "<ref1@example.org>";
    for (int i = 13; i <= 30; ++i) kept += " <ref" + std::to_string(i) + "@example.org>";
    expect_parses("-", {"In-Reply-To=<3@x>", "unfolded:References=" + kept + " <3@x>"}, 3);
    std::string text = sent(3);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 78u) << text.substr(at, end - at);
    // Without an identifier there is nothing to refer to.
    EXPECT_EQ(reply(3, false), "");
    expect_parses("-", {"-In-Reply-To", "-References"}, 4);
}

TEST_F(ReplyTest, QuotedReplyUnderBothTransports) {
    for (Transport t : {TRANSPORT_HAM, TRANSPORT_UUCP}) {
        SCOPED_TRACE(t);
        use_transport(t);
        fs::remove_all(queue);
        fs::create_directories(queue);
        mailbox(message("From: Pat <pat@far>\nSubject: Sked\n",
                        "Line one.\n\nTo end with.\n") +
                message("From: x@y\nSubject: other\n"));
        EXPECT_EQ(reply(0, true), "");
        std::string id = "(no message ID)";
        std::string body = msg_format(texts(), MSG_ATTRIBUTION, id.c_str(), "Pat") + ">Line one.\n>\n>To end with.\n";
        expect_parses(body, {"To=pat@far", "Subject=Re: Sked", "Lines=4", "-In-Reply-To", "-References",
                             "-Cc"});
        EXPECT_FALSE(fs::exists(PREPARED_REPLY));
        EXPECT_FALSE(test_mailbox().flags.reply_quote);
        EXPECT_TRUE(idx().entries[0].status & STATUS_READ);
    }
}

TEST_F(ReplyTest, EmptyAddressCancelsAndNoMailboxRefuses) {
    mailbox(message("From: a@b\n"));
    test_mailbox().flags.reply_quote = true;
    type(std::string(1, char(27)) + "\r");   // Escape empties the address
    EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current),
              msg_text(texts(), MSG_CANCELLED));
    EXPECT_EQ(read_file(queue / "1.txt"), "");
    EXPECT_FALSE(fs::exists(PREPARED_REPLY));
    close_working_copy(test_mailbox().scan);
    EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current),
              msg_text(texts(), MSG_NO_MESSAGES));
}

TEST_F(ReplyTest, EditedAddressAndSubjectAreSent) {
    mailbox(message("From: a@b\nSubject: Hi\n"));
    type(std::string(1, char(27)) + "c@d\r" + std::string(1, char(27)) + "New\r");
    EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current), "");
    EXPECT_EQ(header_line("To"), "c@d");
    EXPECT_EQ(header_line("Subject"), "New");
}

// Under "charset utf-8" the subject prompts of reply and forward show encoded words
// decoded, as the index does; a subject left as proposed goes back as the valid
// encoded words it was, an edited one as encoded words of its own.
TEST_F(ReplyTest, EncodedWordsShownDecodedAndSentValid) {
    use_transport(TRANSPORT_HAM);
    test_context().settings.charset = CHARSET_UTF8;
    const std::string subject = "=?utf-8?b?R3LDvMOfZQ==?= aus Bonn";
    const std::string shown = "Gr\x81\xe1" "e aus Bonn";   // code page 437, as the prompt shows it
    const std::string decoded = "Gr\u00fc\u00dfe aus Bonn";
    auto screen_shows = [](const std::string& text) {
        for (int y = 1; y <= screen_rows(); ++y)
            if (platform::row_text(y).find(text) != std::string::npos) return true;
        return false;
    };
    const struct {
        const char* what;
        std::string keys, header, on_screen, python;
    } cases[] = {
        {"accepted", "\r\r", "Re: " + subject, "Re: " + shown, "Re: " + decoded},
        {"edited", "\r\x1b" + shown + "!\r", "=?IBM437?B?R3KB4WUgYXVzIEJvbm4h?=", shown + "!", decoded + "!"},
        {"beside raw UTF-8", "\r\r", "", "Re: " + shown + " caf\x82", "Re: " + decoded + " caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(queue);
        fs::create_directories(queue);
        platform::screen_init(25, 80);
        const bool raw = c.header.empty();   // its encoded form is Python's to judge
        mailbox(message("From: a@b\nSubject: " + subject + (raw ? " caf\u00e9" : "") + "\n"));
        type(c.keys);
        EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current), "");
        EXPECT_TRUE(screen_shows(c.on_screen));
        EXPECT_FALSE(screen_shows("=?utf-8?"));
        if (!raw) {
            EXPECT_EQ(header_line("Subject"), c.header);
        }
        expect_parses("", {"decoded:Subject=" + c.python});
    }
    // The name in the attribution line of a quoted reply is decoded as well.
    fs::remove_all(queue);
    fs::create_directories(queue);
    mailbox(message("From: =?utf-8?Q?J=C3=B6rg?= <j@b>\nSubject: " + subject + "\n"));
    EXPECT_EQ(reply(0, true), "");
    EXPECT_NE(sent_body().find(msg_format(texts(), MSG_ATTRIBUTION, "(no message ID)", "J\u00f6rg")), std::string::npos)
        << sent_body();
    fs::remove_all(queue);
    fs::create_directories(queue);
    type("fw@dest\r\r");
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_EQ(header_line("Subject"), subject + msg_text(texts(), MSG_FORWARD_SUFFIX));
    expect_parses(forwarded(0), {"decoded:Subject=" + decoded + msg_text(texts(), MSG_FORWARD_SUFFIX)});
    test_context().settings.charset = CHARSET_CP437;
}

TEST_F(ReplyTest, MalformedAddressIsRefusedBeforeAnythingIsWritten) {
    use_transport(TRANSPORT_HAM);
    mailbox(message("From: a@b\nSubject: Hi\n"));
    test_mailbox().flags.reply_quote = true;
    type(std::string(1, char(27)) + "Fw \"Dest <fw@dest.org>\r");
    EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current), "");
    EXPECT_NE(platform::row_text(screen_rows() - 1)
                  .find(msg_format(texts(), MSG_MALFORMED_ADDRESS, "Fw \"Dest <fw@dest.org>")),
              std::string::npos);
    EXPECT_FALSE(fs::exists(PREPARED_REPLY));
    EXPECT_FALSE(fs::exists(queue / "1.txt"));
}

TEST_F(ReplyTest, PreparedReplyTextIsOursAlone) {
    mailbox(message("From: a@b\n", "quoted\n"));
    // A link planted under the name is removed, never followed.
    fs::path target = fs::path(dir) / "precious";
    write_file(target, "keep me\n");
    fs::create_symlink(target, PREPARED_REPLY);
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(read_file(target), "keep me\n");
    EXPECT_NE(sent_body(1).find(">quoted\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(PREPARED_REPLY)));

    // One left by a crash is replaced.
    write_file(PREPARED_REPLY, "stale text\n");
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(sent_body(2).find("stale"), std::string::npos);
    EXPECT_NE(sent_body(2).find(">quoted\n"), std::string::npos);

    // One that another ruvex holds stays as it is; this reply is refused.
    write_file(PREPARED_REPLY, "another reply\n");
    int held = ::open(PREPARED_REPLY, O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string named = platform::dos_getcwd() + "/" + PREPARED_REPLY;
    EXPECT_EQ(reply(0, true), msg_format(texts(), MSG_FIXED_FILE_BUSY, named.c_str()));
    EXPECT_EQ(read_file(PREPARED_REPLY), "another reply\n");
    EXPECT_FALSE(fs::exists(queue / "3.txt"));
    ::close(held);

    // One of another user stays as it is, whoever holds it; the reply says whose name
    // it is. (Only root can give a file away.)
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(PREPARED_REPLY, 54322, 54322), 0);
    EXPECT_EQ(reply(0, true), msg_format(texts(), MSG_FIXED_FILE_FOREIGN, named.c_str()));
    EXPECT_EQ(read_file(PREPARED_REPLY), "another reply\n");
    EXPECT_FALSE(fs::exists(queue / "3.txt"));
}

TEST_F(ReplyTest, HeaderDataStaysData) {
    // Control characters inside received header lines (a lone CR, a vertical tab, an
    // escape) must not make header lines, work-file lines or cursor moves.
    use_transport(TRANSPORT_HAM);
    mailbox(message("From: evil@x\rBcc: victim@y\nSubject: hi\rBcc: victim@y\x1b[2J\n"
                    "Message-Id: <1@x>\rX-Injected: yes\n"));
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(header_line("To"), "evil@x");
    EXPECT_EQ(read_file(queue / "1.wrk"), "x\r\njoe@hamgate\r\nevil@x\r\n");
    EXPECT_EQ(header_line("Bcc"), "(none)");
    EXPECT_EQ(header_line("X-Injected"), "(none)");
    EXPECT_EQ(header_line("Subject"), "Re: hi Bcc: victim@y [2J");
    expect_parses(msg_format(texts(), MSG_ATTRIBUTION, "<1@x> X-Injected: yes", "evil@x") + ">Body line.\n",
                  {"To=evil@x", "-Bcc", "-X-Injected"});
}

TEST_F(ReplyTest, HeaderEndsWhereTheQuotedBodyStarts) {
    // A short line ends the header for the copy; the lines after it are body, quoted,
    // and never read as the header's Subject or Reply-To.
    mailbox("From someone Mon Jan  3 12:30:00 1994\nFrom: a@b\nSubject: outer\nxx\n"
            "Subject: inner\nReply-To: evil@x\n\nbody\n");
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(header_line("To"), "a@b");
    EXPECT_EQ(header_line("Subject"), "Re: outer");
    EXPECT_EQ(sent_body(), msg_format(texts(), MSG_ATTRIBUTION, "(no message ID)", "a@b") +
                               ">Subject: inner\n>Reply-To: evil@x\n>\n>body\n");
}

// A large body of short and long lines (longer than the 255 characters of a body line
// and the pieces the copies read), as the lines of the mailbox's line ends give them.
std::string long_lines_body() {
    std::string body;
    const size_t lengths[] = {0, 70, 254, 255, 256, 510, 1022, 1023, 1024, 1025, 4095, 16385, 70000};
    for (int round = 0; body.size() < (1u << 20); ++round)
        for (size_t n : lengths) body += std::string(n, char('a' + round % 26)) + "\n";
    return body + "the last line has no line end";
}

// Text as the body lines of a sent message: each line cut into lines of at most 255
// characters (a line of 255 stays one line), and a line end after the last one too.
std::string as_body_lines(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        size_t n = end - at;
        do {
            size_t take = std::min(n, size_t(255));
            out += text.substr(at, take) + "\n";
            at += take;
            n -= take;
        } while (n > 0);
        at = end + 1;
    }
    return out;
}

// Text as a quoted reply sends it: every line behind ">", a line longer than a body
// line cut into lines of 255 characters with the prefix, each of them quoted.
std::string as_quoted_lines(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, end - at);
        do {
            out += ">" + std::string(line.substr(0, 254)) + "\n";
            line.remove_prefix(std::min(line.size(), size_t(254)));
        } while (!line.empty());
        at = end + 1;
    }
    return out;
}

TEST_F(ReplyTest, LargeMessageWithLongLinesAndNoFinalLineEnd) {
    // Reply with quote, then forward, of the same message under each transport.
    const std::string body = long_lines_body();
    for (Transport t : {TRANSPORT_HAM, TRANSPORT_UUCP}) {
        SCOPED_TRACE(t);
        use_transport(t);
        fs::remove_all(queue);
        fs::create_directories(queue);
        mailbox(message("From: Pat <pat@far>\nSubject: big\nMessage-Id: <9@far>\n", body));
        EXPECT_EQ(reply(0, true), "");
        std::string expected = msg_format(texts(), MSG_ATTRIBUTION, "<9@far>", "Pat") + as_quoted_lines(body);
        EXPECT_TRUE(sent_body() == expected) << sent_body().size() << " bytes sent, " << expected.size()
                                             << " expected";
        // Each line goes out in the transport's line ends.
        std::string raw = t == TRANSPORT_HAM ? read_file(queue / "1.txt") : read_file(record / "message");
        EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'),
                  t == TRANSPORT_HAM ? std::count(raw.begin(), raw.end(), '\n') : 0);

        idx().current = 0;
        type("fw@dest\r\r");
        forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                         test_context().console);
        expected = as_body_lines(forwarded(0));
        EXPECT_TRUE(sent_body(2) == expected) << sent_body(2).size() << " bytes sent, " << expected.size()
                                              << " expected";
    }
}

TEST_F(ReplyTest, LongLinesAreQuotedWholeAndTheSeparatingLineLeftOut) {
    // A mailbox as delivery agents write it: an empty line before each separator and
    // at the end. Python reads the quoted reply: every line quoted, the long ones in
    // parts of at most 255 characters, no lone ">" at the end; a paragraph's empty
    // line stays.
    const std::string body = "short\n\n" + std::string(300, 'x') + "\n" + std::string(254, 'y') + "\n" +
                             std::string(255, 'z') + "\n" + std::string(600, 'w') + "\nend\n";
    for (Transport t : {TRANSPORT_HAM, TRANSPORT_UUCP}) {
        SCOPED_TRACE(t);
        use_transport(t);
        mailbox(message("From: Pat <pat@far>\nMessage-Id: <5@far>\n", body) + "\n" +
                message("From: b@x\n", "second\n") + "\n");
        for (int n : {0, 1}) {
            EXPECT_EQ(reply(n, true), "");
            const std::string expected =
                n == 0 ? msg_format(texts(), MSG_ATTRIBUTION, "<5@far>", "Pat") + as_quoted_lines(body)
                       : msg_format(texts(), MSG_ATTRIBUTION, "(no message ID)", "b@x") + ">second\n";
            expect_parses(expected, {}, t == TRANSPORT_HAM ? n + 1 : 1);
        }
        fs::remove_all(queue);
        fs::create_directories(queue);
    }
}

class ForwardTest : public ReplyTest {};

TEST_F(ForwardTest, ThreeTaggedMessagesGiveThreeJobs) {
    use_transport(TRANSPORT_HAM);
    mailbox(message("From: a@x\nSubject: one\n", "first\n") + message("From: b@x\n", "second\n") +
            message("From: c@x\nSubject: three\n", "third\n") + message("From: d@x\nSubject: four\n"));
    for (int i : {0, 1, 3}) idx().entries[size_t(i)].status |= STATUS_TAGGED;
    idx().tagged_count = 3;
    idx().current = 2;
    type("  fw@dest\r\r\x1bMine\r\r");   // one address, three subjects
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_EQ(idx().tagged_count, 0);
    for (int i = 0; i < idx().count; ++i) EXPECT_FALSE(idx().entries[size_t(i)].status & STATUS_TAGGED);
    EXPECT_EQ(idx().current, 2);
    EXPECT_FALSE(test_context().console.screen_valid);
    EXPECT_FALSE(test_mailbox().flags.forward_quote);
    EXPECT_FALSE(fs::exists(queue / "4.txt"));
    const char* subjects[] = {"one (fwd)", "Mine", "four (fwd)"};
    for (long job = 1; job <= 3; ++job) {
        EXPECT_EQ(header_line("To", job), "fw@dest");
        EXPECT_EQ(header_line("Subject", job), subjects[job - 1]);
        EXPECT_EQ(read_file(queue / (std::to_string(job) + ".wrk")), "dest\r\njoe@hamgate\r\nfw@dest\r\n");
    }
    std::string quoted = forwarded(1);
    EXPECT_NE(quoted.find(">From someone Mon Jan  3 12:30:00 1994\n>From: b@x\n"), std::string::npos);
    EXPECT_NE(quoted.find("\n\nsecond\n"), std::string::npos);
    EXPECT_EQ(sent_body(2), quoted);
    EXPECT_EQ(sent_body(2).find("Status:"), std::string::npos);
    expect_parses(quoted, {"To=fw@dest", "Subject=Mine"}, 2);
    EXPECT_NE(platform::row_text(screen_rows() - 1).find(msg_text(texts(), MSG_DONE)), std::string::npos);
}

TEST_F(ForwardTest, CurrentMessageUnderUucpAndTheSelectionMoves) {
    mailbox(message("From: a@x\n", "body\n") + message("From: b@x\n"));
    type("fw@dest\r\r");   // the proposed subject for a message without one: text 71
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_EQ(idx().current, 1);
    EXPECT_FALSE(idx().entries[0].status & STATUS_TAGGED);
    expect_parses(forwarded(0), {"To=fw@dest"});
    EXPECT_EQ(header_line("Subject"), msg_text(texts(), MSG_FORWARD_SUFFIX));
}

TEST_F(ForwardTest, EmptyAddressForwardsNothing) {
    mailbox(message("From: a@x\n"));
    type("  \r");
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_EQ(idx().current, 0);
    EXPECT_FALSE(idx().entries[0].status & STATUS_TAGGED);
    EXPECT_FALSE(fs::exists(record / "message"));
}

TEST_F(ForwardTest, DisplayNameIsOneRecipientAndAMalformedAddressIsRefusedOnce) {
    use_transport(TRANSPORT_HAM);
    mailbox(message("From: a@x\n", "body\n") + message("From: b@x\n"));
    type("Fw Dest <fw@dest.org\r");
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_NE(
        platform::row_text(screen_rows() - 1).find(msg_format(texts(), MSG_MALFORMED_ADDRESS, "Fw Dest <fw@dest.org")),
        std::string::npos);
    EXPECT_EQ(idx().current, 0);
    EXPECT_FALSE(fs::exists(queue / "1.txt"));
    type("Fw Dest <fw@dest.org>\r\r");
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_EQ(read_file(queue / "1.wrk"), "dest.org\r\njoe@hamgate\r\nfw@dest.org\r\n");
    EXPECT_FALSE(fs::exists(queue / "2.txt"));
    expect_parses(forwarded(0), {"To=Fw Dest <fw@dest.org>"});
}

TEST_F(ForwardTest, HeaderWithoutEndLeavesNoQuoteBehind) {
    // The last message's header runs to the end of the mailbox.
    mailbox(message("From: a@x\n") + "From b Mon Jan  3 12:30:00 1994\nFrom: b@x\nSubject: s");
    ASSERT_EQ(idx().count, 2);
    idx().current = 1;
    type("fw@dest\r\r");
    forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                     test_context().console);
    EXPECT_FALSE(test_mailbox().flags.forward_quote);
    EXPECT_EQ(reply(0, true), "");
    EXPECT_EQ(sent_body().find(msg_text(texts(), MSG_FORWARD_SEPARATOR)), std::string::npos);
}

}  // namespace

namespace {

// A body of lines that the rules of the composer treat each in its own way: line ends
// LF, CR LF and CR CR LF, lone CRs, end-of-file marks, NUL bytes, 8-bit and UTF-8
// bytes, empty lines (also at the end), lengths around 255 and the piece size of 1023,
// at the end, and, for the large ones, lines across the 4 MB windows the body is read in.
std::string odd_body(unsigned seed, size_t size) {
    std::mt19937 rng(seed);
    const std::string bytes[] = {"a", "b", " ", "\r", std::string(1, '\x1a'), std::string(1, '\0'), "\xc3\xa9", "\xe9"};
    const size_t lengths[] = {0, 1, 70, 253, 254, 255, 256, 509, 510, 511, 1021, 1022, 1023, 1024, 2100};
    const char* ends[] = {"\n", "\r\n", "\r\r\n"};
    std::string body;
    while (body.size() < size) {
        size_t length = rng() % 3 ? rng() % 90 : lengths[rng() % std::size(lengths)];
        std::string line;
        for (size_t i = 0; i < length; ++i) line += rng() % 12 ? bytes[rng() % 3] : bytes[rng() % std::size(bytes)];
        body += line + ends[rng() % std::size(ends)];
    }
    // Its end: an empty line (the mailbox's before a separator), a line of a lone CR, or
    // text.
    const char* last[] = {"\n\n", "\r\r\n", "\r\n\r\r\n", "end\n"};
    return body + last[seed % std::size(last)];
}

}   // namespace

TEST_F(ReplyTest, RepliesAndForwardsSendWhatTheLineByLineCopiesSent) {
    // Each job against the one the copies through files made: the reply's prepared text
    // written as it stood and taken into the body line by line, the forward's message
    // in a work file given as the body. Only the Date and Message-Id may differ.
    auto without_stamps = [](const std::string& text) {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            std::string_view line(text.data() + at, end - at);
            if (!line.starts_with("Date: ") && !line.starts_with("Message-Id: ")) out += line;
            at = end;
        }
        return out;
    };
    auto last_sent = [&](long job) {
        return test_context().settings.transport == TRANSPORT_HAM ? read_file(queue / (std::to_string(job) + ".txt"))
                                                     : read_file(record / "message");
    };
    auto typed = [&](const std::string& lines) {
        write_file(dir + "/stdin.txt", lines);
        input = platform::dos_open(dir + "/stdin.txt", "r", platform::LineMode::text);
    };
    struct Box {
        const char* what;
        Transport transport;
        bool mmdf;
        std::string quote, typed, signature;
        size_t size;
    } boxes[] = {
        {"packet radio", TRANSPORT_HAM, false, ">", "", "", 20000},
        {"UUCP, typed lines and a signature", TRANSPORT_UUCP, false, ">", "typed\n" + std::string(600, 't') + "\n",
         "-- \nJoe\xc3\xa9\n", 20000},
        {"MMDF", TRANSPORT_HAM, true, "> ", "", "Joe\n", 20000},
        {"long quote prefix", TRANSPORT_UUCP, false, std::string(300, '|'), "", "", 20000},
        {"over blocks and windows", TRANSPORT_HAM, false, ">", "typed\n", "", 9500000},
    };
    long job = 0;
    unsigned seed = 1;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        use_transport(b.transport, b.mmdf ? "mmdf" : "From ", b.mmdf);
        test_context().settings.quote = b.quote;
        write_file(home / "joe.sig", b.signature);
        std::string box;
        const int messages = b.size > 1000000 ? 1 : 3;
        for (int m = 0; m < messages; ++m) {
            const std::string text = "From: Pat <pat@far>\nSubject: odd\n\n" + odd_body(seed++, b.size);
            box += b.mmdf ? "\x01\x01\x01\x01\n" + text + "\x01\x01\x01\x01\n"
                          : "From pat Mon Jan  3 12:30:00 1994\n" + text;
        }
        // The last message ends without a line end.
        const std::string last = "From: Pat <pat@far>\nSubject: odd\n\nlast\r\nno end";
        box += b.mmdf ? "\x01\x01\x01\x01\n" + last : "From pat Mon Jan  3 12:30:00 1994\n" + last;
        write_file(mbox, box);
        idx().count = scan_shown(test_context(), false);
        ASSERT_EQ(idx().count, messages + 1);
        for (int n = 0; n < idx().count; ++n) {
            SCOPED_TRACE(n);
            // Reply with quote, as the copies through files made it.
            typed(b.typed);
            test_mailbox().flags.reply_quote = true;
            test_context().composer.prepared_reply_waiting = true;
            {
                platform::DosFile prepared = platform::dos_create_fixed(PREPARED_REPLY, platform::LineMode::text);
                platform::dos_write(prepared, msg_format(texts(), MSG_ATTRIBUTION, "(no message ID)", "Pat"));
                copy_message(test_context().settings, texts(), test_mailbox(), n, prepared, COPY_BODY);
                const std::string subject = "Re: odd";
                send_message(composer_of(test_context()),
                             send_outcome_shown(test_context().settings, test_context().console), nullptr, "pat@far",
                             &subject, false);
                platform::dos_release_held(prepared);
            }
            const std::string by_files = without_stamps(last_sent(++job));
            typed(b.typed);
            type("\r\x1bRe: odd\r");
            idx().current = n;
            test_mailbox().flags.reply_quote = true;
            EXPECT_EQ(reply_to_message(test_mailbox(), composer_of(test_context()), idx().current), "");
            const std::string direct = without_stamps(last_sent(++job));
            EXPECT_TRUE(direct == by_files) << direct.size() << " bytes against " << by_files.size();

            // Forward, as the copy into a work file made it.
            const std::string subject = "odd (fwd)";
            platform::DosFile* file = nullptr;
            ASSERT_TRUE(open_temp_file(test_context().settings, test_context().catalogue, test_context().work_files,
                                       platform::LineMode::binary, file)
                            .ok());
            test_mailbox().flags.forward_quote = true;
            copy_message(test_context().settings, texts(), test_mailbox(), n, *file, COPY_WHOLE);
            test_mailbox().flags.forward_quote = false;
            platform::dos_seek(*file, 0);
            send_message(composer_of(test_context()),
                         send_outcome_shown(test_context().settings, test_context().console), file, "fw@dest", &subject,
                         false);
            discard_temp_file(test_context().work_files, file);
            const std::string forward_by_files = without_stamps(last_sent(++job));
            type("fw@dest\r\x1bodd (fwd)\r");
            idx().current = n;
            forward_messages(test_context().settings, test_context().catalogue, test_mailbox(), test_context().composer,
                             test_context().console);
            const std::string forward_direct = without_stamps(last_sent(++job));
            EXPECT_TRUE(forward_direct == forward_by_files)
                << forward_direct.size() << " bytes against " << forward_by_files.size();
        }
    }
    test_context().settings.quote = ">";
}
