// DOS services on POSIX: wildcard search of a directory, file queries, exclusive and
// unique work files, current directory and environment, and the command processor
// (/bin/sh), with the full-screen terminal suspended around children.
#include "platform/dos.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

namespace {

// A mismatch returns to the last "*" and lets it take one more character, so no recursion is
// needed. Pattern "a*bc" against "abbc": the "*" first takes nothing, "b" matches, then "c" meets
// the second "b"; the retry starts at that "b" and reaches the end of both.
bool match_from(std::string_view p, std::string_view n) {
    // Iterative match with backtracking to the last "*".
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() &&
                   (p[pi] == '?' || std::tolower(static_cast<unsigned char>(p[pi])) ==
                                        std::tolower(static_cast<unsigned char>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            // mark remembers how far the "*" has stretched. Each retry moves it on by one, so the
            // loop ends even when nothing fits.
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

ChildScreenHooks g_child_screen;   // none until the presenter registers them

// Runs a child as fork/exec would from the command processor and waits for it.
int run_and_wait(const char* prog, char* const argv[]) {
    std::fflush(stdout);
    std::fflush(stderr);
    const bool stepped_aside = g_child_screen.before && g_child_screen.before();
    // Like system(3): the parent ignores the keyboard signals while the child runs.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
        ::signal(SIGXFSZ, SIG_DFL);
        ::execv(prog, argv);
        _exit(127);
    }
    int status = -1;
    if (pid > 0) {
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &st, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            if (WIFEXITED(st)) status = WEXITSTATUS(st);
            else if (WIFSIGNALED(st)) status = 128 + WTERMSIG(st);
        }
    }
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    if (g_child_screen.after) g_child_screen.after(stepped_aside);
    return status;
}

char unique_char(std::mt19937_64& gen) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return alphabet[gen() % (sizeof alphabet - 1)];
}

// Opens path as a new file (O_EXCL: neither a file nor a link may stand there) with
// the given access, permissions and stdio mode; errno is kept on failure.
DosFile create_new(const std::string& path, int access, mode_t perms, const char* how, LineMode mode) {
    int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
    if (fd < 0) return DosFile{};
    std::FILE* fp = ::fdopen(fd, how);
    if (!fp) {
        // close and unlink may change errno, and dos_unique_file decides by it whether to try
        // again. The file was created by this call, so it is removed rather than left empty.
        int e = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = e;
        return DosFile{};
    }
    return dos_adopt(fp, mode, path);
}

}  // namespace

std::string dos_path(std::string path) {
    const size_t start = path.find_last_of('/') + 1;   // 0 when there is no directory
    size_t end = path.size();
    while (end > start && path[end - 1] == '.') --end;
    if (end > start) path.resize(end);   // a name of dots only stays as it is
    return path;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    if (match_from(pattern, name)) return true;
    const size_t dots = pattern.find_last_not_of('.') + 1;
    if (dots > 0 && dots < pattern.size() && name.find('.') == std::string_view::npos &&
        match_from(pattern.substr(0, dots), name))
        return true;
    // As on DOS, "name.*" also matches a name without an extension ("*.*" is every file).
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return match_from(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

std::vector<std::string> dos_find(const std::string& path_pattern) {
    std::vector<std::string> out;
    std::string dir = ".", pattern = path_pattern;
    size_t slash = path_pattern.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : path_pattern.substr(0, slash);
        pattern = path_pattern.substr(slash + 1);
    }
    if (pattern.empty()) return out;
    for (std::string& name : directory_names(dir)) {   // in name order
        if (!dos_wildcard_match(pattern, name)) continue;
        FileStatus st;
        if (path_status((dir == "/" ? "" : dir) + "/" + name, st) && st.regular) out.push_back(std::move(name));
    }
    return out;
}

int64_t dos_file_length(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Directories count as existing; a dangling link does not, since stat follows it.
bool dos_file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool dos_remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool dos_rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

DosFile dos_create_exclusive(const std::string& path, LineMode mode) {
    return create_new(path, O_WRONLY, 0666, "w", mode);
}

namespace {

// Compares device and inode of the open file with what the name stands for now. lstat keeps a link
// to the same file from passing as the file itself.
bool same_inode(int fd, const std::string& path) {
    struct stat open_one {}, named {};
    return ::fstat(fd, &open_one) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}

// Removes what stands under path when it is a leftover of our own user; false (errno
// EPERM) for what another user owns, EBUSY when another process holds it.
bool remove_own_leftover(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (st.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    if (S_ISDIR(st.st_mode)) return true;   // not removed: the creation then fails
    if (!S_ISREG(st.st_mode)) {
        ::unlink(path.c_str());   // a link or a special file: never opened
        return true;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    bool held = !hold_file(fd, false);
    // The name may have moved on to another process's file since it was opened.
    if (!held && same_inode(fd, path)) ::unlink(path.c_str());
    ::close(fd);
    if (held) errno = EBUSY;
    return !held;
}

}  // namespace

DosFile dos_create_fixed(const std::string& path, LineMode mode) {
    if (!remove_own_leftover(path)) return DosFile{};
    DosFile f = create_new(path, O_WRONLY, 0600, "w", mode);
    if (!f) return f;
    int fd = ::fileno(f.fp);
    // Between the creation and the lock another process may have taken the file for
    // one left over and removed it: then it is no longer under its name.
    if (!hold_file(fd, false) || !same_inode(fd, path)) {
        dos_close(f);
        errno = EBUSY;
        return DosFile{};
    }
    return f;
}

void dos_remove_held(const DosFile& f) {
    if (f && same_inode(::fileno(f.fp), f.path)) ::unlink(f.path.c_str());
}

void dos_release_held(DosFile& f) {
    if (!f) return;
    dos_remove_held(f);
    dos_close(f);
}

DosFile dos_unique_file(const std::string& dir, const std::string& pattern, LineMode mode) {
    return dos_unique_file(dir, pattern, mode, {});
}

DosFile dos_unique_file(const std::string& dir, const std::string& pattern, LineMode mode,
                        const std::function<void(int fd, const std::string& path)>& before_named) {
    static constexpr std::string_view xs = "XXXXXX";
    if (pattern.size() < xs.size() || std::string_view(pattern).substr(pattern.size() - xs.size()) != xs) {
        errno = EINVAL;
        return DosFile{};
    }
    static std::mt19937_64 gen{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32) ^
                               static_cast<uint64_t>(std::time(nullptr))};
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::string name = pattern;
    auto next_path = [&] {
        for (size_t i = pattern.size() - xs.size(); i < pattern.size(); ++i) name[i] = unique_char(gen);
        return prefix + name;
    };
    // A file without a name first, named once before_named has run.
    int fd = before_named ? ::open(prefix.empty() ? "." : prefix.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 10000; ++attempt) {
            std::string path = next_path();
            before_named(fd, path);
            if (::linkat(AT_FDCWD, by_fd.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                std::FILE* fp = ::fdopen(fd, "w+");
                if (fp) return dos_adopt(fp, mode, path);
                const int e = errno;
                ::unlink(path.c_str());
                ::close(fd);
                errno = e;
                return DosFile{};
            }
            if (errno != EEXIST) break;
        }
        ::close(fd);   // linkat cannot be had here: a named file as ever
    }
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string path = next_path();
        DosFile f = create_new(path, O_RDWR, 0600, "w+", mode);
        if (f && before_named) before_named(::fileno(f.fp), path);
        if (f || errno != EEXIST) return f;
    }
    errno = EEXIST;
    return DosFile{};
}

unsigned dos_new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~unsigned(mask);
}

std::string dos_getcwd() {
    std::string buf(256, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            buf.resize(std::char_traits<char>::length(buf.c_str()));
            return buf;
        }
        // Only ERANGE, a buffer too small, leads to doubling (256, 512, ...); it stops once a
        // buffer of more than 1 MiB has failed.
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool dos_chdir(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

// Unset and empty look the same here; dos_has_env tells them apart.
std::string dos_getenv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool dos_has_env(const char* name) { return std::getenv(name) != nullptr; }

void dos_putenv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void writes_past_file_limit_fail() { ::signal(SIGXFSZ, SIG_IGN); }

void set_child_screen_hooks(ChildScreenHooks hooks) { g_child_screen = hooks; }

int dos_system(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    return run_and_wait("/bin/sh", const_cast<char* const*>(argv));
}

int dos_shell() {
    std::string shell = dos_getenv("COMSPEC");
    if (shell.empty()) shell = dos_getenv("SHELL");
    // execv does not search PATH, so a name without a slash is of no use: a COMSPEC of
    // "COMMAND.COM" leads to /bin/sh. SHELL is looked at only when COMSPEC is empty.
    if (shell.empty() || shell.find('/') == std::string::npos || ::access(shell.c_str(), X_OK) != 0)
        shell = "/bin/sh";
    const char* argv[] = {shell.c_str(), nullptr};
    return run_and_wait(shell.c_str(), const_cast<char* const*>(argv));
}

std::string shell_quote(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added
        // and the word opened again: it's becomes 'it'\''s'. An empty value gives '', still one
        // word.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

void dos_sleep_ms(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a signal does not shorten the wait or start
    // it over.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::time_t dos_time() { return std::time(nullptr); }

std::string rfc5322_date(std::time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&t, &tm);
    const long offset = tm.tm_gmtoff / 60;
    // The sign is taken off before the split into hours and minutes: -12600 seconds is -210
    // minutes, written "-0330". Half an hour west keeps its minus as "-0030", which an hour value
    // of 0 could not carry.
    const long minutes = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday % 7],
                  tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return buf;
}

}  // namespace platform
