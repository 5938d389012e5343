// The no-replace placement where the file system has no no-replace rename: another
// program's file that appears under the name at the last moment is never replaced.
// renameat2 is made to answer ENOSYS, and rename and link put the other file in place
// just before they act, as a racing writer would (the calls of this binary, only while
// a test asks for it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "support/files.h"

namespace {

bool no_renameat2 = false;
std::string race_path;   // where the other program's file appears; empty: nowhere

void other_program_writes() {
    if (race_path.empty()) return;
    write_file(race_path, "the other job");
    race_path.clear();
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (no_renameat2) {
        errno = ENOSYS;
        return -1;
    }
    return int(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int rename(const char* from, const char* to) {
    other_program_writes();
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int link(const char* from, const char* to) {
    other_program_writes();
    return int(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

TEST(NoReplaceWithoutRenameat2, AFileThatAppearsAtTheLastMomentStays) {
    const std::string dir = make_temp_dir("platform_noreplace_");
    ASSERT_FALSE(dir.empty());
    for (platform::Source source : {platform::Source::goes, platform::Source::stays}) {
        SCOPED_TRACE(source == platform::Source::goes ? "goes" : "stays");
        const std::string from = dir + "/temp", to = dir + "/1001.wrk";
        ::unlink(to.c_str());
        write_file(from, "our job");
        no_renameat2 = true;
        race_path = to;
        errno = 0;
        const bool placed = platform::put_in_place_noreplace(from, to, source);
        const int error = errno;
        no_renameat2 = false;
        race_path.clear();
        EXPECT_FALSE(placed);
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(read_file(to), "the other job");
        EXPECT_EQ(read_file(from), "our job");
    }
    remove_tree(dir);
}

}  // namespace
