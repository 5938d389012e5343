// The write-back: deleted messages left out, status letters, an unchanged mailbox left
// alone, mail appended before and during the write-back kept, text before the first
// message and messages beyond the index limit kept, long lines, mode and links; and
// the faults: full disk, read-only directory, a held lock, a killed write-back, and a
// delivery agent appending while write-backs run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "mailbox_support.h"

namespace {

std::string message(const std::string& from, const std::string& subject, const std::string& extra = "",
                    const std::string& body = "Body.\n") {
    return "From " + from + " Mon Jan  3 12:30:00 1994\nFrom: " + from + "@example.org\nSubject: " + subject +
           "\n" + extra + "\n" + body;
}

// Subjects of the messages of an mbox file as Python's mailbox module reads them.
std::string python_subjects(const std::string& path) {
    std::string cmd = "python3 -c \"import mailbox,sys\nfor m in mailbox.mbox(sys.argv[1]): print(m['subject'])\" '" +
                      path + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Takes the mailbox's dot-lock the way a delivery agent does.
struct DotLock {
    std::string path;
    explicit DotLock(const std::string& mbox) : path(mbox + ".lock") {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) ::close(fd);
    }
    ~DotLock() { ::unlink(path.c_str()); }
};

// A delivery agent: dot-lock, then the fcntl lock, append one message, unlock.
void deliver(const std::string& mbox, const std::string& text) {
    std::string dot = mbox + ".lock";
    for (;;) {
        int fd = ::open(dot.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        ::usleep(200);
    }
    int fd = ::open(mbox.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLKW, &fl);
    ssize_t w = ::write(fd, text.data(), text.size());
    (void)w;
    ::close(fd);
    ::unlink(dot.c_str());
}

class WriteBackTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        write_back_lock_wait_ms() = 2000;
    }
    void scan(const std::string& text) {
        write_file(mbox, text);
        ASSERT_GT(scan_mailbox(false), 0);
    }
    void read_all() {
        for (int i = 0; i < idx().count; ++i) idx().entries[size_t(i)].status |= STATUS_READ;
        mailbox_changed = true;
    }
    // Files of the mail directory other than the mailbox and the working copies.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name != "mbox" && name.rfind("RUVE", 0) != 0) out.push_back(name);
        }
        return out;
    }
};

TEST_F(WriteBackTest, DeletingMessageTwoOfThree) {
    scan(message("a", "one") + message("b", "two") + message("c", "three"));
    idx().entries[1].status |= STATUS_READ;
    ASSERT_TRUE(mark_deleted(1));
    EXPECT_TRUE(mailbox_changed);
    write_back_mailbox();
    EXPECT_EQ(working_copy(), nullptr);
    EXPECT_EQ(idx().count, 0);
    EXPECT_EQ(read_file(mbox), message("a", "one", "Status: U\n") + message("c", "three", "Status: U\n"));
    EXPECT_EQ(python_subjects(mbox), "one\nthree\n");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(WriteBackTest, MarkDeletedRefusesUnreadAndNeedsAWorkingCopy) {
    scan(message("a", "one"));
    EXPECT_FALSE(mark_deleted(0));
    EXPECT_FALSE(idx().entries[0].status & STATUS_DELETED);
    close_working_copy();
    EXPECT_FALSE(mark_deleted(0));
    EXPECT_NE(platform::row_text(24).find(msg_text(6)), std::string::npos);
}

TEST_F(WriteBackTest, StatusLetters) {
    struct Case {
        const char* status;   // the message's status line, "" for none
        bool read;            // read during the run
        const char* written;
    } cases[] = {
        {"", false, "Status: U\n"},      {"", true, "Status: R\n"},
        {"Status: O\n", false, "Status: U\n"}, {"Status: O\n", true, "Status: R\n"},
        {"Status: RO\n", false, "Status: RO\n"}, {"Status: \n", true, "Status: \n"},
        // One rule for what a status line is: blanks or a tab after the colon.
        {"Status:\tO\n", true, "Status:\tR\n"}, {"status:  O\n", true, "status:  R\n"},
        {"Status:\tO\n", false, "Status:\tU\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        scan(message("a", "one", c.status) + message("b", "two"));
        if (c.read) idx().entries[0].status |= STATUS_READ;
        idx().entries[0].status |= STATUS_TAGGED;
        mailbox_changed = true;
        write_back_mailbox();
        EXPECT_EQ(read_file(mbox), message("a", "one", c.written) + message("b", "two", "Status: U\n"));
    }
}

// One header-end rule: a two-character header line ends the header for the scan, so
// a body line after it that looks like a status line is body text, left alone.
TEST_F(WriteBackTest, BodyStatusLineAfterAShortHeaderLineStays) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(int(t));
        use_transport(t);
        scan(in_eol("From a\nSubject: s\nab\nStatus: O\nbody\n"));
        read_all();
        write_back_mailbox();
        EXPECT_EQ(read_file(mbox), in_eol("From a\nSubject: s\nStatus: R\nab\nStatus: O\nbody\n"));
    }
}

// After "w" (write-back, then a full scan) an MMDF mailbox still begins with message 1.
TEST_F(WriteBackTest, MmdfRescanAfterWriteBackKeepsMessageOne) {
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    const std::string marker = "\x01\x01\x01\x01\n";
    scan(marker + "From: one@x\nSubject: 1\n\nbody 1\n" + marker + marker + "From: two@x\nSubject: 2\n\nbody 2\n" +
         marker);
    read_all();
    write_back_mailbox();
    ASSERT_GE(scan_mailbox(false), 2);
    EXPECT_EQ(idx().entries[0].from, "one@x");
    EXPECT_EQ(idx().entries[1].from, "two@x");
}

TEST_F(WriteBackTest, PacketRadioMailboxKeepsCrLf) {
    use_transport(TRANSPORT_HAM);
    scan(in_eol(message("a", "one", "Status: O\n") + message("b", "two")));
    read_all();
    write_back_mailbox();
    EXPECT_EQ(read_file(mbox), in_eol(message("a", "one", "Status: R\n") + message("b", "two", "Status: R\n")));
}

TEST_F(WriteBackTest, UnchangedMailboxStaysByteForByte) {
    std::string text = "From a\r\nSubject: x\r\n\r\nno status, CR LF\r\nlast line without end";
    scan(text);
    ASSERT_FALSE(mailbox_changed);
    write_back_mailbox();
    EXPECT_EQ(working_copy(), nullptr);
    EXPECT_EQ(read_file(mbox), text);
}

TEST_F(WriteBackTest, MailAppendedAfterTheLastScanIsScannedIn) {
    scan(message("a", "one"));
    read_all();
    write_file(mbox, message("b", "late"), true);
    write_back_mailbox();
    EXPECT_EQ(read_file(mbox), message("a", "one", "Status: R\n") + message("b", "late", "Status: U\n"));
}

TEST_F(WriteBackTest, MailDeliveredWhileTheLockIsWaitedForIsKept) {
    scan(message("a", "one") + message("b", "two"));
    read_all();
    ASSERT_TRUE(mark_deleted(0));
    pid_t child;
    {
        DotLock held(mbox);
        child = ::fork();
        if (child == 0) {
            write_back_mailbox();
            ::_exit(working_copy() ? 2 : 0);
        }
        ::usleep(100000);
        // Appended as the delivery agent had it in the queue: the write-back either
        // scans it in or, waiting for the lock, takes it over as it stands.
        write_file(mbox, message("c", "three"), true);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(python_subjects(mbox), "two\nthree\n");
    std::string got = read_file(mbox);
    EXPECT_EQ(got.rfind(message("b", "two", "Status: R\n"), 0), 0u);
}

TEST_F(WriteBackTest, HeldLockGivesUpAndKeepsEverything) {
    std::string text = message("a", "one") + message("b", "two");
    scan(text);
    read_all();
    ASSERT_TRUE(mark_deleted(0));
    write_back_lock_wait_ms() = 50;
    {
        DotLock held(mbox);
        write_back_mailbox();
    }
    std::string shown;
    for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
    EXPECT_NE(shown.find(msg_format(245, settings().mailbox_path.c_str())), std::string::npos) << shown;
    EXPECT_EQ(read_file(mbox), text);
    EXPECT_NE(working_copy(), nullptr);
    EXPECT_EQ(idx().count, 2);
    EXPECT_TRUE(mailbox_changed);
    EXPECT_TRUE(leftovers().empty());
    write_back_mailbox();   // once the lock is free it goes through
    EXPECT_EQ(python_subjects(mbox), "two\n");
}

TEST_F(WriteBackTest, TextBeforeTheFirstMessageAndMessagesBeyondTheIndexAreKept) {
    ASSERT_TRUE(allocate_index(2));
    std::string preamble = "stray text\r\n\nmore\n";
    scan(preamble + message("a", "one") + message("b", "two") + message("c", "three") + message("d", "four"));
    ASSERT_EQ(idx().count, 2);
    read_all();
    ASSERT_TRUE(mark_deleted(0));
    write_file(mbox, message("e", "five"), true);
    write_back_mailbox();
    EXPECT_EQ(read_file(mbox), preamble + message("b", "two", "Status: R\n") + message("c", "three") +
                                   message("d", "four") + message("e", "five"));
}

TEST_F(WriteBackTest, LongLinesAreWrittenWhole) {
    std::string long_header = "X-Long: " + std::string(3 << 20, 'h') + "\n";
    std::string long_body = std::string(5 << 20, 'b') + "\n";
    // A header line whose piece boundaries would fall on "Status: " or a short tail.
    std::string tricky = "X-Pad: " + std::string(255 - 7, 'p') + "Status: X\n";
    scan(message("a", "one", long_header + tricky + "Status: O\n", long_body) + message("b", "two"));
    read_all();
    write_back_mailbox();
    EXPECT_EQ(read_file(mbox), message("a", "one", long_header + tricky + "Status: R\n", long_body) +
                                   message("b", "two", "Status: R\n"));
}

TEST_F(WriteBackTest, ModeAndSymbolicLinkAreKept) {
    std::string real = dir + "/real-box";
    write_file(real, message("a", "one") + message("b", "two"));
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, mbox);
    ASSERT_EQ(scan_mailbox(false), 2);
    read_all();
    ASSERT_TRUE(mark_deleted(1));
    write_back_mailbox();
    EXPECT_TRUE(std::filesystem::is_symlink(mbox));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(python_subjects(real), "one\n");
}

// ---- faults ----

// A small tmpfs of its own for the disk faults (needs root; skipped otherwise).
struct SmallDisk {
    std::string path;
    bool mounted = false;
    explicit SmallDisk(const std::string& at, const char* size) : path(at) {
        std::filesystem::create_directory(path);
        std::string opts = std::string("size=") + size;
        mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
};

TEST_F(WriteBackTest, FullDiskLeavesTheMailboxIntact) {
    SmallDisk disk(dir + "/disk", "1m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
    mbox = disk.path + "/mbox";
    settings().mailbox_path = mbox;
    std::string text;
    for (int i = 0; i < 120; ++i) text += message("a" + std::to_string(i), "s" + std::to_string(i), "", std::string(4000, 'x') + "\n");
    scan(text);
    read_all();
    ASSERT_TRUE(mark_deleted(0));
    // Fill the disk so that the new mailbox cannot be written whole.
    write_file(disk.path + "/filler", std::string((1 << 20) - text.size() - 200000, 'f'));
    EXPECT_EXIT(write_back_mailbox(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(mbox), text);
    for (auto& e : std::filesystem::directory_iterator(disk.path)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "mbox" || name == "filler") << name;
    }
}

TEST_F(WriteBackTest, ReadOnlyDirectoryLeavesTheMailboxIntact) {
    std::string text = message("a", "one") + message("b", "two");
    SmallDisk disk(dir + "/ro", "1m");
    std::string box_dir = disk.mounted ? disk.path : dir + "/ro";
    mbox = box_dir + "/mbox";
    settings().mailbox_path = mbox;
    scan(text);
    if (disk.mounted) {
        ASSERT_EQ(::mount("tmpfs", box_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        ::chmod(box_dir.c_str(), 0555);
    }
    read_all();
    ASSERT_TRUE(mark_deleted(0));
    write_back_mailbox();
    ::chmod(box_dir.c_str(), 0755);
    EXPECT_EQ(read_file(mbox), text);
    EXPECT_NE(working_copy(), nullptr);
    EXPECT_NE(platform::row_text(1).find("Cannot open"), std::string::npos) << platform::row_text(1);
}

TEST_F(WriteBackTest, DamagedWorkingCopyLeavesTheMailboxIntact) {
    std::string text = message("a", "one") + message("b", "two") + message("c", "three");
    struct Case {
        const char* name;
        bool write_error;     // the scan could not write a block of the working copy
        int64_t cut_to;       // the working copy cut to this length (-1: not cut)
    } cases[] = {{"write error", true, -1}, {"cut inside the last message", false, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan(text);
        read_all();
        ASSERT_TRUE(mark_deleted(0));
        EXPECT_EXIT(
            {
                if (c.write_error) working_copy()->write_error = true;
                if (c.cut_to >= 0) {
                    std::fflush(working_copy()->fp);
                    if (::ftruncate(fileno(working_copy()->fp), off_t(c.cut_to)) != 0) std::_Exit(3);
                }
                write_back_mailbox();
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(read_file(mbox), text);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(WriteBackTest, KilledWriteBackNeverLeavesAPartialMailbox) {
    std::string old_text;
    for (int i = 0; i < 4000; ++i)
        old_text += message("u" + std::to_string(i), "m" + std::to_string(i), i % 3 ? "Status: O\n" : "",
                            std::string(600, 'z') + "\n");
    scan(old_text);
    read_all();
    for (int i = 0; i < idx().count; i += 7) mark_deleted(i);
    std::fflush(nullptr);

    auto run_child = [&](int delay_us) -> bool {   // true: the child was killed
        pid_t child = ::fork();
        if (child == 0) {
            write_back_mailbox();
            ::_exit(0);
        }
        if (delay_us >= 0) ::usleep(useconds_t(delay_us));
        if (delay_us >= 0) ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };
    // The new content, from one write-back that runs to its end.
    auto start = std::chrono::steady_clock::now();
    run_child(-1);
    auto full_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::string new_text = read_file(mbox);
    ASSERT_NE(new_text, old_text);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, std::max<long>(long(full_us), 1000));
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 25; ++round) {
        write_file(mbox, old_text);
        run_child(int(delay(random)));
        ::unlink((mbox + ".lock").c_str());   // a killed holder's dot-lock
        std::string now = read_file(mbox);
        ASSERT_TRUE(now == old_text || now == new_text) << "round " << round << ", " << now.size() << " bytes";
        (now == old_text ? old_seen : new_seen)++;
    }
    RecordProperty("old", old_seen);
    RecordProperty("new", new_seen);
}

TEST_F(WriteBackTest, DeliveriesDuringRepeatedWriteBacksAreNeitherLostNorDoubled) {
    ASSERT_TRUE(allocate_index(3000));
    scan(message("start", "start"));
    const int deliveries = 1000;
    pid_t writer = ::fork();
    if (writer == 0) {
        for (int i = 0; i < deliveries; ++i) {
            deliver(mbox, message("w" + std::to_string(i), "d" + std::to_string(i)));
            if (i % 50 == 0) ::usleep(1000);
        }
        ::_exit(0);
    }
    int status = 0;
    int rounds = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        if (scan_mailbox(false) > 0) {
            idx().entries[0].status |= STATUS_READ;
            mailbox_changed = true;
            write_back_mailbox();
            ++rounds;
        }
    }
    EXPECT_GT(rounds, 1);
    std::string subjects = python_subjects(mbox);
    std::string expected = "start\n";
    for (int i = 0; i < deliveries; ++i) expected += "d" + std::to_string(i) + "\n";
    EXPECT_EQ(subjects, expected);
}

}  // namespace
