// Dot-locks, fcntl locks and the read probe, as mail delivery agents use them, and the
// whole-block reads and writes of the mailbox code and the sequence file.
#include "platform/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/dos.h"

namespace platform {

namespace {

constexpr int LOCK_RETRY_MS = 10;

// The dot-locks this process holds: the read probe does not count them.
std::set<std::string>& own_dot_locks() {
    static std::set<std::string> held;
    return held;
}

// When the process of that number started (seconds since the epoch), from Linux's
// /proc; 0 when that cannot be told.
std::time_t process_start_time(pid_t pid) {
    static const std::time_t boot = [] {
        std::time_t t = 0;
        if (std::FILE* f = std::fopen("/proc/stat", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "btime %ld", &t) == 1) break;
            std::fclose(f);
        }
        return t;
    }();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot <= 0 || ticks <= 0) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", long(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The command name is in parentheses and may hold anything: count fields after
    // its closing one. The start time is field 22; field 3 follows the name.
    const char* p = std::strrchr(text, ')');
    if (!p) return 0;
    unsigned long long start = 0;
    int field = 2;
    for (; *p && field < 22; ++p)
        if (*p == ' ') ++field;
    if (field != 22 || std::sscanf(p, "%llu", &start) != 1) return 0;
    return boot + std::time_t(start / (unsigned long long)ticks);
}

// Creates the dot-lock with the holder's number already in it: written into an
// unnamed file of the directory that is then given the lock's name, so no kill can
// leave an empty lock behind. False with errno when the file system has no unnamed
// files (the caller then creates the lock directly).
bool link_dot_lock(const std::string& lock_path, const std::string& pid) {
    const size_t slash = lock_path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : lock_path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (!write_all(fd, pid.data(), pid.size())) {
        const int error = errno;
        ::close(fd);
        errno = error == EEXIST ? EIO : error;
        return false;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, lock_path.c_str(), AT_SYMLINK_FOLLOW);
    const int error = errno;
    ::close(fd);
    errno = error;
    return linked == 0;
}

// A dot-lock older than the stale age, or one that names the process number of a
// process that is gone.
bool dot_lock_stale(const std::string& lock_path) {
    struct stat st {};
    if (::lstat(lock_path.c_str(), &st) != 0) return false;
    if (std::time(nullptr) - st.st_mtime >= STALE_DOT_LOCK_SECONDS) return true;
    int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    char text[24] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long pid = 0;
    int digits = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (text[i] - '0');
    const bool whole = digits > 0 && (digits == n || (digits == n - 1 && text[digits] == '\n'));
    if (!whole || pid <= 0) return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    // The number may have been given to a new process since its holder died: a process
    // that started after the lock was written is not its holder.
    const std::time_t started = process_start_time(pid_t(pid));
    return started > 0 && started > st.st_mtime + 1;
}

}  // namespace

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool pwrite_all(int fd, const char* p, size_t n, int64_t at) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, off_t(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

int64_t pread_full(int fd, char* p, size_t n, int64_t at) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, off_t(at + int64_t(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return int64_t(got);
}

std::string dot_lock_path(const std::string& file) {
    std::string path = file;
    if (char* real = ::realpath(file.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return path + ".lock";
}

DotLock try_dot_lock(const std::string& lock_path) {
    // The holder's process number, so that a ruvex started after a killed one need
    // not wait for the stale age.
    const std::string pid = std::to_string(::getpid()) + "\n";
    for (;;) {
        if (link_dot_lock(lock_path, pid)) {
            own_dot_locks().insert(lock_path);
            return DotLock::taken;
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) {
            // No unnamed files here: create the lock by name and write the number.
            int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) {
                write_all(fd, pid.data(), pid.size());
                ::close(fd);
                own_dot_locks().insert(lock_path);
                return DotLock::taken;
            }
            if (errno == EINTR) continue;
        }
        if (errno != EEXIST) return DotLock::impossible;
        // Left behind by a program that died: removed, and tried again.
        if (dot_lock_stale(lock_path) && ::unlink(lock_path.c_str()) == 0) continue;
        return DotLock::busy;
    }
}

void release_dot_lock(const std::string& lock_path) {
    ::unlink(lock_path.c_str());
    own_dot_locks().erase(lock_path);
}

bool remove_stale_dot_lock(const std::string& lock_path) {
    return dot_lock_stale(lock_path) && ::unlink(lock_path.c_str()) == 0;
}

bool dot_lock_fresh(const std::string& lock_path) {
    if (own_dot_locks().count(lock_path)) return false;
    struct stat st {};
    return ::lstat(lock_path.c_str(), &st) == 0 && !dot_lock_stale(lock_path);
}

bool fcntl_lock(int fd, FcntlLock kind, bool wait) {
    struct flock fl {};
    fl.l_type = kind == FcntlLock::write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void fcntl_unlock(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLK, &fl);
}

bool file_ends_quietly(int fd, const std::string& path, int64_t end) {
    if (!fcntl_lock(fd, FcntlLock::read, false)) return false;
    struct stat st {};
    bool quiet = !dot_lock_fresh(dot_lock_path(path)) && ::fstat(fd, &st) == 0 && int64_t(st.st_size) == end;
    fcntl_unlock(fd);
    return quiet;
}

void hold_work_file(int fd) { hold_file(fd, false); }

namespace {

bool own_regular(const struct stat& st, FileId& id) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

}  // namespace

bool own_regular_file(const std::string& path, FileId& id) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && own_regular(st, id);
}

bool own_regular_file(int fd, FileId& id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && own_regular(st, id);
}

bool remove_abandoned_work_file(const std::string& path, const FileId& id) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    FileId open_one, named;
    bool removed = own_regular_file(fd, open_one) && open_one == id && hold_file(fd, false) &&
                   own_regular_file(path, named) && named == id && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

FileLock::~FileLock() { unlock_file(*this); }

bool lock_file(FileLock& lock, int fd, const std::string& path, int wait_ms,
               const std::function<void()>& on_wait) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(wait_ms);
    bool told = false;
    auto wait = [&] {
        if (clock::now() >= deadline) return false;
        if (!told && on_wait) on_wait();
        told = true;
        dos_sleep_ms(LOCK_RETRY_MS);
        return true;
    };
    lock.dot_path = dot_lock_path(path);
    for (;;) {
        DotLock d = try_dot_lock(lock.dot_path);
        if (d == DotLock::taken) lock.dot_held = true;
        if (d != DotLock::busy) break;   // taken, or a directory that allows none
        if (!wait()) return false;
    }
    for (;;) {
        if (fcntl_lock(fd, FcntlLock::write, false)) {
            lock.fd = fd;
            return true;
        }
        if (errno != EAGAIN && errno != EACCES) return false;
        if (!wait()) return false;
    }
}

void unlock_file(FileLock& lock) {
    if (lock.fd >= 0) fcntl_unlock(lock.fd);
    lock.fd = -1;
    if (lock.dot_held) release_dot_lock(lock.dot_path);
    lock.dot_held = false;
}

}  // namespace platform
