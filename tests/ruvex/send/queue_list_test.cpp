// The queue list: jobs with their lock marks, the 21-job limit, an empty queue, the
// removal answers (a number, "!" and a number, the unlock letter and a number), and
// answers that are no job number deleting nothing anywhere.
#include "send_fixture.h"

#include "platform/console.h"
#include "platform/screen.h"

namespace {

// Runs the queue listing and the removal prompt against a temporary queue directory while the
// console draws to memory, so the tests can read rows and colours back. job() puts files into the
// queue, answers() and the key script hold the keystrokes, and shows() and message_line() look at
// what was drawn. The key script and the screen are shared state: keys have to be loaded before
// the call that reads them, in the order it asks for them, and several tests clear the screen
// between rounds so old text cannot pass for new.
class QueueListTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
        set_colour_set(true);
    }
    void TearDown() override {
        platform::console_set_mode(platform::ConsoleMode::line);
        SendTest::TearDown();
    }
    // A job is a work file with host, sender and recipient, one per CR LF line, plus its text
    // file; job(5) names host5, sender5@hamgate and recipient5@far. The lock is an empty .lck
    // file, so its presence alone is the mark.
    void job(int n, bool locked = false) {
        std::string base = (queue / std::to_string(n)).string();
        write_file(base + ".wrk", "host" + std::to_string(n) + "\r\nsender" + std::to_string(n) +
                                      "@hamgate\r\nrecipient" + std::to_string(n) + "@far\r\n");
        write_file(base + ".txt", "text of job " + std::to_string(n) + "\r\n");
        if (locked) write_file(base + ".lck", "");
    }
    std::string pattern() const { return settings().queuedir + "/*.wrk"; }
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
    ASSERT_TRUE(show_queued_jobs(pattern()));
    EXPECT_TRUE(shows(platform::row_text(1), msg_format(121, settings().queuedir.c_str()).substr(0, 20)));
    EXPECT_EQ(platform::row_text(2).substr(0, msg_text(122).size()), msg_text(122));
    EXPECT_EQ(platform::cell_at(1, 2).attr, settings().colours.message);
    // Text 124 takes the lock mark, number, host, recipient and sender, so the last two come in
    // the reverse of their order in the work file. The final two characters are left out of the
    // comparison below.
    std::string five = msg_format(124, ' ', "5", "host5", "recipient5@far", "sender5@hamgate");
    std::string seven = msg_format(124, 'L', "7", "host7", "recipient7@far", "sender7@hamgate");
    EXPECT_EQ(platform::row_text(3).substr(0, five.size() - 2), five.substr(0, five.size() - 2));
    EXPECT_EQ(platform::row_text(4).substr(0, seven.size() - 2), seven.substr(0, seven.size() - 2));
}

TEST_F(QueueListTest, ThirtyJobsListTwentyOneAndSaySo) {
    // All thirty hosts start with host1, so the row check holds for any of them; row 23 must be
    // host120, the 21st from 100, which also pins the order by number.
    for (int n = 100; n < 130; ++n) job(n);
    ASSERT_TRUE(show_queued_jobs(pattern()));
    for (int row = 3; row <= 23; ++row) EXPECT_TRUE(shows(platform::row_text(row), "host1")) << row;
    EXPECT_TRUE(shows(platform::row_text(23), "host120"));
    EXPECT_TRUE(shows(message_line(), msg_text(125)));
    // Exactly 21 jobs are all listed: nothing is left out, so no text 125.
    for (int n = 121; n < 130; ++n) fs::remove(queue / (std::to_string(n) + ".wrk"));
    // Without this the notice of the first listing could still stand in row 24 and fail the check.
    platform::clrscr();
    ASSERT_TRUE(show_queued_jobs(pattern()));
    EXPECT_FALSE(shows(message_line(), msg_text(125)));
}

TEST_F(QueueListTest, EmptyQueueSaysSoAndWaitsForContinue) {
    EXPECT_FALSE(show_queued_jobs(pattern()));
    EXPECT_TRUE(shows(platform::row_text(3), msg_text(123)));
    // If x already ended the wait, read_key would return Enter instead of z; if a removal prompt
    // followed, it would take the z.
    platform::key_script_bytes("x\rz");
    list_queued_jobs(pattern());
    EXPECT_EQ(read_key(), 'z');   // left by Enter, no removal prompt asked
    EXPECT_FALSE(screen_valid);
}

TEST_F(QueueListTest, RemovingJobs) {
    struct Case {
        const char* job;
        bool locked, force;
        int result;
        int text;            // on the message line, 0 for none
        bool files_left;     // .wrk and .txt
        bool lock_left;
    };
    // Result 0 means removed, 1 refused or not found. Force takes the lock file along with the job
    // and changes nothing for an unlocked one.
    const Case cases[] = {
        {"7", true, false, 1, 129, true, true},
        {"7", true, true, 0, 0, false, false},
        {"5", false, false, 0, 0, false, false},
        {"5", false, true, 0, 0, false, false},
        {"9", false, false, 1, 130, false, false},   // no such job
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.job) + (c.force ? " forced" : ""));
        platform::clrscr();
        int n = std::stoi(c.job);
        if (n != 9) job(n, c.locked);
        EXPECT_EQ(remove_queued_job(c.job, c.force), c.result);
        if (c.text) {
            EXPECT_TRUE(shows(message_line(), msg_format(c.text, c.job))) << message_line();
        }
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

TEST_F(QueueListTest, AnswersOfTheRemovalPrompt) {
    job(5);
    job(7, true);
    // 7 is locked: refused, a key to go on; the unlock letter takes only the lock.
    answers({"7"});
    platform::key_script_bytes(" ");
    answers({"u7", ""});
    list_queued_jobs(pattern());
    EXPECT_TRUE(fs::exists(queue / "7.wrk"));
    EXPECT_TRUE(fs::exists(queue / "7.txt"));
    EXPECT_FALSE(fs::exists(queue / "7.lck"));
    EXPECT_TRUE(fs::exists(queue / "5.wrk"));

    write_file(queue / "7.lck", "");
    platform::clrscr();
    // Neither answer is refused, so no extra key is queued between them.
    answers({"!7", "5", ""});
    list_queued_jobs(pattern());
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(QueueListTest, AnswersThatAreNoJobNumberDeleteNothing) {
    job(5, true);
    // Files of the same names outside the queue, and a job-like name inside it.
    for (const char* ext : {".wrk", ".txt", ".lck"}) {
        write_file(dir / (std::string("something") + ext), "keep");
        write_file(queue / (std::string("5x") + ext), "keep");
    }
    // The first three would reach the files in dir, the parent of the queue; the others lack a
    // number or carry a sign, blank, letter or slash beside it. Job 5 exists, so reading one of
    // them loosely as 5 could delete something.
    const char* bad[] = {"../something", "!../something", "u../something", "!", "u", "5x", "!5 ", "u/5", "-5"};
    for (const char* answer : bad) {
        SCOPED_TRACE(answer);
        platform::clrscr();
        answers({answer});
        platform::key_script_bytes(" ");
        // The prompt returns true as long as the list goes on, even after a refused answer; the
        // empty answer below gives false.
        ASSERT_TRUE(answer_removal_prompt());
        EXPECT_TRUE(shows(message_line(), msg_format(257, answer).substr(0, 10))) << message_line();
    }
    answers({""});
    EXPECT_FALSE(answer_removal_prompt());
    for (const char* ext : {".wrk", ".txt", ".lck"}) {
        EXPECT_TRUE(fs::exists(dir / (std::string("something") + ext)));
        EXPECT_TRUE(fs::exists(queue / (std::string("5x") + ext)));
        EXPECT_TRUE(fs::exists(queue / (std::string("5") + ext)));
    }
}

}  // namespace
