// Whole runs in the process with a scripted input and a clock that moves an hour on
// each reading: which passes rebuild the header's date and time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "faltex/faltex_fixture.h"
#include "faltex/run.h"

using faltex_test::ScriptedConsole;

namespace {

// Runs the complete faltex dialogue on typed lines and checks the screen text, the files left in a
// temporary directory and the exit status. Each test joins the shared answers to its own part
// counts and confirmations, so the order of typed lines selects the path. A date one hour later
// reveals a second clock reading.
class FaltexRunTest : public faltex_test::TempDirTest {
protected:
    std::string old_path;
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        old_path = getenv("PATH");
        setenv("PATH", (std::string(RUVEX_SOURCE_DIR) + "/tests/faltex/stand-ins:" + old_path).c_str(), 1);
        write_file("fotos.zip", std::string(10 * 62, 'x'));   // ten 7plus lines: ten parts
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        TempDirTest::TearDown();
    }
    static void hourly_clock(ScriptedConsole& sc) {
        // The time lives in the closure, so every test starts at 12:30:05 and a second reading
        // gives 13:30:05.
        sc.con.now = [t = std::time_t(1141302605)]() mutable {
            std::time_t now = t;
            t += 3600;
            return now;
        };
    }
    static size_t count(const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }
};

const std::string answers = "EA1ABC\nEA1BBS\nEA4XYZ\nfotos\nzip\np\n";

}  // namespace

TEST_F(FaltexRunTest, UnreadableConfirmationKeepsTheDate) {
    // "si" and "x" are both refused, so the same header appears three times before "s" accepts it.
    ScriptedConsole sc(answers + "10\n10\nsi\nx\ns\n");
    hourly_clock(sc);
    EXPECT_EQ(faltex::run_faltex(sc.con), 0);
    const std::string out = sc.out();
    EXPECT_EQ(count(out, "Date: Thu, 02 Mar 2006 12:30:05 +0000"), 3u);
    EXPECT_EQ(count(out, "Solo se aceptan las variables s,S o bien n,N"), 2u);
    EXPECT_TRUE(exists("1010.txt"));
    EXPECT_FALSE(exists("faltex.cfg"));
}

TEST_F(FaltexRunTest, RefusedCountTakesANewDate) {
    // The count 15 is refused only after "s"; the next pass asks for the counts again, not the
    // addresses.
    ScriptedConsole sc(answers + "10\n15\ns\n10\n10\ns\n");
    hourly_clock(sc);
    EXPECT_EQ(faltex::run_faltex(sc.con), 0);
    const std::string out = sc.out();
    EXPECT_EQ(count(out, "Date: Thu, 02 Mar 2006 12:30:05 +0000"), 1u);
    EXPECT_EQ(count(out, "Date: Thu, 02 Mar 2006 13:30:05 +0000"), 1u);
    EXPECT_EQ(count(out, "Solo puedes dividir en las cantidades que aparecen en el men\u00fa."), 1u);
    EXPECT_NE(read_file("1001.txt").find("Date: Thu, 02 Mar 2006 13:30:05 +0000\n"), std::string::npos);
}

TEST_F(FaltexRunTest, RejectedHeaderAsksEverythingAgain) {
    ScriptedConsole sc(answers + "10\n10\nn\n" + "EA2AAA\nEA2BBS\nEA4XYZ\nfotos\nzip\nPersonal\n10\n10\nS\n");
    EXPECT_EQ(faltex::run_faltex(sc.con), 0);
    EXPECT_EQ(count(sc.out(), "Inserta el indicativo de destinaci\u00f3n:? "), 2u);
    // The second set of answers lands in number 1001, so the rejected pass used up no number.
    EXPECT_EQ(read_file("1001.wrk"), "EA2AAA\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA2AAA@EA2BBS\r\n");
    EXPECT_NE(read_file("1001.txt").find("X-BBS-Msg-Type: Personal\n"), std::string::npos);
}

TEST_F(FaltexRunTest, EndOfInputEndsWithAStatus) {
    // Input stops at successive prompts; the last case ends after a confirmed count of 0 is
    // refused.
    const std::string cut_points[] = {"", "EA1ABC\n", answers, answers + "10\n", answers + "10\n10\n",
                                      answers + "10\n10\nx\n", answers + "10\n0\ns\n"};
    for (const std::string& typed : cut_points) {
        ScriptedConsole sc(typed);
        EXPECT_EQ(faltex::run_faltex(sc.con), faltex::EXIT_END_OF_INPUT) << typed;
        EXPECT_NE(sc.err().find("fin de la entrada"), std::string::npos);
        EXPECT_FALSE(exists("1001.wrk"));
    }
}
