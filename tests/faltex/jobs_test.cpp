// Template and envelope files, the encoder command line, the part file names and the
// making of queue jobs from part files, with the failures of each step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "faltex/faltex_fixture.h"
#include "faltex/jobs.h"
#include "faltex/workfiles.h"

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
    faltex::HeaderTemplate header = faltex::build_header_template(job, 1141302605);
    std::string job_header = header_with("\n");
    std::string header_with(const char* eol) const { return faltex::job_header(header, eol); }
    static std::string part_text(int k) { return " go_7+. part " + std::to_string(k) + "\n"; }
    void make_parts(int count) {
        for (int k = 1; k <= count; ++k) write_file(faltex::part_file_name(job.file_name, k), part_text(k));
    }
    static unsigned mode_of(const char* path) {
        struct stat st {};
        return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Every work file in the directory has its text file: no job names a missing text.
    static void expect_no_orphan_work_files() {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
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
    h.lines[11] = "ma\xA4" "ana";   // code page 437 bytes pass unchanged
    ASSERT_TRUE(faltex::write_template_file(sc.con, h));
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, job));
    // The top section is empty: the header goes into each job by faltex itself.
    EXPECT_EQ(read_file("faltex.cfg"), "L0\r\nL10\r\nma\xA4" "ana\r\nL12\r\n");
    EXPECT_EQ(read_file("faltex.env"), envelope_bytes);
    // Written anew, not appended, on the next pass.
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, job));
    EXPECT_EQ(read_file("faltex.env"), envelope_bytes);
    // Typed UTF-8 is written as code page 437.
    JobParameters typed = job;
    typed.dest_bbs = "ESPA\u00d1A";
    ASSERT_TRUE(faltex::write_envelope_file(sc.con, typed));
    EXPECT_EQ(read_file("faltex.env"), "EA1ABC\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA1ABC@ESPA\xA5" "A\r\n");
    for (const char* name : {"faltex.cfg", "faltex.env"}) EXPECT_EQ(mode_of(name), 0600u) << name;
    faltex::remove_work_files(sc.con);
}

// What stands under a work file's name: a leftover of our own, a link included, is
// replaced by a new file for us alone, and a link is never followed: what it names
// stays as it was, or is not made. Anything else is refused by name.
TEST_F(FaltexJobsTest, WorkFilesAreNeverTakenOver) {
    struct Case {
        const char* name;
        void (*plant)();
        bool refused;
    };
    const Case cases[] = {
        {"own leftover", [] { write_file("faltex.env", "old"); chmod("faltex.env", 0666); }, false},
        {"link to a file", [] { write_file("victim", "victim's text"); symlink("victim", "faltex.env"); }, false},
        {"link to no file", [] { symlink("victim", "faltex.env"); }, false},
        {"directory", [] { mkdir("faltex.env", 0755); }, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("faltex.env");
        std::filesystem::remove("victim");
        c.plant();
        const bool victim = exists("victim");
        ScriptedConsole sc("");
        EXPECT_EQ(faltex::write_envelope_file(sc.con, job), !c.refused) << c.name;
        EXPECT_EQ(exists("victim"), victim) << c.name;
        if (victim) {
            EXPECT_EQ(read_file("victim"), "victim's text") << c.name;
        }
        if (c.refused) {
            EXPECT_NE(sc.err().find("faltex.env"), std::string::npos) << c.name << sc.err();
        } else {
            EXPECT_FALSE(std::filesystem::is_symlink("faltex.env")) << c.name;
            EXPECT_EQ(read_file("faltex.env"), envelope_bytes) << c.name;
            EXPECT_EQ(mode_of("faltex.env"), 0600u) << c.name;
        }
        faltex::remove_work_files(sc.con);
        // Only what this run made is removed at the end.
        EXPECT_EQ(std::filesystem::symlink_status("faltex.env").type() != std::filesystem::file_type::not_found,
                  c.refused) << c.name;
    }
}

// Another user's file under the name is refused, named, and left as it was.
TEST_F(FaltexJobsTest, AnotherUsersWorkFileIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    write_file("faltex.cfg", "theirs");
    chmod("faltex.cfg", 0666);
    ASSERT_EQ(chown("faltex.cfg", 65534, 65534), 0);
    ScriptedConsole sc("");
    EXPECT_FALSE(faltex::write_template_file(sc.con, faltex::HeaderTemplate{}));
    EXPECT_NE(sc.err().find("faltex.cfg es de otro usuario"), std::string::npos) << sc.err();
    EXPECT_EQ(read_file("faltex.cfg"), "theirs");
    faltex::remove_work_files(sc.con);
    EXPECT_TRUE(exists("faltex.cfg"));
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
    const std::string old_path = getenv("PATH");
    setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    struct Case {
        const char* name;
        const char* ext;
        const char* parts;
        const char* args;
    };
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
        int status = -1;
        ASSERT_TRUE(faltex::run_encoder(sc.con, j, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file("args"), c.args) << faltex::encoder_command(j);
        EXPECT_FALSE(exists("pwned"));
    }
    setenv("PATH", old_path.c_str(), 1);
}

TEST_F(FaltexJobsTest, AllPartsBecomeJobs) {
    make_parts(12);   // more parts than asked: every one becomes a job
    ScriptedConsole sc("");
    const faltex::Queued q = faltex::make_queue_jobs(sc.con, job, header);
    ASSERT_EQ(q.result, QueueResult::done) << sc.err();
    EXPECT_EQ(q.parts, 12);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".wrk")), envelope_bytes) << k;
        EXPECT_EQ(read_file(faltex::job_file_name(k, ".txt")), job_header + part_text(k)) << k;
        EXPECT_FALSE(exists(faltex::part_file_name("fotos", k)));
    }
    EXPECT_EQ(read_file("1010.txt"), job_header + part_text(10));   // from fotos.p0a
    EXPECT_FALSE(exists("1013.wrk"));
    EXPECT_EQ(sc.err(), "");
}

TEST_F(FaltexJobsTest, FewerPartsLeaveNoSpareWorkFiles) {
    make_parts(7);
    ScriptedConsole sc("");
    const faltex::Queued q = faltex::make_queue_jobs(sc.con, job, header);
    ASSERT_EQ(q.result, QueueResult::done);
    EXPECT_EQ(q.parts, 7);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(read_file(faltex::job_file_name(k, ".wrk")), envelope_bytes) << k;
    for (int k = 8; k <= 10; ++k) EXPECT_FALSE(exists(faltex::job_file_name(k, ".wrk"))) << k;
    expect_no_orphan_work_files();
    EXPECT_EQ(sc.err(), "");
}

TEST_F(FaltexJobsTest, ASinglePartIsQueued) {
    write_file("fotos.7pl", part_text(1));
    ScriptedConsole sc("");
    const faltex::Queued q = faltex::make_queue_jobs(sc.con, job, header);
    ASSERT_EQ(q.result, QueueResult::done);
    EXPECT_EQ(q.parts, 1);
    EXPECT_EQ(read_file("1001.txt"), job_header + part_text(1));
    EXPECT_EQ(read_file("1001.wrk"), envelope_bytes);
    EXPECT_FALSE(exists("fotos.7pl"));
    EXPECT_FALSE(exists("1002.wrk"));
    expect_no_orphan_work_files();
}

// The header goes in front of the part's first line that is not empty, with the
// part's own line ends.
TEST_F(FaltexJobsTest, TheJobTextIsTheHeaderAndThePart) {
    struct Case {
        const char* part;
        std::string text;
    };
    const Case cases[] = {
        {"\n go_7+. 001\ndata\n", job_header + " go_7+. 001\ndata\n"},
        {" go_7+. 001\ndata\n", job_header + " go_7+. 001\ndata\n"},
        {"\r\n\n go_7+. 001\r\ndata\r\n", header_with("\r\n") + " go_7+. 001\r\ndata\r\n"},
        {"\n", job_header},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry);
        write_file("fotos.7pl", c.part);
        ScriptedConsole sc("");
        ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, header).result, QueueResult::done) << c.part;
        EXPECT_EQ(read_file("1001.txt"), c.text) << c.part;
    }
}

TEST_F(FaltexJobsTest, NoPartAtAllStopsWithAReport) {
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, header).result, QueueResult::stopped);
    for (int k = 1; k <= 10; ++k) EXPECT_FALSE(exists(faltex::job_file_name(k, ".wrk"))) << k;
    EXPECT_NE(sc.err().find("fotos.p01"), std::string::npos) << sc.err();
}

// A part missing before another would leave that one out of the queue: none goes in.
TEST_F(FaltexJobsTest, APartAfterAGapStopsTheQueue) {
    make_parts(12);
    std::filesystem::remove(faltex::part_file_name("fotos", 5));
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, header).result, QueueResult::stopped);
    EXPECT_NE(sc.err().find("falta fotos.p05 pero existe fotos.p06"), std::string::npos) << sc.err();
    EXPECT_FALSE(exists("1001.wrk"));
    EXPECT_TRUE(exists("fotos.p0c"));
}

// A job number already in use, by its text or its work file, stops the run before
// any part is queued; what was there stays as it was, and so do the parts.
TEST_F(FaltexJobsTest, AnExistingJobIsNeverReplaced) {
    for (const char* name : {"1001.txt", "1001.wrk", "1004.txt", "1004.wrk"}) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry);
        make_parts(10);
        write_file(name, "earlier job");
        ScriptedConsole sc("");
        ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, header).result, QueueResult::stopped) << name;
        EXPECT_EQ(read_file(name), "earlier job") << name;
        EXPECT_NE(sc.err().find(name), std::string::npos) << sc.err();
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(read_file(faltex::part_file_name("fotos", k)), part_text(k)) << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 11)
            << name;
    }
}

TEST_F(FaltexJobsTest, AWorkFileThatCannotBeWrittenGivesThePartBack) {
    make_parts(10);
    ASSERT_EQ(mkdir("1003.wrk.tmp", 0755), 0);   // a directory where the work file is written
    ScriptedConsole sc("");
    ASSERT_EQ(faltex::make_queue_jobs(sc.con, job, header).result, QueueResult::stopped);
    EXPECT_NE(sc.err().find("1003.wrk"), std::string::npos) << sc.err();
    EXPECT_NE(sc.err().find("2 de las 10 partes"), std::string::npos) << sc.err();
    EXPECT_EQ(read_file("1002.txt"), job_header + part_text(2));
    EXPECT_EQ(read_file("fotos.p03"), part_text(3));
    EXPECT_FALSE(exists("1003.txt"));
    EXPECT_FALSE(exists("1003.wrk"));
    expect_no_orphan_work_files();
}

// Before the encoder runs: a part file of the name from an earlier run would be taken
// for one of this run's, and job 1 must be free.
TEST_F(FaltexJobsTest, LeftoversAreRefusedBeforeEncoding) {
    for (const char* name : {"fotos.p01", "fotos.p22", "fotos.7pl", "1001.txt", "1001.wrk"}) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry);
        write_file(name, "left over");
        ScriptedConsole sc("");
        EXPECT_FALSE(faltex::check_before_encoding(sc.con, job)) << name;
        EXPECT_NE(sc.err().find(name), std::string::npos) << sc.err();
        EXPECT_EQ(read_file(name), "left over");
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry);
    write_file("1002.txt", "another job");   // job 1 free: the check passes
    ScriptedConsole sc("");
    EXPECT_TRUE(faltex::check_before_encoding(sc.con, job));
}

TEST_F(FaltexJobsTest, EndingsRemoveOnlyTheWorkFilesOfTheRun) {
    const auto endings = {+[](faltex::Console& con) { return faltex::finish_run(con); },
                          +[](faltex::Console& con) { return faltex::end_fewer_parts(con, 7); },
                          +[](faltex::Console& con) { return faltex::end_more_parts(con, 10, 34); }};
    for (auto ending : endings) {
        ScriptedConsole sc("");
        ASSERT_TRUE(faltex::write_template_file(sc.con, header));
        ASSERT_TRUE(faltex::write_envelope_file(sc.con, job));
        EXPECT_EQ(ending(sc.con), 0);
        EXPECT_FALSE(exists("faltex.cfg"));
        EXPECT_FALSE(exists("faltex.env"));
        EXPECT_NE(sc.out().find("En caso de haber ejecutado Faltex en un directorio diferente de MQUEUE\n"
                                "proceda a copiar los ficheros .WRK y .TXT en dicho directorio.\n"
                                "Gracias por usar Faltex.\n"),
                  std::string::npos);
    }
    // A file of the name that this run did not make stays.
    write_file("faltex.cfg", "not made by this run");
    ScriptedConsole sc("");
    faltex::finish_run(sc.con);
    EXPECT_EQ(read_file("faltex.cfg"), "not made by this run");
}

TEST_F(FaltexJobsTest, FewerAndMorePartsEndingsSaySo) {
    ScriptedConsole fewer("");
    faltex::end_fewer_parts(fewer.con, 7);
    EXPECT_EQ(fewer.out().rfind("El tama\u00f1o del fichero no ha permitido la division deseada.\n"
                                "7plus ha creado uno o mas partes menos de las deseadas.\n"
                                "Se han puesto en la cola las 7 partes creadas: trabajos 1001 a 1007.\n"
                                "En caso de haber ejecutado",
                                0),
              0u);
    ScriptedConsole more("");
    faltex::end_more_parts(more.con, 10, 34);
    EXPECT_EQ(more.out().rfind("El fichero no cabe en 10 partes de 512 l\u00edneas como m\u00e1ximo:\n"
                               "7plus ha creado 34 partes, m\u00e1s de las deseadas.\n"
                               "Se han puesto en la cola las 34 partes creadas: trabajos 1001 a 1034.\n"
                               "En caso de haber ejecutado",
                               0),
              0u);
}
