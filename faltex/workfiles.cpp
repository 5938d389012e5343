// faltex's work files: exclusive creation in the current directory, the record of
// what this run made (device and inode of each), and its removal at the end of a run
// or from a signal handler (lstat and unlink only, both safe there).
#include "faltex/workfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace faltex {

namespace {

// A file made by this run. The name is held in a fixed buffer so that the signal
// handler reads it without allocating.
struct MadeFile {
    char path[64] = {};
    dev_t dev = 0;
    ino_t ino = 0;
    volatile sig_atomic_t live = 0;
};

constexpr int most_work_files = 2;
MadeFile made_files[most_work_files];

// Removes the file when the name still names the one that was made.
bool remove_made(MadeFile& f) {
    struct stat st {};
    if (::lstat(f.path, &st) != 0) return true;
    if (st.st_dev != f.dev || st.st_ino != f.ino) return true;   // not ours any more
    return ::unlink(f.path) == 0;
}

void remember(const std::string& path, int fd) {
    struct stat st {};
    if (path.size() >= sizeof MadeFile::path || ::fstat(fd, &st) != 0) return;
    for (MadeFile& f : made_files)
        if (f.live && std::strcmp(f.path, path.c_str()) == 0) f.live = 0;
    for (MadeFile& f : made_files)
        if (!f.live) {
            std::memcpy(f.path, path.c_str(), path.size() + 1);
            f.dev = st.st_dev;
            f.ino = st.st_ino;
            f.live = 1;
            return;
        }
}

void remove_and_die(int sig) {
    for (MadeFile& f : made_files)
        if (f.live) remove_made(f);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Why what stands under path may not be replaced; empty when it may (or nothing is
// there).
std::string refusal(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode))
        return path + " es un enlace simbólico: no se sigue ni se borra; quítalo o usa otro directorio";
    if (!S_ISREG(st.st_mode)) return path + " existe y no es un fichero normal: no se toca";
    if (st.st_uid != ::geteuid())
        return path + " es de otro usuario (uid " + std::to_string(st.st_uid) +
               "): no se reutiliza; que lo borre su dueño o usa otro directorio";
    return {};
}

}  // namespace

platform::DosFile create_work_file(Console& con, const std::string& path) {
    if (std::string why = refusal(path); !why.empty()) {
        report(con, why);
        return {};
    }
    // A leftover of our own goes; a new file takes its name, and whatever another
    // program puts there meanwhile makes the creation fail rather than be followed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        report(con, "no se puede borrar " + path + ", que quedó de una pasada anterior: " + std::strerror(errno));
        return {};
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* fp = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!fp) {
        const int err = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        const std::string why = refusal(path);
        report(con, why.empty() ? "no se puede crear " + path + ": " + std::strerror(err) : why);
        return {};
    }
    remember(path, fd);
    return platform::dos_adopt(fp, platform::LineMode::text, path);
}

void remove_work_files(Console& con) {
    for (MadeFile& f : made_files) {
        if (!f.live) continue;
        if (!remove_made(f)) report(con, std::string("no se puede borrar ") + f.path + ": " + std::strerror(errno));
        f.live = 0;
    }
}

void remove_work_files_on_signals() {
    struct sigaction sa {};
    sa.sa_handler = remove_and_die;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace faltex
