// The queue list: jobs with their lock marks, pages in job-number order at any
// height, an empty queue, the removal answers (a job, "!" and a job, the unlock
// letter and a job), jobs named by words, the text file's extension, long work-file
// lines, and answers that are no job deleting nothing anywhere.
#include "send_fixture.h"

#include "platform/console.h"
#include "platform/screen.h"
#include "support/fresh_context.h"

namespace {

class QueueListTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
        set_colour_set(test_context().settings, true);
    }
    void TearDown() override {
        platform::console_set_mode(platform::ConsoleMode::line);
        SendTest::TearDown();
    }
    QueueList list;   // the list on the screen
    void job(int n, bool locked = false) {
        std::string base = (queue / std::to_string(n)).string();
        write_file(base + ".wrk", "host" + std::to_string(n) + "\r\nsender" + std::to_string(n) +
                                      "@hamgate\r\nrecipient" + std::to_string(n) + "@far\r\n");
        write_file(base + ".txt", "text of job " + std::to_string(n) + "\r\n");
        if (locked) write_file(base + ".lck", "");
    }
    std::string pattern() const { return test_context().settings.queuedir + "/*.wrk"; }
    // Answers of the removal prompt, each ended with Enter; the empty one ends the list.
    static void answers(std::initializer_list<std::string> lines) {
        for (const std::string& line : lines) {
            platform::key_script_bytes(line);
            platform::key_script_bytes("\r");
        }
    }
    static std::string message_line() { return platform::row_text(24); }
    static bool shows(const std::string& row, const std::string& text) {
        return row.find(text) != std::string::npos;
    }
};

TEST_F(QueueListTest, JobsWithTheirLockMarks) {
    job(5);
    job(7, true);
    ASSERT_TRUE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    EXPECT_TRUE(shows(platform::row_text(1),
                      msg_format(test_context().catalogue, MSG_QUEUE_HEADING, test_context().settings.queuedir.c_str())
                          .substr(0, 20)));
    EXPECT_EQ(platform::row_text(2).substr(0, msg_text(test_context().catalogue, MSG_QUEUE_COLUMNS).size()),
              msg_text(test_context().catalogue, MSG_QUEUE_COLUMNS));
    EXPECT_EQ(platform::cell_at(1, 2).attr, test_context().settings.colours.message);
    std::string five = msg_format(test_context().catalogue, MSG_QUEUE_JOB_LINE, ' ', "5", "host5", "recipient5@far",
                                  "sender5@hamgate");
    std::string seven = msg_format(test_context().catalogue, MSG_QUEUE_JOB_LINE, 'L', "7", "host7", "recipient7@far",
                                   "sender7@hamgate");
    EXPECT_EQ(platform::row_text(3).substr(0, five.size() - 2), five.substr(0, five.size() - 2));
    EXPECT_EQ(platform::row_text(4).substr(0, seven.size() - 2), seven.substr(0, seven.size() - 2));
}

// The job column of each list row (rows 3 on), and the line that names the page.
std::vector<std::string> listed_jobs(int first, int last) {
    std::vector<std::string> jobs;
    for (int row = first; row <= last; ++row) {
        std::string text = platform::row_text(row);
        if (text.size() < 3 || text[2] == ' ') continue;
        jobs.push_back(text.substr(2, text.find(' ', 2) - 2));
    }
    return jobs;
}

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back(std::to_string(n));
    return out;
}

TEST_F(QueueListTest, EveryJobInPagesInJobNumberOrder) {
    struct Case {
        int rows, jobs;
        std::vector<int> page_ends;   // the last job of each page
    };
    // Rows 3 to rows - 2 hold the jobs when all fit; else rows - 2 names the page.
    const Case cases[] = {
        {25, 21, {21}},
        {25, 22, {20, 22}},
        {24, 20, {20}},
        {24, 21, {19, 21}},
        {24, 45, {19, 38, 45}},
        {43, 45, {38, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.jobs) + " jobs");
        for (const std::string& name : queue_files()) fs::remove(queue / name);
        platform::screen_init(c.rows, 80);
        for (int n = 1; n <= c.jobs; ++n) job(n);
        ASSERT_TRUE(show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list,
                                     pattern()));
        int first = 1;
        for (size_t page = 0; page < c.page_ends.size(); ++page) {
            const bool paged = c.page_ends.size() > 1;
            const int last_row = paged ? c.rows - 3 : c.rows - 2;
            EXPECT_EQ(listed_jobs(3, last_row), numbers(first, c.page_ends[page])) << "page " << page;
            std::string page_text =
                paged ? msg_format(test_context().catalogue, MSG_PAGE_OF_LIST, first, c.page_ends[page], c.jobs) : "";
            EXPECT_EQ(platform::row_text(c.rows - 2).substr(0, page_text.size()), page_text);
            first = c.page_ends[page] + 1;
            // PgDn at the prompt turns the page; the prompt asks on.
            platform::key_script_push(platform::event_for_code(KEY_PGDN));
            answers({""});
            EXPECT_FALSE(
                answer_removal_prompt(test_context().settings, test_context().catalogue, test_context().console, list));
        }
        // PgUp goes back to the first page; no text 125 hides anything.
        for (size_t page = 0; page < c.page_ends.size(); ++page)
            platform::key_script_push(platform::event_for_code(KEY_PGUP));
        answers({""});
        EXPECT_FALSE(
            answer_removal_prompt(test_context().settings, test_context().catalogue, test_context().console, list));
        EXPECT_EQ(listed_jobs(3, 4), numbers(1, 2));
        EXPECT_FALSE(shows(message_line(), msg_text(test_context().catalogue, MSG_QUEUE_MORE_JOBS)));
    }
}

TEST_F(QueueListTest, JobsNamedByWordsAreListedAndRemovedByName) {
    job(10);
    job(9);
    write_file(queue / "lfonly.wrk", "hostx\nsenderx\nrecipientx\n");
    write_file(queue / "lfonly.txt", "text\n");
    // A name longer than the job column, or one that cannot be typed, is not listed.
    write_file(queue / "muchtoolongname.wrk", "h\r\ns\r\nr\r\n");
    write_file(queue / "ctl\x01.wrk", "h\r\ns\r\nr\r\n");
    ASSERT_TRUE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    EXPECT_EQ(listed_jobs(3, 23), (std::vector<std::string>{"9", "10", "lfonly"}));
    EXPECT_TRUE(shows(platform::row_text(5), "recipientx"));
    answers({"lfonly"});
    ASSERT_TRUE(answer_removal_prompt(test_context().settings, test_context().catalogue, test_context().console, list));
    EXPECT_FALSE(fs::exists(queue / "lfonly.wrk"));
    EXPECT_FALSE(fs::exists(queue / "lfonly.txt"));
    // The list shows what the queue holds now.
    EXPECT_EQ(listed_jobs(3, 23), (std::vector<std::string>{"9", "10"}));
    EXPECT_TRUE(fs::exists(queue / "muchtoolongname.wrk"));
}

// A work file that cannot be opened is left out, and text 21 says so on the drawn list.
TEST_F(QueueListTest, AWorkFileThatCannotBeOpenedIsNamed) {
    job(4);
    job(8);
    fs::permissions(queue / "8.wrk", fs::perms::none);
    if (std::FILE* f = std::fopen((queue / "8.wrk").c_str(), "r")) {
        std::fclose(f);
        GTEST_SKIP() << "every file can be read here (root)";
    }
    ASSERT_TRUE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    EXPECT_EQ(listed_jobs(3, 23), std::vector<std::string>{"4"});
    EXPECT_TRUE(
        shows(message_line(),
              msg_format(test_context().catalogue, MSG_CANNOT_OPEN, (queue / "8.wrk").string().c_str()).substr(0, 20)))
        << message_line();
}

TEST_F(QueueListTest, TheTextFileGoesWithTheQueueExtension) {
    test_context().settings.ham_ext = ".msg";
    job(25);
    fs::rename(queue / "25.txt", queue / "25.msg");
    EXPECT_TRUE(remove_queued_job(test_context().settings, test_context().catalogue, "25", false).ok());
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(QueueListTest, LongWorkFileLinesAreCutToTheirColumns) {
    const std::string long_host(70, 'h'), long_sender(200, 's');
    write_file(queue / "3.wrk", long_host + "\r\n" + long_sender + "\r\nrcpt@far\r\n");
    ASSERT_TRUE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    std::string expected = msg_format(test_context().catalogue, MSG_QUEUE_JOB_LINE, ' ', "3",
                                      long_host.substr(0, 63).c_str(), "rcpt@far", long_sender.substr(0, 63).c_str());
    strip_newline(expected);
    EXPECT_EQ(platform::row_text(3).substr(0, expected.size()), expected);
    EXPECT_LE(expected.size(), size_t(80));
}

TEST_F(QueueListTest, EmptyQueueSaysSoAndWaitsForContinue) {
    EXPECT_FALSE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    EXPECT_TRUE(shows(platform::row_text(3), msg_text(test_context().catalogue, MSG_QUEUE_EMPTY)));
    platform::key_script_bytes("x\rz");
    list_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, pattern());
    EXPECT_EQ(read_key(), 'z');   // left by Enter, no removal prompt asked
    EXPECT_FALSE(test_context().console.screen_valid);
}

TEST_F(QueueListTest, RemovingJobs) {
    struct Case {
        const char* job;
        bool locked, force;
        RemovalStatus result;
        int text;            // the text of a failure, 0 for none
        bool files_left;     // .wrk and .txt
        bool lock_left;
    };
    const Case cases[] = {
        {"7", true, false, RemovalStatus::locked, MSG_QUEUE_JOB_LOCKED, true, true},
        {"7", true, true, RemovalStatus::removed, 0, false, false},
        {"5", false, false, RemovalStatus::removed, 0, false, false},
        {"5", false, true, RemovalStatus::removed, 0, false, false},
        {"9", false, false, RemovalStatus::work_not_deleted, MSG_QUEUE_WORK_NOT_DELETED, false, false},   // no such job
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.job) + (c.force ? " forced" : ""));
        platform::clrscr();
        int n = std::stoi(c.job);
        if (n != 9) job(n, c.locked);
        const Outcome<RemovalStatus> removal =
            remove_queued_job(test_context().settings, test_context().catalogue, c.job, c.force);
        EXPECT_EQ(removal.status, c.result);
        EXPECT_EQ(removal.text, c.text ? msg_format(test_context().catalogue, c.text, c.job) : std::string());
        std::string base = (queue / c.job).string();
        EXPECT_EQ(fs::exists(base + ".wrk"), c.files_left);
        EXPECT_EQ(fs::exists(base + ".txt"), c.files_left);
        EXPECT_EQ(fs::exists(base + ".lck"), c.lock_left);
        for (const std::string& name : queue_files()) EXPECT_EQ(name.find(".del"), std::string::npos) << name;
        fs::remove(base + ".wrk");
        fs::remove(base + ".txt");
        fs::remove(base + ".lck");
    }
}

// The station locks the job just as its work file is taken out of the queue: the lock
// is a link to the name the work file is renamed to, so it comes into being with the
// rename. The job is put back whole and said to be locked.
TEST_F(QueueListTest, AJobLockedBetweenTheRenameAndTheRemovalIsPutBack) {
    job(7);
    const fs::path lock = queue / "7.lck";
    fs::create_symlink(queue / ("7.del" + std::to_string(::getpid())), lock);
    ASSERT_FALSE(fs::exists(lock));   // no lock when the removal looks first
    const Outcome<RemovalStatus> removal =
        remove_queued_job(test_context().settings, test_context().catalogue, "7", false);
    EXPECT_EQ(removal.status, RemovalStatus::locked);
    EXPECT_EQ(removal.text, msg_format(test_context().catalogue, MSG_QUEUE_JOB_LOCKED, "7"));
    EXPECT_EQ(read_file(queue / "7.wrk"), "host7\r\nsender7@hamgate\r\nrecipient7@far\r\n");
    EXPECT_EQ(read_file(queue / "7.txt"), "text of job 7\r\n");
    fs::remove(lock);
    EXPECT_EQ(queue_files(), (std::vector<std::string>{"7.txt", "7.wrk"}));
}

TEST_F(QueueListTest, AnswersOfTheRemovalPrompt) {
    job(5);
    job(7, true);
    // 7 is locked: refused, a key to go on; the unlock letter takes only the lock.
    answers({"7"});
    platform::key_script_bytes(" ");
    answers({"u7", ""});
    list_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, pattern());
    EXPECT_TRUE(fs::exists(queue / "7.wrk"));
    EXPECT_TRUE(fs::exists(queue / "7.txt"));
    EXPECT_FALSE(fs::exists(queue / "7.lck"));
    EXPECT_TRUE(fs::exists(queue / "5.wrk"));

    write_file(queue / "7.lck", "");
    platform::clrscr();
    answers({"!7", "5", ""});
    list_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, pattern());
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(QueueListTest, AnswersThatAreNoJobNumberDeleteNothing) {
    job(5, true);
    // Files of the same names outside the queue, and a job-like name inside it.
    for (const char* ext : {".wrk", ".txt", ".lck"}) {
        write_file(dir / (std::string("something") + ext), "keep");
        write_file(queue / (std::string("5x") + (std::string(ext) == ".wrk" ? ".old" : ext)), "keep");
    }
    ASSERT_TRUE(
        show_queued_jobs(test_context().settings, test_context().catalogue, test_context().console, list, pattern()));
    const char* bad[] = {"../something", "!../something", "u../something", "!", "u", "5x", "!5 ", "u/5", "-5"};
    for (const char* answer : bad) {
        SCOPED_TRACE(answer);
        platform::clrscr();
        answers({answer});
        platform::key_script_bytes(" ");
        ASSERT_TRUE(
            answer_removal_prompt(test_context().settings, test_context().catalogue, test_context().console, list));
        EXPECT_TRUE(
            shows(message_line(), msg_format(test_context().catalogue, MSG_QUEUE_NOT_A_JOB, answer).substr(0, 10)))
            << message_line();
    }
    answers({""});
    EXPECT_FALSE(
        answer_removal_prompt(test_context().settings, test_context().catalogue, test_context().console, list));
    for (const char* ext : {".wrk", ".txt", ".lck"}) {
        EXPECT_TRUE(fs::exists(dir / (std::string("something") + ext)));
        EXPECT_TRUE(fs::exists(queue / (std::string("5x") + (std::string(ext) == ".wrk" ? ".old" : ext))));
        EXPECT_TRUE(fs::exists(queue / (std::string("5") + ext)));
    }
}

}  // namespace
