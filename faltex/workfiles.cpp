// faltex's work files: exclusive creation in the current directory, the record of
// what this run made (device and inode of each), and its removal at the end of a run
// or from a signal handler (lstat and unlink only, both safe there).
#include "faltex/workfiles.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/files.h"

namespace faltex {

namespace {

// A file made by this run. The name is held in a fixed buffer so that the signal
// handler reads it without allocating.
struct MadeFile {
    char path[64] = {};
    platform::FileId id;
    volatile sig_atomic_t live = 0;
};

constexpr int most_work_files = 2;
MadeFile made_files[most_work_files];

// Removes the file when the name still names the one that was made.
bool remove_made(MadeFile& f) { return platform::remove_if_same_file(f.path, f.id); }

void remember(const std::string& path, int fd) {
    platform::FileStatus st;
    if (path.size() >= sizeof MadeFile::path || !platform::file_status(fd, st)) return;
    for (MadeFile& f : made_files)
        if (f.live && std::strcmp(f.path, path.c_str()) == 0) f.live = 0;
    for (MadeFile& f : made_files)
        if (!f.live) {
            std::memcpy(f.path, path.c_str(), path.size() + 1);
            f.id = st.id;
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

// Why the work file could not be made, from the errno of dos_create_fixed.
std::string refusal(const std::string& path, int err) {
    platform::FileStatus st;
    const bool there = platform::path_status(path, st, false);
    if (err == EPERM && there)
        return path + " es de otro usuario (uid " + std::to_string(st.uid) +
               "): no se reutiliza; que lo borre su dueño o usa otro directorio";
    if (err == EBUSY) return path + " lo está usando otro proceso (¿otro Faltex en este directorio?)";
    if (err == EEXIST && there && !st.regular) return path + " existe y no es un fichero normal: no se toca";
    return "no se puede crear " + path + ": " + std::strerror(err);
}

}  // namespace

platform::DosFile create_work_file(Console& con, const std::string& path) {
    errno = 0;
    platform::DosFile f = platform::dos_create_fixed(path, platform::LineMode::text);
    if (!f) {
        report(con, refusal(path, errno));
        return f;
    }
    remember(path, platform::dos_fd(f));
    return f;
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
