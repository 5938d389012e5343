// Template and envelope files, the encoder command line, the part file names and the
// making of queue jobs from part files, with the failures of each step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "faltex/faltex_fixture.h"
#include "faltex/jobs.h"

using faltex::JobParameters;
using faltex::QueueResult;
using faltex_test::sample_job;
using faltex_test::ScriptedConsole;

namespace {

// Follows a job from its template and envelope files through the encoder command to the numbered
// queue jobs, where a .txt holds one part and the .wrk of the same number holds the envelope. The
// tests work on real files in the fresh current directory that TempDirTest sets up, so relative
// names are enough. Part files are written by hand instead of by 7plus, and the tests then compare
// the result, the files left behind and the error text. Two rules run through the failure cases: a
// run leaves no .wrk of its own without its .txt, and an earlier job's file is not overwritten.
const char* const envelope_bytes = "EA1ABC\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA1ABC@EA1BBS\r\n";

class FaltexJobsTest : public faltex_test::TempDirTest {
protected:
    JobParameters job = sample_job();
    // Writes the number of each part into its text, so that a test can tell which part ended up in
    // which job after the names have changed.
    void make_parts(int count) {
        for (int k = 1; k <= count; ++k) write_file(faltex::part_file_name(job.file_name, k), "part " + std::to_string(k));
    }
    // Every work file in the directory has its text file: no job names a missing text.
    static void expect_no_orphan_work_files() {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            // Only the last extension counts, so a temporary name such as 1003.wrk.tmp is passed
            // over.
            if (entry.path().extension() == ".wrk") {
                EXPECT_TRUE(exists(entry.path().stem().string() + ".txt")) << entry.path();
            }
        }
    }
};

}  // namespace

TEST(FaltexPartFileName, TwoLowerCaseHexDigits) {
    // The number after the p is hexadecimal: part 10 is p0a, p10 is part 16, and 50 = 3 * 16 + 2
    // gives p32.
    const std::pair<int, const char*> cases[] = {
        {1, "f.p01"},  {9, "f.p09"},  {10, "f.p0a"}, {11, "f.p0b"}, {15, "f.p0f"}, {16, "f.p10"},
        {20, "f.p14"}, {26, "f.p1a"}, {30, "f.p1e"}, {32, "f.p20"}, {40, "f.p28"}, {50, "f.p32"},
    };
    for (auto [k, name] : cases) EXPECT_EQ(faltex::part_file_name("f", k), name) << k;
    // Job names count in decimal from 1000, so part 50 is f.p32 but its job is 1050.
    EXPECT_EQ(faltex::job_file_name(1, ".wrk"), "1001.wrk");
    EXPECT_EQ(faltex::job_file_name(50, ".txt"), "1050.txt");
}

TEST_F(FaltexJobsTest, TemplateAndEnvelopeFilesAreCrLfText) {
    ScriptedConsole sc("");
    faltex::HeaderTemplate h;
    for (size_t i = 0; i < 13; ++i) h.lines[i] = "L" + std::to_string(i);
    // The literal is split because a hex escape would otherwise take the following a as another
    // digit.
    h.lines[5] = "ma\xA4" "ana";   // code page 437 bytes pass unchanged
    ASSERT_TRUE(faltex::write_template_file(sc.con, h));
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, job));
    EXPECT_EQ(read_file("faltex.cfg"),
              "L0\r\nL1\r\nL2\r\nL3\r\nL4\r\nma\xA4" "ana\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\nL11\r\nL12\r\n");
    // The lines are the destination call, the sender's address and the recipient; the recipient's
    // BBS stands without the .ampr.org that the To header line has.
    EXPECT_EQ(read_file("faltex.env"), envelope_bytes);
    // Written anew, not appended, on the next pass.
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, job));
    EXPECT_EQ(read_file("faltex.env"), envelope_bytes);
    // Typed UTF-8 is written as code page 437.
    JobParameters typed = job;
    // The envelope is built straight from the typed answers, so the conversion has to happen on
    // writing; the template lines were converted earlier, by build_header_template.
    typed.dest_bbs = "ESPA\u00d1A";
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, typed));
    EXPECT_EQ(read_file("faltex.env"), "EA1ABC\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA1ABC@ESPA\xA5" "A\r\n");
}

TEST_F(FaltexJobsTest, UnwritableFileIsReportedByName) {
    // A directory of that name makes the open fail for every user, while permission bits would not
    // stop root.
    ASSERT_EQ(mkdir("faltex.cfg", 0755), 0);   // a directory where the file should go
    ScriptedConsole sc("");
    EXPECT_FALSE(faltex::write_template_file(sc.con, faltex::HeaderTemplate{}));
    EXPECT_NE(sc.err().find("faltex.cfg"), std::string::npos) << sc.err();
}

TEST_F(FaltexJobsTest, EncoderArgumentsStaySingleWords) {
    // The command runs through the shell with a printing stand-in in place of 7plus.
    write_file("7plus", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > args\n");
    chmod("7plus", 0755);
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = getenv("PATH");
    // The test directory goes first, so the shell finds the script there before an installed
    // 7plus.
    setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    struct Case {
        const char* name;
        const char* ext;
        const char* parts;
        const char* args;
    };
    // Brackets around each argument show where one word ends. An empty extension still leaves the
    // dot, "fotos.", and an empty part count must arrive as an empty word, [], rather than vanish
    // and move the later arguments up.
    const Case cases[] = {
        {"fotos", "zip", "10", "[fotos.zip][-sp][10][-tb][faltex.cfg]"},
        {"fotos", "", "20", "[fotos.][-sp][20][-tb][faltex.cfg]"},
        {"my file", "t;xt", "1 0", "[my file.t;xt][-sp][1 0][-tb][faltex.cfg]"},
        {"$(touch pwned)", "`id`", "10; touch pwned", "[$(touch pwned).`id`][-sp][10; touch pwned][-tb][faltex.cfg]"},
        {"it's", "a\"b", "", "[it's.a\"b][-sp][][-tb][faltex.cfg]"},
    };
    for (const Case& c : cases) {
        JobParameters j = job;
        j.file_name = c.name;
        j.file_ext = c.ext;
        j.parts_text = c.parts;
        ScriptedConsole sc("");
        ASSERT_TRUE(faltex::run_encoder(sc.con, j));
        EXPECT_EQ(read_file("args"), c.args) << faltex::encoder_command(j);
        // If the shell had run one of the embedded touch commands, it would have left this file in
        // the current directory.
        EXPECT_FALSE(exists("pwned"));
    }
    setenv("PATH", old_path.c_str(), 1);
}

TEST_F(FaltexJobsTest, AllPartsBecomeJobs) {
    make_parts(12);   // more parts than jobs: the extra ones keep their names
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::done);
    // A part is moved rather than copied: its text is found under the job's name and the old name
    // is gone.
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".wrk")), envelope_bytes) << k;
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".txt")), "part " + std::to_string(k)) << k;
        EXPECT_FALSE(exists(faltex::part_file_name("fotos", k)));
    }
    EXPECT_EQ(read_file("1010.txt"), "part 10");   // from fotos.p0a
    EXPECT_TRUE(exists("fotos.p0b"));
    EXPECT_TRUE(exists("fotos.p0c"));
    EXPECT_FALSE(exists("1011.wrk"));
}

TEST_F(FaltexJobsTest, FewerPartsLeaveNoSpareWorkFiles) {
    make_parts(7);
    ScriptedConsole sc("");
    // Running out of parts after the first is an ordinary result, not an error: the seven jobs are
    // complete, no work file is left for 8 to 10, and nothing goes to the error output.
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::fewer_parts);
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".wrk")), envelope_bytes) << k;
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".txt")), "part " + std::to_string(k)) << k;
    }
    for (int k = 8; k <= 10; ++k) EXPECT_FALSE(exists(faltex::job_file_name(k, ".wrk"))) << k;
    expect_no_orphan_work_files();
    EXPECT_EQ(sc.err(), "");
}

TEST_F(FaltexJobsTest, ASinglePartIsQueued) {
    // With no fotos.p01 present, fotos.7pl is taken as part 1. One part is still fewer than the
    // ten asked for, hence fewer_parts below.
    write_file("fotos.7pl", "the only part");
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::fewer_parts);
    EXPECT_EQ(read_file("1001.txt"), "the only part");
    EXPECT_EQ(read_file("1001.wrk"), envelope_bytes);
    EXPECT_FALSE(exists("fotos.7pl"));
    EXPECT_FALSE(exists("1002.wrk"));
    expect_no_orphan_work_files();
}

TEST_F(FaltexJobsTest, NoPartAtAllStopsWithAReport) {
    ScriptedConsole sc("");
    // A missing first part is a failure, unlike a missing later one: there is no job to send, so
    // the result is stopped and the report names the file looked for.
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::stopped);
    for (int k = 1; k <= 10; ++k) EXPECT_FALSE(exists(faltex::job_file_name(k, ".wrk"))) << k;
    EXPECT_NE(sc.err().find("fotos.p01"), std::string::npos) << sc.err();
}

// A job number already in use, by its text or its work file, stops the run there;
// what was there stays as it was.
TEST_F(FaltexJobsTest, AnExistingJobIsNeverReplaced) {
    struct Case {
        const char* name;
        int job;   // the job number found in use
    };
    // Each of the two files is tried alone, both at the first job and in the middle of a run,
    // since either one is enough to mark the number as used.
    const Case cases[] = {{"1001.txt", 1}, {"1001.wrk", 1}, {"1004.txt", 4}, {"1004.wrk", 4}};
    for (const Case& c : cases) {
        // Clears what the case before left, so that the file written below is the only obstacle.
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry);
        make_parts(10);
        write_file(c.name, "earlier job");
        ScriptedConsole sc("");
        ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::stopped) << c.name;
        EXPECT_EQ(read_file(c.name), "earlier job") << c.name;
        EXPECT_NE(sc.err().find(c.name), std::string::npos) << sc.err();
        // Jobs finished before the collision are kept: with 1004 in use, 1001 to 1003 stand. For
        // job 1 the loop has nothing to check.
        for (int k = 1; k < c.job; ++k) EXPECT_EQ(read_file(faltex::job_file_name(k, ".txt")), "part " + std::to_string(k));
        // The part that met the used number keeps its own name, and the run does not skip ahead to
        // the next number.
        EXPECT_TRUE(exists(faltex::part_file_name("fotos", c.job))) << c.name;
        EXPECT_FALSE(exists(faltex::job_file_name(c.job + 1, ".txt"))) << c.name;
        // The other file of the job is not made.
        const char* other = std::string(c.name).ends_with(".txt") ? ".wrk" : ".txt";
        EXPECT_FALSE(exists(faltex::job_file_name(c.job, other))) << c.name;
    }
}

TEST_F(FaltexJobsTest, AWorkFileThatCannotBeWrittenGivesThePartBack) {
    make_parts(10);
    ASSERT_EQ(mkdir("1003.wrk.tmp", 0755), 0);   // a directory where the work file is written
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, 10), QueueResult::stopped);
    EXPECT_NE(sc.err().find("1003.wrk"), std::string::npos) << sc.err();
    EXPECT_EQ(read_file("1002.txt"), "part 2");
    // After the failure at job 3, jobs 1 and 2 stay, part 3 is found under its part name with its
    // text intact, and neither file of 1003 exists.
    EXPECT_EQ(read_file("fotos.p03"), "part 3");
    EXPECT_FALSE(exists("1003.txt"));
    EXPECT_FALSE(exists("1003.wrk"));
    expect_no_orphan_work_files();
}

TEST_F(FaltexJobsTest, EndingsRemoveTheWorkFiles) {
    // Both endings share one signature, so one loop covers them. Each removes the two files, which
    // is why they are written again on every pass, and each returns 0: fewer parts than wanted
    // also ends as a success.
    for (auto ending : {faltex::finish_run, faltex::end_fewer_parts}) {
        write_file("faltex.cfg", "x");
        write_file("faltex.env", "y");
        ScriptedConsole sc("");
        EXPECT_EQ(ending(sc.con), 0);
        EXPECT_FALSE(exists("faltex.cfg"));
        EXPECT_FALSE(exists("faltex.env"));
        const std::string out = sc.out();
        EXPECT_NE(out.find("En caso de haber ejecutado Faltex en un directorio diferente de MQUEUE\n"
                           "proceda a copiar los ficheros .WRK y .TXT en dicho directorio.\n"
                           "Gracias por usar Faltex.\n"),
                  std::string::npos);
    }
}

TEST_F(FaltexJobsTest, FewerPartsEndingSaysSo) {
    ScriptedConsole sc("");
    // Neither faltex.cfg nor faltex.env exists in this test, and the closing text must come out
    // all the same.
    faltex::end_fewer_parts(sc.con);
    // The notice about the smaller number of parts has to come first, ahead of the closing text
    // that both endings share.
    EXPECT_EQ(sc.out().rfind("El tama\u00f1o del fichero no ha permitido la division deseada.\n"
                             "7plus ha creado uno o mas partes menos de las deseadas.\n"
                             "En caso de haber ejecutado",
                             0),
              0u);
}
