// DOS services: wildcard matching, sorted directory search, unique and fixed-name
// exclusive files, held work files, shell quoting checked through /bin/sh, command exit
// status, environment.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "support/files.h"

using namespace platform;

namespace {

// Each test works in its own temporary directory, removed afterwards with all it holds. When SetUp
// fails, the test body does not run, so dir is never empty there.
class DosTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir("platform_dos_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }
    void touch(const std::string& name, const std::string& content = "") const {
        write_file(dir + "/" + name, content);
    }
};

TEST(DosWildcard, MatchTable) {
    // Upper and lower case are alike, "?" takes just one character and "*" any number, none
    // included. For "a*b*c" on "abcbc" the matcher must not settle for the first "c", which is not
    // the end: the second "*" has to take "cb".
    struct { const char* pattern; const char* name; bool match; } cases[] = {
        {"*.wrk", "1001.wrk", true},
        {"*.wrk", "1001.WRK", true},
        {"*.WRK", "1001.wrk", true},
        {"*.wrk", "1001.wrk.bak", false},
        {"*.wrk", "wrk", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*b*c", "abcbc", true},
        {"*x", "xx", true},
        {"*.*", "README", true},   // as on DOS: every file
        {"*.*", "a.b", true},
        {"ruvex*", "RUVEXAB12CD", true},
        {"abc", "abcd", false},
        {"", "", true},
        {"", "a", false},
        {"*.", "joe", true},       // as on DOS: "*." is every name without an extension
        {"*.", "joe.", true},
        {"*.", "joe.txt", false},
        {"joe.", "JOE", true},
        {".", "joe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match);
    }
}

TEST(DosPath, NameEndingInADotIsTheNameWithoutIt) {
    // All final dots of the last name go, so "joe.." becomes "joe", but dots in directory names
    // stay, and so does a last name made of dots alone.
    struct { const char* path; const char* file; } cases[] = {
        {"/var/mail/joe.", "/var/mail/joe"},
        {"/var/mail/joe", "/var/mail/joe"},
        {"mailtext.", "mailtext"},
        {"a.b/joe..", "a.b/joe"},
        {"/var/mail/joe.txt", "/var/mail/joe.txt"},
        {"dir./joe", "dir./joe"},    // only the last name
        {"/a/.", "/a/."},            // names of dots only stay
        {"..", ".."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_path(c.path), c.file) << c.path;
}

TEST_F(DosTest, FindListsMatchingFilesSortedByName) {
    touch("b.wrk");
    touch("A.wrk");
    touch("c.WRK");
    touch("d.txt");
    ASSERT_EQ(mkdir((dir + "/e.wrk").c_str(), 0700), 0);   // directories are not listed
    // Bare names without the directory. c.WRK is found by a pattern in lower case, and the order
    // is the same whether sorting heeds case or not.
    const std::vector<std::string> want = {"A.wrk", "b.wrk", "c.WRK"};
    EXPECT_EQ(dos_find(dir + "/*.wrk"), want);

    // The working directory belongs to the whole process, so it is put back before the later
    // checks and before TearDown removes dir.
    const std::string here = dos_getcwd();
    ASSERT_TRUE(dos_chdir(dir));
    EXPECT_EQ(dos_find("*.wrk"), want);   // no directory part: the current directory
    // Only the last part is compared, as the system may report another path to the same directory
    // when dir leads through a symbolic link.
    EXPECT_EQ(dos_getcwd().substr(dos_getcwd().rfind('/')), dir.substr(dir.rfind('/')));
    ASSERT_TRUE(dos_chdir(here));

    // A missing directory and a path with no pattern both give an empty list, the second although
    // the directory holds files.
    EXPECT_TRUE(dos_find(dir + "/none/*.wrk").empty());
    EXPECT_TRUE(dos_find(dir + "/").empty());
}

TEST_F(DosTest, UniqueFilesAreNewAndExclusive) {
    // The last six X are replaced and the rest of the name is kept: of the 11 characters "RUVEX"
    // stays. The second call adds a slash to the directory, which must make no difference.
    DosFile a = dos_unique_file(dir, "RUVEXXXXXXX", LineMode::text);
    DosFile b = dos_unique_file(dir + "/", "RUVEXXXXXXX", LineMode::binary);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.path, b.path);
    for (const DosFile* f : {&a, &b}) {
        // Skips the directory and one slash. A doubled slash from the second call would leave 12
        // characters here and fail the length check below.
        const std::string name = f->path.substr(dir.size() + 1);
        EXPECT_EQ(name.size(), 11u);
        EXPECT_EQ(name.substr(0, 5), "RUVEX");
        EXPECT_NE(name.substr(5), "XXXXXX");
        struct stat st {};
        ASSERT_EQ(stat(f->path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(a.mode, LineMode::text);
    // Opened for reading and writing.
    dos_write(a, "x\n");
    // On a stream open for both, C requires a repositioning or flush between writing and reading.
    dos_seek(a, 0);
    std::string line;
    ASSERT_TRUE(read_line(a, line));
    EXPECT_EQ(line, "x\n");
    EXPECT_TRUE(dos_close(a));
    // Three bytes for "x\n", since text mode writes the line end as CR LF.
    EXPECT_EQ(dos_file_length(a.path), 3);

    // Five X, one fewer than the six needed.
    EXPECT_FALSE(dos_unique_file(dir, "PRNXXXXX", LineMode::text));   // too few X
    EXPECT_FALSE(dos_unique_file(dir + "/missing", "PRNXXXXXX", LineMode::text));
}

// The step before the name: it sees the open file while nothing stands under the
// name yet, so a kill between the two never leaves the name without it.
bool g_named_before = true;
int g_hook_calls = 0;
void before_named(int fd, const std::string& path) {
    struct stat st {};
    // lstat, so that even a link that leads nowhere would count as something standing under the
    // name.
    g_named_before = ::lstat(path.c_str(), &st) == 0;
    ++g_hook_calls;
    EXPECT_GE(fd, 0);
}

TEST_F(DosTest, UniqueFileRunsItsStepBeforeItHasItsName) {
    DosFile f = dos_unique_file(dir, "RUVEXXXXXXX", LineMode::binary, before_named);
    ASSERT_TRUE(f);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_FALSE(g_named_before);
    dos_write(f, "x");
    dos_close(f);
    EXPECT_EQ(read_file(f.path), "x");
    struct stat st {};
    ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DosTest, FileQueries) {
    touch("f", "12345");
    EXPECT_EQ(dos_file_length(dir + "/f"), 5);
    // -1 tells a missing file from an empty one, whose length is 0.
    EXPECT_EQ(dos_file_length(dir + "/g"), -1);
    EXPECT_TRUE(dos_file_exists(dir + "/f"));
    EXPECT_TRUE(dos_rename(dir + "/f", dir + "/g"));
    EXPECT_FALSE(dos_file_exists(dir + "/f"));
    EXPECT_TRUE(dos_remove(dir + "/g"));
    EXPECT_FALSE(dos_remove(dir + "/g"));
}

// A fixed-name file is made only where nothing stands, a link in its place included;
// the callers tell "already there" by EEXIST.
TEST_F(DosTest, CreateExclusiveMakesOnlyNewFiles) {
    DosFile f = dos_create_exclusive(dir + "/new", LineMode::text);
    ASSERT_TRUE(f);
    EXPECT_EQ(f.path, dir + "/new");
    EXPECT_TRUE(dos_write(f, "x\n"));
    EXPECT_TRUE(dos_close(f));
    EXPECT_EQ(read_file(dir + "/new"), "x\r\n");

    // Cleared first, so that the value checked afterwards comes from this call.
    errno = 0;
    EXPECT_FALSE(dos_create_exclusive(dir + "/new", LineMode::binary));
    EXPECT_EQ(errno, EEXIST);
    // The refused call must not have emptied the file either.
    EXPECT_EQ(read_file(dir + "/new"), "x\r\n");

    // The target does not exist, so an open that followed the link would create it. The check for
    // target below would show that.
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(dos_create_exclusive(dir + "/link", LineMode::binary));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(dos_file_exists(dir + "/target"));

    errno = 0;
    EXPECT_FALSE(dos_create_exclusive(dir + "/missing/new", LineMode::binary));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosTest, HeldFileIsThisProcesssAlone) {
    const std::string path = dir + "/held";
    DosFile first = dos_create_fixed(path, LineMode::text);
    ASSERT_TRUE(first);
    // Held: a second creation leaves it alone.
    errno = 0;
    // Both calls come from this one process, so the hold has to bar a second creation from inside
    // the process too, not only from others.
    EXPECT_FALSE(dos_create_fixed(path, LineMode::text));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(dos_file_exists(path));
    // Closed without release (as after a crash): the next creation replaces it.
    dos_write(first, "old\n");
    // Closing gives up the hold but leaves the file in place; only dos_release_held also removes
    // it.
    dos_close(first);
    DosFile second = dos_create_fixed(path, LineMode::text);
    ASSERT_TRUE(second);
    EXPECT_EQ(read_file(path), "");
    // Release removes it only while the name still names it.
    ::unlink(path.c_str());
    // A different file now stands under the name, so the release must compare the file it holds
    // with what the name leads to before it removes anything.
    touch("held", "someone else's\n");
    dos_release_held(second);
    EXPECT_EQ(read_file(path), "someone else's\n");
    // The file from the step before belongs to the same user and is held by nobody, so it is
    // replaced like any leftover.
    DosFile third = dos_create_fixed(path, LineMode::text);
    ASSERT_TRUE(third);
    dos_release_held(third);
    EXPECT_FALSE(dos_file_exists(path));
    // A link in its place is removed, never followed.
    touch("target", "keep\n");
    ASSERT_EQ(::symlink((dir + "/target").c_str(), path.c_str()), 0);
    DosFile fourth = dos_create_fixed(path, LineMode::text);
    ASSERT_TRUE(fourth);
    dos_write(fourth, "mine\n");
    dos_close(fourth);
    EXPECT_EQ(read_file(dir + "/target"), "keep\n");
    EXPECT_EQ(read_file(path), "mine\r\n");
}

// What another user keeps under a fixed name is never removed, written or followed,
// whoever runs (root too, who could); our own leftovers are replaced by a new file of
// mode 0600.
TEST_F(DosTest, FixedNameFilesOfOthersAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    // Any number other than root's own 0 will do; lchown needs no account behind it.
    const uid_t other = 54322;
    touch("victim", "keep\n");
    struct Case {
        const char* what;
        bool link;          // a symbolic link to victim, else a file
        bool foreign;       // owned by another user
        // The errno expected after a refusal. EPERM here differs from the EBUSY given for a file
        // that is held.
        int error;          // 0: created
    } cases[] = {
        {"a file of another user", false, true, EPERM},
        {"a link of another user", true, true, EPERM},
        {"a file of ours left behind", false, false, 0},
        {"a link of ours left behind", true, false, 0},
    };
    // With no bits masked, mode 0600 can only come from the code under test and not from a strict
    // umask of whoever runs the tests.
    const mode_t old_umask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/mailtext";
        ::unlink(path.c_str());
        if (c.link) {
            ASSERT_EQ(::symlink((dir + "/victim").c_str(), path.c_str()), 0);
        } else {
            touch("mailtext", "old\n");
            // Open to everyone on purpose: had the old file been reused and not replaced, its 0666
            // would show in the mode check below.
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        }
        if (c.foreign) {
            // lchown changes the owner of the link itself; chown would give victim away instead.
            ASSERT_EQ(::lchown(path.c_str(), other, other), 0);
        }
        errno = 0;
        DosFile f = dos_create_fixed(path, LineMode::binary);
        EXPECT_EQ(bool(f), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
        if (f) {
            dos_write(f, "the safe code is 4711\n");
            dos_close(f);
            struct stat st {};
            // lstat again, so that a link left in place is seen as a link and not as the file it
            // leads to.
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(read_file(path), "the safe code is 4711\n");
        } else if (!c.link) {
            EXPECT_EQ(read_file(path), "old\n");
        }
        // Checked in every row: neither a refusal nor a replacement may reach through the link.
        EXPECT_EQ(read_file(dir + "/victim"), "keep\n");
    }
    ::umask(old_umask);
}

TEST_F(DosTest, ShellQuoteSurvivesTheShell) {
    // Values the shell would split, expand or run if they were not quoted, with the empty string,
    // quotes within the value and a leading dash among them.
    const std::string values[] = {
        "plain", "it's", "a b\tc", "$(touch pwned)", "`touch pwned`", "; touch pwned", "x && touch pwned",
        "line1\nline2", "\\", "", "'", "''", "\"$HOME\"", "*", "-n", "a'b'c'", "!event", "~root",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // The cd makes any "touch pwned" that does run leave its file in dir, where the check
        // after the loop looks. printf with '%s' adds no line end and does not interpret the
        // value, so the output must equal it byte for byte.
        const std::string cmd = "cd " + shell_quote(dir) + " && printf '%s' " + shell_quote(v) + " > out";
        ASSERT_EQ(dos_system(cmd), 0);
        EXPECT_EQ(read_file(dir + "/out"), v);
    }
    EXPECT_FALSE(dos_file_exists(dir + "/pwned"));
}

TEST(DosSystem, ExitStatus) {
    EXPECT_EQ(dos_system("true"), 0);
    EXPECT_EQ(dos_system("exit 3"), 3);
    // 127 is the shell's own status for a command it cannot find.
    EXPECT_EQ(dos_system("command-that-does-not-exist-here 2>/dev/null"), 127);
    // $$ is the shell itself, so it dies by the signal and has no exit status of its own. The
    // result is then 128 and the signal number, 143 for SIGTERM.
    EXPECT_EQ(dos_system("kill -TERM $$"), 128 + 15);
}

TEST(DosEnvironment, PutAndGet) {
    dos_putenv("PLATFORM_TEST_VAR", "(Ruvex active)$_$p$g ");
    EXPECT_TRUE(dos_has_env("PLATFORM_TEST_VAR"));
    EXPECT_EQ(dos_getenv("PLATFORM_TEST_VAR"), "(Ruvex active)$_$p$g ");
    // Shows that a child process gets the value too. The single quotes keep the shell from
    // expanding $_ and the rest on the expected side.
    EXPECT_EQ(dos_system("test \"$PLATFORM_TEST_VAR\" = '(Ruvex active)$_$p$g '"), 0);
    unsetenv("PLATFORM_TEST_VAR");
    EXPECT_FALSE(dos_has_env("PLATFORM_TEST_VAR"));
    // An unset variable reads as an empty string, so only dos_has_env can tell it from one set to
    // nothing.
    EXPECT_EQ(dos_getenv("PLATFORM_TEST_VAR"), "");
}

// Local time with the zone's true offset at that moment, summer time included.
TEST(DosDate, Rfc5322WithTheTrueOffset) {
    const std::string old_tz = dos_getenv("TZ");
    // Kept beside the value because an empty TZ and none at all mean different things when it is
    // put back.
    const bool had_tz = dos_has_env("TZ");
    struct Case {
        const char* tz;
        std::time_t t;
        const char* date;
    };
    // Berlin stands twice to show that the offset follows the date and not only the zone. St.
    // John's tests a negative offset with a half hour: 04:17:57 less 3:30 is 00:47:57.
    const Case cases[] = {
        {"UTC", 1797913077, "Tue, 22 Dec 2026 04:17:57 +0000"},
        {"Europe/Berlin", 1797913077, "Tue, 22 Dec 2026 05:17:57 +0100"},
        {"Europe/Berlin", 1782101877, "Mon, 22 Jun 2026 06:17:57 +0200"},
        {"America/St_Johns", 1797913077, "Tue, 22 Dec 2026 00:47:57 -0330"},
        {"Asia/Kolkata", 1141302605, "Thu, 02 Mar 2006 18:00:05 +0530"},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library take up the changed TZ; localtime_r, for one, need not do so by
        // itself.
        tzset();
        EXPECT_EQ(rfc5322_date(c.t), c.date) << c.tz;
    }
    // TZ holds for the whole process, so later tests would otherwise run in the last zone of the
    // table.
    if (had_tz) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

}  // namespace
