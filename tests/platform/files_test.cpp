// Files by descriptor and path: the no-replace placement in both its kinds, status and
// length, the syncs, holds between open files, and paths from the root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/files.h"

using namespace platform;

namespace {

// Each test gets a fixture of its own, so the directory is made before the test body runs and
// removed with all its content afterwards. Tests share no files and can reuse short names such as
// "f" through at().
class FilesTest : public ::testing::Test {
protected:
    std::string dir = make_temp_dir("platform_files_");
    ~FilesTest() override { remove_tree(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    bool exists(const std::string& name) const {
        FileStatus st;
        return path_status(at(name), st, false);
    }
};

// The cases run in order within one directory: the first creates "c", which the second then needs
// to find taken.
TEST_F(FilesTest, PutInPlaceNeverReplaces) {
    for (Source source : {Source::goes, Source::stays}) {
        SCOPED_TRACE(source == Source::goes ? "goes" : "stays");
        // The second kind starts from an empty directory; a "c" left by the first would turn the
        // opening case into EEXIST. remove_tree takes the directory itself away too, hence the
        // mkdir.
        remove_tree(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        write_file(at("a"), "first");
        write_file(at("b"), "second");
        // Nothing ever creates "target", so a placement that followed the link would show up as
        // that file, which is checked for after the loop.
        ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
        struct Case { const char* from; const char* to; bool ok; int err; } cases[] = {
            {"a", "c", true, 0},
            {"b", "c", false, EEXIST},
            {"b", "link", false, EEXIST},   // a dangling link counts as there
            {"gone", "d", false, ENOENT},
            {"gone", "b", false, ENOENT},   // a missing source comes first
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
            // Cleared so that an error left by an earlier case cannot pass for this one's.
            errno = 0;
            EXPECT_EQ(put_in_place_noreplace(at(c.from), at(c.to), source), c.ok);
            if (!c.ok) {
                EXPECT_EQ(errno, c.err);
            }
        }
        EXPECT_EQ(exists("a"), source == Source::stays);
        EXPECT_EQ(read_file(at("b")), "second");
        EXPECT_EQ(read_file(at("c")), "first");
        EXPECT_FALSE(exists("target"));
        EXPECT_FALSE(exists("d"));
    }
}

TEST_F(FilesTest, StaysGivesTheSameFileASecondName) {
    write_file(at("temp"), "job");
    ASSERT_TRUE(put_in_place_noreplace(at("temp"), at("1.txt"), Source::stays));
    FileStatus a, b;
    ASSERT_TRUE(path_status(at("temp"), a));
    ASSERT_TRUE(path_status(at("1.txt"), b));
    // Equal ids and a link count of two tell a second name from a copy with the same bytes.
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(b.links, 2u);
}

TEST_F(FilesTest, UniqueFilesAreNewAndPrivate) {
    // Both start from the same template. unique_fd writes the name it chose back into its
    // argument, so the strings are usable as paths only after the calls below.
    std::string one = at("RECXXXXXX"), two = at("RECXXXXXX");
    OwnedFd a(unique_fd(one)), b(unique_fd(two));
    ASSERT_TRUE(a && b);
    EXPECT_NE(one, two);
    EXPECT_EQ(one.find("XXXXXX"), std::string::npos);
    FileStatus st;
    ASSERT_TRUE(path_status(one, st));
    EXPECT_EQ(st.mode, 0600u);
    EXPECT_EQ(st.size, 0);
}

TEST_F(FilesTest, RoomTakenAndWrittenOut) {
    OwnedFd fd(open_fd(at("f"), {.write = true, .create = true}));
    ASSERT_TRUE(fd);
    // A nonzero result is tolerated, as not every file system can reserve room; the length is
    // checked only when the call succeeded.
    const int r = allocate_file_room(fd.fd, 0, 8192);
    if (r == 0) {
        EXPECT_EQ(file_size(fd.fd), 8192);
    }
    start_write_out(fd.fd, 0, 0);   // advice: nothing to see but that it does no harm
    EXPECT_TRUE(sync_file(fd.fd));
}

TEST_F(FilesTest, StatusLengthAndCut) {
    write_file(at("f"), "0123456789");
    ::chmod(at("f").c_str(), 0640);
    OwnedFd fd(open_fd(at("f"), {.write = true}));
    ASSERT_TRUE(fd);
    FileStatus st;
    ASSERT_TRUE(file_status(fd.fd, st));
    EXPECT_TRUE(st.regular);
    EXPECT_TRUE(st.own);
    EXPECT_EQ(st.mode, 0640u);
    EXPECT_EQ(st.size, 10);
    EXPECT_TRUE(set_file_length(fd.fd, 4));
    EXPECT_EQ(file_size(fd.fd), 4);
    EXPECT_TRUE(sync_file(fd.fd));
    EXPECT_TRUE(sync_data(fd.fd));
    EXPECT_EQ(read_file(at("f")), "0123");
    // A bad descriptor gives -1, which keeps failure apart from an empty file's 0.
    EXPECT_EQ(file_size(-1), -1);
    ASSERT_TRUE(path_status(dir, st));
    EXPECT_TRUE(st.directory);
}

// A part of one file into another at a place of its own; a source that ends early,
// or one without positions (a pipe), is a failure.
TEST_F(FilesTest, CopyFilePart) {
    write_file(at("from"), "0123456789");
    write_file(at("to"), "abcdefghij");
    OwnedFd in(open_fd(at("from"), {}));
    OwnedFd out(open_fd(at("to"), {.write = true}));
    ASSERT_TRUE(in && out);
    // Five bytes from offset 2, "23456", land at offset 8: they overwrite "ij" and lengthen the
    // target from 10 to 13 bytes.
    EXPECT_TRUE(copy_file_part(in.fd, 2, out.fd, 8, 5));
    EXPECT_EQ(read_file(at("to")), "abcdefgh23456");
    EXPECT_FALSE(copy_file_part(in.fd, 8, out.fd, 0, 5));   // two bytes are there, not five
    // A length of zero succeeds with nothing to copy.
    EXPECT_TRUE(copy_file_part(in.fd, 0, out.fd, 0, 0));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The write end stays open and unused, so a plain read would block here; the refusal has to
    // come from asking for a position.
    OwnedFd pipe_in(pipe_fds[0]), pipe_out(pipe_fds[1]);
    EXPECT_FALSE(copy_file_part(pipe_in.fd, 0, out.fd, 0, 3));   // a pipe has no positions
}

TEST_F(FilesTest, OpenRefusesLinksAndExistingNamesWhenAsked) {
    write_file(at("f"), "x");
    ASSERT_EQ(::symlink(at("f").c_str(), at("link").c_str()), 0);
    errno = 0;
    EXPECT_LT(open_fd(at("link"), {.follow_links = false}), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_LT(open_fd(at("f"), {.write = true, .create = true, .exclusive = true}), 0);
    EXPECT_EQ(errno, EEXIST);
    OwnedFd made(open_fd(at("new"), {.write = true, .create = true, .exclusive = true, .perms = 0600}));
    EXPECT_TRUE(made);
    FileStatus st;
    ASSERT_TRUE(path_status(at("new"), st));
    // Only the group and other bits are tested, since the umask can clear further bits from the
    // requested 0600.
    EXPECT_EQ(st.mode & 0077, 0u);
    EXPECT_LT(open_fd(at("f"), {.directory = true}), 0);
}

TEST_F(FilesTest, HoldIsRefusedToASecondOpenFile) {
    write_file(at("f"), "x");
    // Two separate opens in one process. Classic fcntl record locks belong to the process and
    // would not conflict here, so the refusal below shows that the hold belongs to the open file.
    OwnedFd one(open_fd(at("f"), {})), two(open_fd(at("f"), {}));
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(hold_file(one.fd, false));
    EXPECT_FALSE(hold_file(two.fd, false));
    one = OwnedFd();   // closing lets go
    EXPECT_TRUE(hold_file(two.fd, false));
}

TEST_F(FilesTest, SyncDirectory) {
    EXPECT_TRUE(sync_directory(dir));
    EXPECT_FALSE(sync_directory(at("missing")));
}

TEST_F(FilesTest, Paths) {
    // A name without a slash lies in ".", and a slash that is only the leading one is kept as "/"
    // and not cut to nothing.
    struct { const char* path; const char* dir; } cases[] = {
        {"a", "."}, {"/a", "/"}, {"x/y/a", "x/y"}, {"/x/a", "/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(directory_of(c.path), c.dir) << c.path;

    const std::string cwd = dos_getcwd();
    EXPECT_EQ(absolute_path("/etc/x"), "/etc/x");
    // In the root directory, adding a slash blindly would give "//a/b".
    EXPECT_EQ(absolute_path("a/b"), (cwd == "/" ? "/" : cwd + "/") + "a/b");
    EXPECT_EQ(absolute_path(""), "");

    write_file(at("real"), "x");
    ASSERT_EQ(::symlink("real", at("link").c_str()), 0);
    // The link is compared with this result and not with at("real"), because the temporary
    // directory's own path may run through a link.
    const std::string real = resolved_path(at("real"));
    EXPECT_FALSE(real.empty());
    EXPECT_EQ(resolved_path(at("link")), real);
    // Cancelling "sub/.." as text would arrive at "real"; the empty result shows that every
    // component has to exist.
    EXPECT_EQ(resolved_path(dir + "/./sub/../real"), "");   // sub does not exist
    errno = 0;
    EXPECT_EQ(resolved_path(at("missing")), "");
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, DescriptorOfADosFile) {
    DosFile f = dos_open(at("f"), "w", LineMode::binary);
    ASSERT_TRUE(f);
    dos_write(f, "abcdef");
    // Written bytes may still sit in the stream's buffer, so they are flushed before the
    // descriptor is asked for the length.
    ASSERT_TRUE(dos_flush(f));
    EXPECT_EQ(file_size(dos_fd(f)), 6);
    // Cut where the stream stands, with what it still held written first.
    ASSERT_TRUE(dos_seek(f, 2));
    // From offset 2 the "X" replaces "c" and leaves the stream at 3, so the cut drops "def".
    dos_write(f, "X");
    EXPECT_TRUE(dos_cut_here(f));
    EXPECT_EQ(file_size(dos_fd(f)), 3);
    dos_close(f);
    EXPECT_EQ(read_file(at("f")), "abX");
    EXPECT_EQ(dos_fd(f), -1);
}

TEST_F(FilesTest, SeekAndReadWhatIsThere) {
    write_file(at("in"), "0123456789");
    OwnedFd in(open_fd(at("in"), {}));
    ASSERT_TRUE(in);
    EXPECT_TRUE(seek_fd(in.fd, 7));
    // The fourth byte stays zero and ends the string for the comparison, as read_some is asked for
    // three bytes only.
    char three[4] = {};
    EXPECT_EQ(read_some(in.fd, three, 3), 3);
    EXPECT_STREQ(three, "789");
    // At the end of the file the count is 0, not a negative error.
    EXPECT_EQ(read_some(in.fd, three, 3), 0);
}

TEST_F(FilesTest, DirectoryNamesAndTheSameFile) {
    // Created out of order, so that the sorted list expected below cannot come from creation
    // order.
    write_file(at("b"), "");
    write_file(at("a"), "");
    ASSERT_EQ(::mkdir(at("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("a", at("to-a").c_str()), 0);
    EXPECT_EQ(directory_names(dir), (std::vector<std::string>{"a", "b", "sub", "to-a"}));
    EXPECT_TRUE(directory_names(at("missing")).empty());

    EXPECT_TRUE(same_file(at("a"), at("to-a")));
    EXPECT_TRUE(same_file(at("a"), dir + "/sub/../a"));
    EXPECT_FALSE(same_file(at("a"), at("b")));
    // Equal path text is not enough: a file that cannot be found is not the same as anything, even
    // itself.
    EXPECT_FALSE(same_file(at("missing"), at("missing")));
}

}  // namespace
