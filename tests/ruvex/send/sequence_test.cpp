// The sequence file: its first number, the wrap after 100000000, values that count
// as 0, the line end of each transport, and two processes drawing numbers at once.
#include <sys/wait.h>

#include <set>

#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

// One row of the sequence table: the bytes in the sequence file before a draw and the number that
// draw has to return. The name also becomes the name of the test.
struct SequenceCase {
    const char* name;
    const char* content;   // nullptr: no sequence file
    long expected;
};

// The file holds the last number drawn, so a draw returns one more: "41abc" reads as 41 and gives
// 42. A stored 99999999 still gives 100000000, but a stored 100000000 starts again at 1.
const SequenceCase SEQUENCE_CASES[] = {
    {"missing", nullptr, 1},
    {"empty", "", 1},
    {"garbage", "xyz\r\n", 1},
    {"leading number of garbage", "41abc\r\n", 42},
    {"blanks before the number", "  7\n", 8},
    {"last before the wrap", "99999999\r\n", 100000000},
    {"wrap", "100000000\r\n", 1},
    {"negative", "-5\r\n", 1},
    {"far too large", "99999999999999999999999\r\n", 1},
    {"only the first line", "3\r\n900\r\n", 4},
};

class SequenceTest : public SendTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, NextNumber) {
    const SequenceCase& c = GetParam();
    // The queue directory is new for each test, so a null content leaves no file at all, while ""
    // makes an empty one.
    if (c.content) write_file(queue / "seqf", c.content);
    EXPECT_EQ(next_sequence_number(test_context().settings), c.expected);
    // The draw replaces the whole file, so the second line of "3\r\n900\r\n" is gone afterwards
    // and "4\r\n" remains.
    EXPECT_EQ(read_file(queue / "seqf"), std::to_string(c.expected) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceTest, ::testing::ValuesIn(SEQUENCE_CASES),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores here, and the
                             // names must stay distinct after the replacement.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(SendTest, SequenceFileLineEndUnderUucpAndItsName) {
    use_uucp();
    test_context().settings.sequence = "counter";
    EXPECT_EQ(next_sequence_number(test_context().settings), 1);
    EXPECT_EQ(next_sequence_number(test_context().settings), 2);
    EXPECT_EQ(read_file(queue / "counter"), "2\n");
}

TEST_F(SendTest, SequenceFileNotWritableStillGivesANumber) {
    test_context().settings.queuedir = (dir / "no-such-dir").string();
    EXPECT_EQ(next_sequence_number(test_context().settings), 1);
}

TEST_F(SendTest, TwoProcessesNeverGetTheSameNumber) {
    constexpr int PER_PROCESS = 150;
    int fds[2][2];
    pid_t pids[2];
    // The parent closes its write end before the next fork, so the second child does not hold the
    // first pipe open and the parent's reads reach end of file.
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(::pipe(fds[p]), 0);
        pids[p] = ::fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            ::close(fds[p][0]);
            for (int i = 0; i < PER_PROCESS; ++i) {
                long n = next_sequence_number(test_context().settings);
                if (::write(fds[p][1], &n, sizeof n) != sizeof n) ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[p][1]);
    }
    std::set<long> seen;
    for (int p = 0; p < 2; ++p) {
        long n;
        while (::read(fds[p][0], &n, sizeof n) == sizeof n) EXPECT_TRUE(seen.insert(n).second) << n;
        ::close(fds[p][0]);
        int status = 0;
        ::waitpid(pids[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 300 different numbers from 1 to 300 also prove that none was skipped.
    EXPECT_EQ(seen.size(), size_t(2 * PER_PROCESS));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 2 * PER_PROCESS);
}

}  // namespace
