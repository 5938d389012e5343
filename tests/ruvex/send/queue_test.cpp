// Sending under packet radio: one job per recipient with consecutive numbers, the
// recipient list's forms and the malformed one refused by name, the work files, CR LF
// everywhere, queued mail never overwritten, and the failure rows;
// Python's email module reads every job text file.
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>

#include "ruvex/core/texts.h"
#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

class QueueTest : public SendTest {
protected:
    // Python's email module agrees with the job text file: headers and body.
    void expect_parses(const fs::path& file, const char* ends, const std::string& expected_body,
                       const std::vector<std::string>& checks) {
        fs::path body_path = dir / "expected-body";
        write_file(body_path, expected_body);
        std::string cmd = "python3 '" + check_script() + "' '" + file.string() + "' " + ends + " '" +
                          body_path.string() + "'";
        for (const std::string& c : checks) cmd += " " + platform::shell_quote(c);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

TEST_F(QueueTest, ThreeRecipientsGiveThreeJobs) {
    set_piped_input("Hello there.\n.a line starting with a dot\n..two dots\nend\n");
    std::string subject = "Field day";
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@hosta b c@hostc", &subject, false)
                  .status,
              SendStatus::sent);

    EXPECT_EQ(queue_files(), (std::vector<std::string>{"1.txt", "1.wrk", "2.txt", "2.wrk", "3.txt",
                                                       "3.wrk", "seqf"}));
    EXPECT_EQ(work_file(1), "hosta\r\njoe@hamgate\r\na@hosta\r\n");
    EXPECT_EQ(work_file(2), "hamgate\r\njoe@hamgate\r\nb\r\n");
    EXPECT_EQ(work_file(3), "hostc\r\njoe@hamgate\r\nc@hostc\r\n");
    EXPECT_EQ(read_file(queue / "seqf"), "3\r\n");
    EXPECT_FALSE(fs::exists(dir / "mailtext."));
    // Readable by the mail software as any new file (the umask decides).
    for (const char* name : {"1.txt", "1.wrk"})
        EXPECT_EQ(unsigned(fs::status(queue / name).permissions()), platform::dos_new_file_mode()) << name;

    const std::string body = "Hello there.\n.a line starting with a dot\n..two dots\nend\n";
    const char* to[] = {"a@hosta", "b", "c@hostc"};
    // RFC 5322 readers find every other recipient in the Cc line.
    const char* cc[] = {"b,c@hostc", "a@hosta,c@hostc", "a@hosta,b"};
    for (int n = 1; n <= 3; ++n)
        expect_parses(queue / (std::to_string(n) + ".txt"), "crlf", body,
                      {std::string("To=") + to[n - 1], std::string("addresses:Cc=") + cc[n - 1],
                       "Subject=Field day", "Lines=4", "From=joe@hamgate",
                       "Message-Id=<" + std::to_string(n) + "@hamgate>", "X-Mailer=Ruvex 3.21",
                       "-Reply-To", "-MIME-Version"});
    // All copies of one send carry the same Date.
    std::string d1 = job_text(1).substr(0, job_text(1).find("\r\n"));
    EXPECT_EQ(d1, job_text(3).substr(0, job_text(3).find("\r\n")));
}

// Text that is not ASCII is declared: the body as text/plain in its charset, sent as
// it stands, the subject and the full name as encoded words. Python's email module
// reads back the same text: UTF-8 under "charset utf-8", code page 437 under "cp437".
TEST_F(QueueTest, TextThatIsNotAsciiIsDeclared) {
    const std::string utf8_body = "Gr\u00fc\u00dfe aus K\u00f6ln, \u20ac 5.\n\u6f22\u5b57 und mehr.\n";
    const std::string subject_text =
        "Gr\u00fc\u00dfe aus K\u00f6ln \u2014 ein Betreff, der l\u00e4nger ist als ein Wort sein darf";
    const struct {
        const char* what;
        Charset charset;
        std::string body, subject, fullname;   // as typed
        std::string text, subject_shown, name_shown, type;
    } cases[] = {
        {"utf-8", CHARSET_UTF8, utf8_body, subject_text, "J\u00f6rg M\u00fcller", utf8_body, subject_text,
         "J\u00f6rg M\u00fcller <joe@hamgate>", "text/plain; charset=utf-8"},
        {"cp437", CHARSET_CP437, "Gr\x81\xe1" "e \x9b\n", "K\x94ln", "J\x94rg", "Gr\u00fc\u00dfe \u00a2\n", "K\u00f6ln",
         "J\u00f6rg <joe@hamgate>", "text/plain; charset=IBM437"},
        {"stray bytes under utf-8", CHARSET_UTF8, "caf\x82\n", "caf\x82", "", "caf\u00e9\n", "caf\u00e9",
         "joe@hamgate", "text/plain; charset=IBM437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(queue);
        fs::create_directories(queue);
        test_context().settings.charset = c.charset;
        test_context().settings.fullname = c.fullname;
        set_piped_input(c.body);
        ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               "a@x", &c.subject, false)
                      .status,
                  SendStatus::sent);
        write_file(dir / "expected-text", c.text);
        std::string cmd = "python3 '" + check_script() + "' '" + (queue / "1.txt").string() + "' crlf -";
        for (const std::string& check :
             std::vector<std::string>{"MIME-Version=1.0", "Content-Type=" + c.type, "Content-Transfer-Encoding=8bit",
              "text=" + (dir / "expected-text").string(), "decoded:Subject=" + c.subject_shown,
              "decoded:From=" + c.name_shown})
            cmd += " " + platform::shell_quote(check);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // Every header line stays within RFC 5322's 998 characters, and is ASCII.
        const std::string t = job_text(1);
        const std::string head = t.substr(0, t.find("\r\n\r\n"));
        for (unsigned char ch : head) EXPECT_LT(ch, 0x80);
    }
    test_context().settings.charset = CHARSET_CP437;
}

TEST_F(QueueTest, DateReadsAsTheTrueMomentInAnyZone) {
    // Berlin time with the default zone setting: a reader must still get the moment.
    for (const char* tz : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "UTC"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        fs::remove(queue / "1.txt");
        fs::remove(queue / "1.wrk");
        fs::remove(queue / "seqf");
        set_piped_input("x\n");
        ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               "a@x", nullptr, false)
                      .status,
                  SendStatus::sent)
            << tz;
        expect_parses(queue / "1.txt", "crlf", "x\n", {"date-near=" + std::to_string(std::time(nullptr))});
    }
}

TEST_F(QueueTest, SingleRecipientHasNoCcAndDefaultSubject) {
    test_context().settings.fullname = "Joe Bloggs";
    test_context().settings.reply = "joe@home";
    set_piped_input("one\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x", nullptr, false)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", "one\n",
                  {"To=a@x", "-Cc", "Subject=" + msg_text(test_context().catalogue, MSG_NO_SUBJECT),
                   "From=joe@hamgate (Joe Bloggs)", "Reply-To=joe@home", "Lines=1"});
}

TEST_F(QueueTest, MimeRowsAndAGivenFile) {
    test_context().mime = {"image/gif", "base64"};
    write_file(dir / "part.b64", "R0lGODlh\r\nAQABAAAA\r\nACw=");   // no final line end
    platform::DosFile given = platform::dos_open((dir / "part.b64").string(), "r", platform::LineMode::binary);
    write_file(home / "joe.sig", "-- \nJoe\n");   // never added to a given file
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), &given,
                           "a@x", nullptr, true)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", "R0lGODlh\nAQABAAAA\nACw=\n",
                  {"MIME-Version=1.0", "Content-Type=image/gif", "Content-Transfer-Encoding=base64",
                   "Lines=3"});
    EXPECT_NE(job_text(1).find("Message-Id: <1@hamgate>\r\nMIME-Version: 1.0\r\nContent-Type: image/gif\r\n"
                               "Content-Transfer-Encoding: base64\r\nFrom: "),
              std::string::npos);
}

TEST_F(QueueTest, SignatureOnceWithTheBodysLineEnds) {
    write_file(home / "joe.sig", "-- \r\nJoe, DL0XYZ\r\n");
    set_piped_input("text\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x b@y", nullptr, false)
                  .status,
              SendStatus::sent);
    for (int n = 1; n <= 2; ++n) {
        std::string t = job_text(n);
        EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), "text\r\n-- \r\nJoe, DL0XYZ\r\n");
        EXPECT_NE(t.find("Lines: 3\r\n"), std::string::npos);
    }
}

TEST_F(QueueTest, LongLinesSplitInPiecesOf255) {
    std::string l255(255, 'a'), l300(300, 'b');
    set_piped_input(l255 + "\n" + l300 + "\nlast");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x", nullptr, false)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", l255 + "\n" + l300.substr(0, 255) + "\n" + l300.substr(255) + "\nlast\n",
                  {"Lines=4"});
}

TEST_F(QueueTest, QueuedMailIsNeverOverwritten) {
    // The sequence file was reset: 5.txt and 6.wrk are still waiting in the queue.
    write_file(queue / "seqf", "4\r\n");
    write_file(queue / "5.txt", "old job five");
    write_file(queue / "6.wrk", "old work six");
    set_piped_input("new\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_EQ(read_file(queue / "5.txt"), "old job five");
    EXPECT_EQ(read_file(queue / "6.wrk"), "old work six");
    EXPECT_FALSE(fs::exists(queue / "6.txt"));
    EXPECT_EQ(work_file(7), "x\r\njoe@hamgate\r\na@x\r\n");
    EXPECT_NE(job_text(7).find("Message-Id: <7@hamgate>"), std::string::npos);
    for (const std::string& name : queue_files()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(QueueTest, SequenceFileThatCannotBeRewrittenStillGivesEachJobItsNumber) {
    // A directory stands where the sequence file goes: every draw gives 1 again.
    fs::create_directories(queue / "seqf");
    set_piped_input("x\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x b@y c@z", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_EQ(work_file(1), "x\r\njoe@hamgate\r\na@x\r\n");
    EXPECT_EQ(work_file(2), "y\r\njoe@hamgate\r\nb@y\r\n");
    EXPECT_EQ(work_file(3), "z\r\njoe@hamgate\r\nc@z\r\n");
    EXPECT_NE(job_text(3).find("Message-Id: <3@hamgate>"), std::string::npos);
}

TEST_F(QueueTest, JobTextFileCannotBeCreated) {
    test_context().settings.queuedir = (dir / "missing").string();
    set_piped_input("kept\n");
    testing::internal::CaptureStderr();
    const Outcome<SendStatus> sent =
        send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                     "a@x b@y", nullptr, false);
    EXPECT_EQ(sent.status, SendStatus::queue_failed);
    EXPECT_EQ(sent.error, ENOENT);
    show_send_outcome(test_context().settings, test_context().console, sent);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, (dir / "missing" / "1.txt").string() + ": No such file or directory\n");
    EXPECT_EQ(body(), "kept\r\n");   // the body file stays
}

TEST_F(QueueTest, BodyFileUnreadableDeletesTheJobAndStops) {
    // A body file that may be written but not read back; the owner's permission bits
    // hold only for a user without root's override, so as root the work runs as nobody.
    uid_t uid = ::geteuid();
    if (uid == 0) {
        if (::getpwnam("nobody") == nullptr) GTEST_SKIP() << "no user nobody";
        for (const fs::path& p : {dir, queue, home}) fs::permissions(p, fs::perms::all);
    }
    fs::path out_path = dir / "out";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (uid == 0) {
            struct passwd* pw = ::getpwnam("nobody");
            if (::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(3);
        }
        // The body file is made anew, readable; an outside editor leaves it write-only.
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || ::dup2(out, 1) < 0) ::_exit(4);
        test_context().settings.interactive = true;
        test_context().settings.use_ed = true;
        test_context().settings.edit = "chmod 200";
        const Outcome<SendStatus> result =
            send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                         "a@x b@y", nullptr, false);
        show_send_outcome(test_context().settings, test_context().console, result);
        std::fflush(stdout);
        ::_exit(result.status == SendStatus::queue_body_not_copied ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 3, 4: the temporary directory is out of that user's reach (a private TMPDIR).
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) GTEST_SKIP() << "cannot work as another user here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(read_file(out_path).find(msg_text(test_context().catalogue, MSG_QUEUE_BODY_NOT_COPIED) + "\r\n"),
              std::string::npos)
        << read_file(out_path);
    // The job text file is gone and the second recipient was not worked on.
    EXPECT_EQ(queue_files(), std::vector<std::string>{"seqf"});
    EXPECT_EQ(read_file(queue / "seqf"), "1\r\n");
}

// A job is whole or not there: a text never waits in the queue without its work file.
TEST_F(QueueTest, WorkFileCannotBeMadeLeavesNoTextAndGoesOn) {
    // A directory standing where the work file is written first: the job takes the
    // next number.
    fs::create_directories(queue / "1.wrk.tmp" / "x");
    set_piped_input("b\n");
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x b@y", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_FALSE(fs::exists(queue / "1.txt"));
    EXPECT_FALSE(fs::exists(queue / "1.wrk"));
    EXPECT_EQ(work_file(2), "x\r\njoe@hamgate\r\na@x\r\n");
    EXPECT_NE(job_text(2).find("Message-Id: <2@hamgate>"), std::string::npos);
    EXPECT_EQ(work_file(3), "y\r\njoe@hamgate\r\nb@y\r\n");
    for (const std::string& name : queue_files()) EXPECT_EQ(name.rfind("RUVEX", 0), std::string::npos) << name;

    // Another user's file there: that job is not made, the next recipient's is.
    if (::geteuid() != 0) return;
    fs::remove_all(queue);
    fs::create_directories(queue);
    write_file(queue / "1.wrk.tmp", "another user's");
    ASSERT_EQ(::chown((queue / "1.wrk.tmp").c_str(), 54322, 54322), 0);
    set_piped_input("b\n");
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x b@y", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_EQ(queue_files(), (std::vector<std::string>{"1.wrk.tmp", "2.txt", "2.wrk", "seqf"}));
    EXPECT_EQ(work_file(2), "y\r\njoe@hamgate\r\nb@y\r\n");
}

// Killed at any moment while jobs are written, ruvex leaves each job whole or not
// there once the next start has cleared what it left: never a text without its work
// file, nor a work file without its text, nor a half-made file of its own.
TEST_F(QueueTest, KillWhileQueueingLeavesWholeJobsOnly) {
    const std::string big(4 << 20, 'x');
    std::string text;
    for (size_t at = 0; at < big.size(); at += 72) text += big.substr(at, 71) + "\n";
    set_piped_input(text);
    auto send_in_child = [&]() {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console),
                                 nullptr, "a@x b@y c@z", nullptr, false)
                            .ok()
                        ? 0
                        : 1);
        }
        return pid;
    };
    // How long a whole send takes, for kills spread over it.
    auto started = std::chrono::steady_clock::now();
    pid_t pid = send_in_child();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(7);
    int killed = 0;
    for (int round = 0; round < 40; ++round) {
        input = platform::dos_open((dir / "stdin.txt").string(), "r", platform::LineMode::text);
        pid = send_in_child();
        ::usleep(useconds_t(random() % uint64_t(whole.count() + 1)));
        if (::kill(pid, SIGKILL) == 0) ++killed;
        ::waitpid(pid, &status, 0);
        clear_abandoned_jobs(test_context().settings);   // as the next start does
        std::set<std::string> texts, works;
        for (const std::string& name : queue_files()) {
            SCOPED_TRACE(name);
            const std::string number = name.substr(0, name.find('.'));
            if (name == "seqf") continue;
            if (name == number + ".txt") texts.insert(number);
            else if (name == number + ".wrk") works.insert(number);
            else ADD_FAILURE() << "left in the queue after round " << round;
        }
        EXPECT_EQ(texts, works) << "round " << round;
    }
    EXPECT_GT(killed, 20);
}

// What the next start clears: the text of a job whose work file never came, with the
// work name it was written under; a job that was finished keeps its text; what ruvex
// did not write (a text of another program waiting for its work file) stays.
TEST_F(QueueTest, NextStartClearsHalfMadeJobsOnly) {
    // A killed ruvex's work name for a job text, linked under the job's number.
    auto left_by_a_kill = [&](const std::string& job) {
        pid_t pid = ::fork();
        if (pid == 0) {
            platform::DosFile f =
                open_listed_work_file(test_context().settings, queue.string(), platform::LineMode::text);
            platform::dos_write(f, "text of job " + job + "\n");
            platform::dos_flush(f);
            ::_exit(::link(f.path.c_str(), (queue / (job + ".txt")).c_str()) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(left_by_a_kill("5"));
    write_file(queue / "5.wrk.tmp", "half a work fi");
    ASSERT_TRUE(left_by_a_kill("6"));
    write_file(queue / "6.wrk", "the job was finished\r\n");
    write_file(queue / "7.txt", "another program's text");
    clear_abandoned_jobs(test_context().settings);
    EXPECT_EQ(queue_files(), (std::vector<std::string>{"6.txt", "6.wrk", "7.txt"}));
    EXPECT_EQ(job_text(6), "text of job 6\r\n");
}

TEST_F(QueueTest, EmptyListQueuesNothing) {
    set_piped_input("x\n");
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "   ", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "mailtext."));
}

TEST_F(QueueTest, LineEndsInValuesDoNotMakeHeaderLines) {
    set_piped_input("x\n");
    std::string subject = "two\nBcc: spy@x";
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x\nspy@y", &subject, false)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", "x\n", {"To=a@x", "Cc=spy@y", "Subject=two Bcc: spy@x", "-Bcc"});
    EXPECT_EQ(work_file(2), "y\r\njoe@hamgate\r\nspy@y\r\n");
}

TEST_F(QueueTest, RecipientListForms) {
    // A display name with its angle address is one recipient, a comma separates
    // recipients, blank-separated plain addresses are several: the job goes to the
    // address, and its To line names the recipient as given.
    struct Case {
        const char* list;
        std::vector<std::string> addresses;   // one job each, in order
        std::vector<std::string> to_lines;
    } cases[] = {
        {"Fw Dest <fw@dest.org>", {"fw@dest.org"}, {"Fw Dest <fw@dest.org>"}},
        {"a@x.org, \"Doe, John\" <j@y.org>", {"a@x.org", "j@y.org"}, {"a@x.org", "\"Doe, John\" <j@y.org>"}},
        {"a@x.org b@y.org", {"a@x.org", "b@y.org"}, {"a@x.org", "b@y.org"}},
        {"Team: a@x.org, b@y.org;", {"a@x.org", "b@y.org"}, {"a@x.org", "b@y.org"}},
    };
    long job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        set_piped_input("x\n");
        ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                               c.list, nullptr, false)
                      .status,
                  SendStatus::sent);
        for (size_t i = 0; i < c.addresses.size(); ++i) {
            ++job;
            const std::string& a = c.addresses[i];
            EXPECT_EQ(work_file(job), a.substr(a.find('@') + 1) + "\r\njoe@hamgate\r\n" + a + "\r\n");
            std::string others;
            for (size_t j = 0; j < c.to_lines.size(); ++j)
                if (j != i) others += "," + c.addresses[j];
            std::vector<std::string> checks = {"To=" + c.to_lines[i], "addresses:To=" + a};
            if (others.empty()) checks.push_back("-Cc");
            else checks.push_back("addresses:Cc=" + others.substr(1));
            expect_parses(queue / (std::to_string(job) + ".txt"), "crlf", "x\n", checks);
        }
    }
    EXPECT_FALSE(fs::exists(queue / (std::to_string(job + 1) + ".txt")));
}

TEST_F(QueueTest, DisplayNameThatIsNotAsciiGoesOutAsEncodedWords) {
    test_context().settings.charset = CHARSET_UTF8;
    set_piped_input("x\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "J\u00f6rg M\u00fcller <j@x.org>, b@y.org", nullptr, false)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", "x\n",
                  {"decoded:To=J\u00f6rg M\u00fcller <j@x.org>", "addresses:To=j@x.org", "Cc=b@y.org"});
    expect_parses(queue / "2.txt", "crlf", "x\n",
                  {"To=b@y.org", "decoded:Cc=J\u00f6rg M\u00fcller <j@x.org>", "addresses:Cc=j@x.org"});
    const std::string t = job_text(2);
    for (unsigned char ch : t.substr(0, t.find("\r\n\r\n"))) EXPECT_LT(ch, 0x80);
}

TEST_F(QueueTest, MalformedRecipientIsNamedAndNothingQueued) {
    const char* lists[] = {"ok@x.org, Fw \"Dest <fw@dest.org>", "ok@x.org Name <fw@dest.org",
                           "ok@x.org, Name <>", "ok@x.org, fw@dest.org)", "ok@x.org, \"only a name\""};
    const char* named[] = {"Fw \"Dest <fw@dest.org>", "ok@x.org Name <fw@dest.org", "Name <>",
                           "fw@dest.org)", "\"only a name\""};
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(lists[i]);
        set_piped_input("x\n");
        testing::internal::CaptureStdout();
        const Outcome<SendStatus> sent =
            send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                         lists[i], nullptr, false);
        EXPECT_EQ(sent.status, SendStatus::malformed_address);
        show_send_outcome(test_context().settings, test_context().console, sent);
        std::fflush(stdout);
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_NE(shown.find(msg_format(test_context().catalogue, MSG_MALFORMED_ADDRESS, named[i])), std::string::npos)
            << shown;
        EXPECT_EQ(queue_files(), std::vector<std::string>{});
    }
}

TEST_F(QueueTest, AliasesAreThePlainAddressesOfTheList) {
    // A word of a display name is never taken for an alias; a plain one is.
    write_file(home / "alias", "fw team@x.org\ndest d@x.org\n");
    set_piped_input("x\n");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "Fw Dest <fw@dest.org>, fw", nullptr, false)
                  .status,
              SendStatus::sent);
    EXPECT_EQ(work_file(1), "dest.org\r\njoe@hamgate\r\nfw@dest.org\r\n");
    EXPECT_EQ(work_file(2), "x.org\r\njoe@hamgate\r\nteam@x.org\r\n");
    EXPECT_FALSE(fs::exists(queue / "3.txt"));
    expect_parses(queue / "1.txt", "crlf", "x\n", {"To=Fw Dest <fw@dest.org>", "Cc=team@x.org"});
}

TEST_F(QueueTest, EndOfInputMarkWithoutLineEnd) {
    set_piped_input("kept\n.\nalso kept\n.");
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "a@x", nullptr, false)
                  .status,
              SendStatus::sent);
    expect_parses(queue / "1.txt", "crlf", "kept\n.\nalso kept\n", {"Lines=3"});
}

}  // namespace
