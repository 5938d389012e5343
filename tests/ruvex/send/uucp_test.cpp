// The UUCP transport: the hand-over command with its three markers and its length
// limit, values arriving as single arguments whatever they hold, the UUCP message
// file read by Python's email module, the failure texts, recipients that look like
// options refused, and real uux when present.
#include <pwd.h>

#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

// One row of the command table: a template, the three values put into it, and the exact shell
// command that must come out.
struct CommandCase {
    const char* name;
    std::string templ, file, recipient, subject;
    std::string expected;
};

// In a template $ stands for the file, % for the recipient and & for the subject. Each value goes
// in as a quoted shell word. Inside 'x%y' the open quote is closed first and opened again after
// the value, giving 'x', 'r;z' and 'y' side by side, which the shell joins into one word. Text
// that came from a value is not searched for markers again.
const CommandCase COMMAND_CASES[] = {
    {"three markers", "uux - -z host!rmail % < $ # &", "/s/uucpmail.", "a@b", "Hi",
     "uux - -z host!rmail 'a@b' < '/s/uucpmail.' # 'Hi'"},
    {"no markers run unchanged", "uupoll /x/y", "/f", "r", "s", "uupoll /x/y"},
    {"only the first of each", "c $ $ % % & &", "f", "r", "s", "c 'f' $ 'r' % 's' &"},
    {"empty values are removed", "c $ % &", "f", "", "", "c 'f'  "},
    {"markers inside values stay", "c $ % &", "/a%b&c", "r$&", "s%", "c '/a%b&c' 'r$&' 's%'"},
    {"escaped marker is a character", "c \\% %", "f", "r", "s", "c \\% 'r'"},
    {"inside single quotes", "c 'x%y'", "f", "r;z", "s", "c 'x''r;z''y'"},
    {"inside double quotes", "c \"x%y\"", "f", "$(id)", "s", "c \"x\"'$(id)'\"y\""},
    {"quote in a value", "c %", "f", "o'brien", "s", "c 'o'\\''brien'"},
};

class CommandTest : public SendTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, Built) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(build_uucp_command(c.templ, c.file, c.recipient, c.subject), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(SendTest, CommandLengthLimit) {
    std::string t = "c $ % &", f(100, 'f'), r(100, 'r');
    // The limit is on the plain lengths of template and values together: 7 + 100 + 100 leaves 49
    // for the subject to reach 256. The finished command is 259 characters long, because markers
    // drop out and quotes come in, and it is still accepted.
    std::string s(256 - t.size() - f.size() - r.size(), 's');
    EXPECT_TRUE(build_uucp_command(t, f, r, s).has_value());
    // One more character makes 257, and no command is returned.
    EXPECT_FALSE(build_uucp_command(t, f, r, s + "s").has_value());
    // The template's own length counts even without markers.
    EXPECT_FALSE(build_uucp_command(std::string(257, 'x'), "", "", "").has_value());
}

// Fixture for sends under UUCP whose hand-over command is a recording script instead of a mail
// program. Tests read from the record directory what the command was given. Tests that need
// another outcome replace uucpcall after SetUp.
class UucpTest : public SendTest {
protected:
    fs::path record;
    // The base SetUp has to come first: it makes dir and resets the settings, including the
    // transport, which use_uucp then changes. The script learns of the record directory through
    // the environment.
    void SetUp() override {
        SendTest::SetUp();
        use_uucp();
        record = dir / "record";
        fs::create_directories(record);
        ::setenv("RECORD_DIR", record.c_str(), 1);
        ::unsetenv("RECORD_STATUS");
        // The order of the markers fixes the order of the recorded arguments: message file,
        // recipient, subject.
        test_context().settings.uucpcall = std::string(RUVEX_SOURCE_DIR) + "/tests/ruvex/send/stand-ins/record-args.sh $ % &";
    }
    // The environment belongs to the process and not to the test's Context, so a status set by one
    // test would otherwise reach the next.
    void TearDown() override {
        ::unsetenv("RECORD_STATUS");
        SendTest::TearDown();
    }
    // Call this only after a hand-over has run: without a count file read_file returns an empty
    // string and std::stoi throws.
    std::vector<std::string> args() {
        std::vector<std::string> out;
        int n = std::stoi(read_file(record / "count"));
        for (int i = 1; i <= n; ++i) out.push_back(read_file(record / ("arg." + std::to_string(i))));
        return out;
    }
};

TEST_F(UucpTest, MetacharactersArriveAsSingleArguments) {
    const std::string hostile[] = {"a@b; touch pwned", "$(touch pwned)", "`touch pwned`",
                                   "it's \"quoted\"", "x\ny", "a & b | c > d", "*"};
    for (const std::string& subject : hostile) {
        // An emptied record directory keeps the arguments of an earlier round from passing for
        // those of this one.
        fs::remove_all(record);
        fs::create_directories(record);
        set_piped_input("body\n");
        ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               "a@b", &subject, false)
                      .status,
                  SendStatus::sent);
        std::vector<std::string> a = args();
        // Asserted before the indexing below. A value split by the shell at a blank or a line end
        // would give more than three arguments, and a "*" expanded to file names could too.
        ASSERT_EQ(a.size(), 3u) << subject;
        EXPECT_EQ(a[0], test_context().settings.uucp_file);
        EXPECT_EQ(a[1], "a@b");
        // A line end in a subject is a blank in the header and in the command.
        std::string one_line = subject;
        for (char& c : one_line)
            if (c == '\n') c = ' ';
        EXPECT_EQ(a[2], one_line);
        // The fixture makes dir the current directory, so a "touch pwned" run out of the subject
        // would leave its file there.
        EXPECT_FALSE(fs::exists(dir / "pwned"));
        EXPECT_FALSE(fs::exists(record / "pwned"));
    }
}

TEST_F(UucpTest, RecipientsThatLookLikeOptionsAreRefusedUnderBothTransports) {
    // From a Reply-To or typed: a word starting with "-" would reach the hand-over
    // command as an option of the UUCP program or rmail.
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(t);
        test_context().settings.transport = t;
        // A new queue has no sequence file, so numbering starts at 1 again and both transports can
        // be checked against the same number.
        fs::remove_all(queue);
        fs::create_directories(queue);
        fs::remove_all(record);
        fs::create_directories(record);
        set_piped_input("body\n");
        std::string subject = "s";
        testing::internal::CaptureStdout();
        // The end status is refused as soon as one recipient was turned down, even though the
        // message still goes to a-b@c-d. That address has dashes too, but not at its start.
        EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               "-oQ/tmp/x a-b@c-d --help", &subject, false)
                      .status,
                  SendStatus::refused);
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        for (const char* r : {"-oQ/tmp/x", "--help"})
            EXPECT_NE(out.find(msg_format(test_context().catalogue, MSG_RECIPIENT_LIKE_OPTION, r)), std::string::npos)
                << out;
        // The one real address gets its message, naming no refused one.
        std::string sent;
        if (t == TRANSPORT_UUCP) {
            EXPECT_EQ(args(), (std::vector<std::string>{test_context().settings.uucp_file, "a-b@c-d", "s"}));
            // Refused words draw no number: three words were given and only one was used up.
            EXPECT_EQ(read_file(queue / "seqf"), "1\n");
            sent = read_file(record / "message");
        } else {
            EXPECT_EQ(queue_files(), (std::vector<std::string>{"1.txt", "1.wrk", "seqf"}));
            // The work file has three lines: the recipient's host, the sender's address and the
            // recipient's address.
            EXPECT_EQ(work_file(1), "c-d\r\njoe@hamgate\r\na-b@c-d\r\n");
            sent = job_text(1);
        }
        // With several recipients the others are named in Cc. Here one is left after the refusals,
        // so the header must be missing altogether.
        EXPECT_EQ(sent.find("Cc:"), std::string::npos);
        EXPECT_EQ(sent.find("-oQ"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "mailtext."));

        // Nobody left: nothing sent, no body taken.
        fs::remove_all(record);
        fs::create_directories(record);
        testing::internal::CaptureStdout();
        // The blank in front of "-x" must not hide the dash, so words are judged after the list is
        // split.
        EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               " -x", &subject, false)
                      .status,
                  SendStatus::refused);
        testing::internal::GetCapturedStdout();
        // The missing count file shows that no command ran under UUCP, and the missing 2.txt that
        // no second job was queued under the other transport.
        EXPECT_FALSE(fs::exists(record / "count"));
        EXPECT_FALSE(fs::exists(queue / "2.txt"));
        EXPECT_FALSE(fs::exists(dir / "mailtext."));
    }
}

TEST_F(UucpTest, MessageFileParsesAndIsDeletedAfterSuccess) {
    // uucpreply is expected in the Reply-To header and fullname in brackets after the From
    // address. That address uses uucphost, not host.
    test_context().settings.uucpreply = "joe@uu";
    test_context().settings.fullname = "Joe";
    set_piped_input("Hello\nworld\n");
    std::string subject = "Sked";
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@b c!d", &subject, false)
                  .status,
              SendStatus::sent);
    EXPECT_FALSE(fs::exists(dir / "uucpmail."));
    EXPECT_FALSE(fs::exists(dir / "mailtext."));
    // The second recipient's copy was the last one handed over.
    std::string cmd = "python3 '" + check_script() + "' '" + (record / "message").string() + "' lf '" +
                      (dir / "exp").string() + "' 'unixfrom=joe remote from uunode' To=c!d Cc=a@b "
                      "Subject=Sked 'From=joe@uunode (Joe)' Reply-To=joe@uu Lines=2 "
                      "'Message-Id=<2@uunode>'";
    // The checker compares the body with this file, so it must be there before the command runs.
    // Its two lines match the expected Lines=2.
    write_file(dir / "exp", "Hello\nworld\n");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Each recipient's copy draws a number of its own, so two recipients leave 2 in the file, and
    // the copy checked above carries the Message-Id with 2.
    EXPECT_EQ(read_file(queue / "seqf"), "2\n");
    // No job files under UUCP.
    EXPECT_EQ(queue_files(), std::vector<std::string>{"seqf"});
}

// A send draws nothing itself: the notes of its way reach the caller in turn, and the
// end says how the list went, under either transport.
TEST_F(UucpTest, NotesComeInTurnAndTheSendDrawsNothing) {
    using S = SendStatus;
    // A transport with the full list of notes its send must report, in order.
    struct Case {
        Transport transport;
        std::vector<SendStatus> notes;
    };
    const Case cases[] = {
        // The hand-over fails for a@b only.
        {TRANSPORT_UUCP, {S::recipient_refused, S::sending_to, S::uucp_command_failed, S::sending_to, S::handed_over}},
        {TRANSPORT_HAM, {S::recipient_refused, S::sending_to, S::job_queued, S::sending_to, S::job_queued}},
    };
    // The shell's own test serves as the hand-over: it becomes test 'a@b' != a@b, which exits with
    // 1, while the same line for c@d exits with 0. The exit status alone decides between failed
    // and handed over.
    test_context().settings.uucpcall = "test % != a@b";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transport);
        test_context().settings.transport = c.transport;
        set_piped_input("x\n");
        std::vector<SendStatus> notes;
        std::vector<std::string> texts;
        const std::string subject = "s";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // This callback only collects the notes and shows nothing, so any text in the two captures
        // would have been written by the send itself.
        const Outcome<SendStatus> end = send_message(
            composer(),
            [&](const Outcome<SendStatus>& note) {
                notes.push_back(note.status);
                texts.push_back(note.text);
            },
            nullptr, "-x a@b c@d", &subject, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The refused "-x" decides the end status. The failed hand-over to a@b does not, as a
        // failure of that kind alone ends as sent.
        EXPECT_EQ(end.status, SendStatus::refused);
        EXPECT_EQ(notes, c.notes);
        // Asserted, not just expected, because the lines below index into texts.
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[0], msg_format(test_context().catalogue, MSG_RECIPIENT_LIKE_OPTION, "-x"));
        EXPECT_EQ(texts[1], msg_format(test_context().catalogue, MSG_SENDING_TO, "a@b"));
        EXPECT_EQ(texts[3], msg_format(test_context().catalogue, MSG_SENDING_TO, "c@d"));
        // The UUCP copies drew the numbers 1 and 2 of the same sequence file.
        if (c.transport == TRANSPORT_HAM) {
            EXPECT_EQ(texts[4], msg_format(test_context().catalogue, MSG_JOB_QUEUED, 4L));
        }
    }
}

TEST_F(UucpTest, FailedHandOverKeepsTheMessageFile) {
    ::setenv("RECORD_STATUS", "3", 1);
    set_piped_input("x\n");
    testing::internal::CaptureStdout();
    // A command that fails is reported through the note for its recipient; the status of the whole
    // send stays sent.
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@b", nullptr, false)
                  .status,
              SendStatus::sent);
    std::string out = testing::internal::GetCapturedStdout();
    // The catalogue text is a pattern with a field to fill in, so only the part before its first
    // '%' can be looked for in the output.
    EXPECT_NE(out.find(msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED)
                           .substr(0, msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED).find('%'))),
              std::string::npos)
        << out;
    // The message file is deleted after a successful hand-over only, so here the unsent message is
    // still on disk.
    EXPECT_TRUE(fs::exists(dir / "uucpmail."));
}

TEST_F(UucpTest, BodyFileGoneDeletesTheMessageFileAndGoesOn) {
    // The first hand-over takes the body file away; the second copy cannot be filled.
    test_context().settings.uucpcall = "rm -f " + platform::shell_quote(test_context().settings.body_file);
    set_piped_input("x\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@b c@d e@f", nullptr, false)
                  .status,
              SendStatus::sent);
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find(msg_text(test_context().catalogue, MSG_UUCP_BODY_NOT_COPIED));
    ASSERT_NE(first, std::string::npos) << out;
    // Searching on from just after the first hit finds a second report, which shows that the
    // failure for c@d did not end the loop before e@f.
    EXPECT_NE(out.find(msg_text(test_context().catalogue, MSG_UUCP_BODY_NOT_COPIED), first + 1),
              std::string::npos);   // both later recipients tried
    // A message file without its body is of no use, so it is removed, unlike the complete one kept
    // after a failed command.
    EXPECT_FALSE(fs::exists(dir / "uucpmail."));
    // The number is drawn before the body is copied, so the two copies that failed used up numbers
    // as well.
    EXPECT_EQ(read_file(queue / "seqf"), "3\n");
}

// An empty template must not count as success merely because there is nothing to run. It is
// reported like a failed command and keeps the message file.
TEST_F(UucpTest, EmptyTemplateIsAFailureNotASend) {
    test_context().settings.uucpcall = "";
    set_piped_input("x\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@b", nullptr, false)
                  .status,
              SendStatus::sent);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED)
                           .substr(0, msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED).find('%'))),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "uucpmail."));
}

TEST_F(UucpTest, TooLongCommandEndsTheProgram) {
    test_context().settings.uucpcall = "c $ % &";
    set_piped_input("x\n");
    // 250 characters and the 7 of the template already make 257, over the limit of 256 before the
    // file name and the recipient are counted.
    std::string subject(250, 's');
    // Text 62 on the error stream (its words up to the first sign a pattern would read).
    std::string text = msg_text(test_context().catalogue, MSG_UUCP_COMMAND_TOO_LONG);
    // EXPECT_EXIT reads its last argument as a regular expression, so the text is cut before the
    // first character with a special meaning.
    text = text.substr(0, text.find_first_of(";.()[]*+?\\$^|{}"));
    // An empty pattern would match any output and prove nothing.
    ASSERT_FALSE(text.empty());
    // The send stops at the first copy, the body file kept; shown, it ends the program.
    const Outcome<SendStatus> sent =
        send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                     "a@b c@d", &subject, false);
    EXPECT_EQ(sent.status, SendStatus::uucp_command_too_long);
    EXPECT_EQ(sent.text, msg_text(test_context().catalogue, MSG_UUCP_COMMAND_TOO_LONG));
    // Only the copy for a@b drew a number; c@d was never reached.
    EXPECT_EQ(read_file(queue / "seqf"), "1\n");
    EXPECT_TRUE(fs::exists(dir / "mailtext."));
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
    // program.
    EXPECT_EXIT(show_send_outcome(test_context().settings, test_context().console, sent), ::testing::ExitedWithCode(1),
                text);
}

// copy_body writes to a file its caller has opened. The failed first call leaves that file open
// and without content, so the second call can still fill it.
TEST_F(SendTest, CopyBodyFailsWithoutTheBodyFile) {
    platform::DosFile out = platform::dos_open((dir / "out").string(), "w", platform::LineMode::binary);
    EXPECT_FALSE(copy_body(test_context().settings, out));
    write_file(dir / "mailtext.", "a\r\nb\r\n");
    EXPECT_TRUE(copy_body(test_context().settings, out));
    // Closing comes before the read, so that buffered bytes are in the file by then.
    platform::dos_close(out);
    EXPECT_EQ(read_file(dir / "out"), "a\nb\n");   // read as text, written LF under UUCP
}

// Real UUCP: uux queues the message for a test system in a spool of our own.
TEST_F(UucpTest, RealUuxQueuesTheJob) {
    // This test needs uux, a uucp user and the right to change owners; where one of them is
    // missing it is skipped and not failed.
    if (std::system("command -v uux >/dev/null 2>&1") != 0) GTEST_SKIP() << "uux not installed";
    fs::path conf = dir / "uuconf", spool = dir / "spool", pub = dir / "pub", log = dir / "log";
    fs::create_directories(conf);
    fs::create_directories(spool);
    fs::create_directories(pub);
    fs::create_directories(log);
    // uux runs as the uucp user: it must reach the configuration and own the spool.
    struct passwd* pw = ::getpwnam("uucp");
    if (!pw) GTEST_SKIP() << "no uucp user";
    // mkdtemp makes a directory only its owner can enter, so the uucp user could not reach the
    // configuration below it without these rights.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& p : {spool, pub, log})
        if (::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) GTEST_SKIP() << "cannot give the spool to uucp";
    write_file(conf / "config", "nodename uunode\nspool " + spool.string() + "\npubdir " + pub.string() +
                                    "\nlogfile " + (log / "Log").string() + "\nstatfile " +
                                    (log / "Stats").string() + "\ndebugfile " + (log / "Debug").string() +
                                    "\nsysfile " + (conf / "sys").string() + "\nportfile " +
                                    (conf / "port").string() + "\n");
    // The system must be known to uux and must allow rmail. Its port only runs /bin/false, so no
    // connection could come about even if a call were tried.
    write_file(conf / "sys", "system hosta\ncall-login *\ncall-password *\ntime any\nport testport\n"
                             "commands rmail\n");
    write_file(conf / "port", "port testport\ntype pipe\ncommand /bin/false\n");
    // The message reaches uux on standard input through "< $", and -r leaves the job in the spool
    // without starting a transfer. The template has no subject marker, so the subject travels in
    // the message header only.
    test_context().settings.uucpcall = "uux -I " + platform::shell_quote((conf / "config").string()) +
                          " -r -z - 'hosta!rmail' % < $";
    set_piped_input("over the air\n");
    std::string subject = "uux test";
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "op@hosta", &subject, false)
                  .status,
              SendStatus::sent);
    std::string out = testing::internal::GetCapturedStdout();
    // The search must find nothing here: the failure text would mean that uux ended with an error.
    // The log is added to the output to show why.
    EXPECT_EQ(out.find(msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED)
                           .substr(0, msg_text(test_context().catalogue, MSG_UUCP_COMMAND_FAILED).find('%'))),
              std::string::npos)
        << out << read_file(log / "Log");
    // The job and its data files wait in the spool of hosta.
    int files = 0;
    // The names and layout of the spool files are up to uux, so the test goes through the whole
    // tree and looks at contents.
    bool found_body = false, found_command = false;
    for (const auto& e : fs::recursive_directory_iterator(spool)) {
        if (!e.is_regular_file()) continue;
        ++files;
        std::string text = read_file(e.path());
        if (text.find("over the air") != std::string::npos) found_body = true;
        if (text.find("rmail op@hosta") != std::string::npos) found_command = true;
    }
    // The message and the request to run rmail are separate items in the spool, hence at least two
    // files.
    EXPECT_GE(files, 2);
    EXPECT_TRUE(found_body);
    EXPECT_TRUE(found_command);
    EXPECT_FALSE(fs::exists(dir / "uucpmail."));
}

}  // namespace

namespace {

// The failure concerns one copy at a time: each recipient gets its own report, and the send goes
// on and still ends as sent.
TEST_F(UucpTest, MessageFileCannotBeCreatedGoesOn) {
    fs::create_directories(dir / "uucpmail.");   // a directory stands in its place
    set_piped_input("x\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@b c@d", nullptr, false)
                  .status,
              SendStatus::sent);
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find(msg_text(test_context().catalogue, MSG_UUCP_FILE_NOT_CREATED));
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find(msg_text(test_context().catalogue, MSG_UUCP_FILE_NOT_CREATED), first + 1),
              std::string::npos);   // both recipients tried
    // No command may run for a message file that was not written.
    EXPECT_FALSE(fs::exists(record / "count"));
    // The body file is cleared away at the end although no copy was handed over.
    EXPECT_FALSE(fs::exists(dir / "mailtext."));
}

TEST_F(SendTest, BodyFileThatCannotBeCreatedEndsTheProgram) {
    // The directory no-dir is never made, so opening the body file for writing has to fail.
    test_context().settings.body_file = (dir / "no-dir" / "mailtext.").string();
    int lines = 0;
    // The collecting step is tried by itself first, then through send_message below, which must
    // turn the same failure into its own status.
    const Outcome<BodyStatus> body = collect_body(composer(), nullptr, lines, "a", "s");
    EXPECT_EQ(body.status, BodyStatus::file_not_created);
    EXPECT_EQ(body.text, msg_format(test_context().catalogue, MSG_BODY_FILE_NOT_CREATED,
                                    test_context().settings.body_file.c_str()));
    // The send stops there, nothing queued; shown, it ends the program.
    const std::string subject = "s";
    const Outcome<SendStatus> sent = send_message(
        composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr, "a", &subject, false);
    EXPECT_EQ(sent.status, SendStatus::body_file_not_created);
    // Not even a sequence file is there: the body is collected before any number is drawn.
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
    // This failure exits with 255, while a command that is too long exits with 1. The empty
    // pattern matches any output, so only the code is checked.
    EXPECT_EXIT(show_send_outcome(test_context().settings, test_context().console, sent),
                ::testing::ExitedWithCode(255), "");
}

}  // namespace
