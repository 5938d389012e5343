// The dot-lock: taken with the holder's number already in it, busy while another
// program holds it, and stale when it is old or its holder is gone, also when the
// holder's number has since been given to a newer process. The fcntl lock: which kinds
// go together, and a wait that ends when the holder lets go.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/lock.h"
#include "support/files.h"

namespace {

class DotLockTest : public testing::Test {
protected:
    std::string dir = make_temp_dir();
    ~DotLockTest() override { remove_tree(dir); }
    std::string lock() { return dir + "/mbox.lock"; }
    // A lock file written as another program would, dated seconds_ago in the past.
    void plant(const std::string& text, int seconds_ago) {
        write_file(lock(), text);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds_ago;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, lock().c_str(), times, 0), 0);
    }
};

TEST_F(DotLockTest, TakenWithTheHoldersNumberInIt) {
    ASSERT_EQ(platform::try_dot_lock(lock()), platform::DotLock::taken);
    EXPECT_EQ(read_file(lock()), std::to_string(::getpid()) + "\n");
    EXPECT_FALSE(platform::dot_lock_fresh(lock()));   // our own lock does not count
    platform::release_dot_lock(lock());
    EXPECT_NE(::access(lock().c_str(), F_OK), 0);
}

TEST_F(DotLockTest, StaleOrHeldByTheNumberItNames) {
    // A process that lives for the test and started before its lock was written.
    pid_t holder = ::fork();
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    ::usleep(20000);
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);

    const struct {
        const char* what;
        std::string text;
        int seconds_ago;
        bool stale;
    } cases[] = {
        {"a living holder", std::to_string(holder) + "\n", 0, false},
        {"a holder that is gone", std::to_string(gone) + "\n", 0, true},
        {"its number now names a process started after the lock", std::to_string(holder) + "\n", 60, true},
        {"older than the stale age", "", int(platform::STALE_DOT_LOCK_SECONDS) + 5, true},
        {"another program's lock without a number", "", 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.text, c.seconds_ago);
        EXPECT_EQ(platform::dot_lock_fresh(lock()), !c.stale);
        EXPECT_EQ(platform::try_dot_lock(lock()), c.stale ? platform::DotLock::taken : platform::DotLock::busy);
        if (c.stale) platform::release_dot_lock(lock());
        ::unlink(lock().c_str());
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// A child holding an fcntl lock of the given kind on path until the parent closes the
// pipe to it (or the test ends).
struct LockHolder {
    pid_t pid = -1;
    int release = -1;
    LockHolder(const std::string& path, platform::FcntlLock kind) {
        int to_child[2], ready[2];
        if (::pipe(to_child) != 0 || ::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(to_child[1]);
            ::close(ready[0]);
            int fd = ::open(path.c_str(), O_RDWR);
            char c = platform::fcntl_lock(fd, kind, false) ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(to_child[0], &c, 1);   // until the parent lets go
            ::_exit(0);
        }
        ::close(to_child[0]);
        ::close(ready[1]);
        release = to_child[1];
        char c = 0;
        held = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    void let_go() {
        if (release >= 0) ::close(release);
        release = -1;
    }
    ~LockHolder() {
        let_go();
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    bool held = false;
};

TEST_F(DotLockTest, FcntlLockKindsAndTheWait) {
    using platform::FcntlLock;
    const std::string file = dir + "/mbox";
    write_file(file, "x");
    const struct {
        FcntlLock held, asked;
        bool granted;
    } cases[] = {
        {FcntlLock::read, FcntlLock::read, true},
        {FcntlLock::read, FcntlLock::write, false},
        {FcntlLock::write, FcntlLock::read, false},
        {FcntlLock::write, FcntlLock::write, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.held) * 2 + int(c.asked));
        LockHolder holder(file, c.held);
        ASSERT_TRUE(holder.held);
        const int fd = ::open(file.c_str(), O_RDWR);
        errno = 0;
        EXPECT_EQ(platform::fcntl_lock(fd, c.asked, false), c.granted);
        if (!c.granted) {
            EXPECT_TRUE(errno == EAGAIN || errno == EACCES);
            // The wait ends once the holder has let go.
            holder.let_go();
            EXPECT_TRUE(platform::fcntl_lock(fd, c.asked, true));
        }
        ::close(fd);
    }
}

}  // namespace
