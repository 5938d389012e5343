// Change notices for the watched file: one inotify descriptor with a watch on the
// file itself (writes, truncation, removal) and one on its directory, filtered by the
// file's name (creation, renames over it), as mail agents deliver either way.
#include "platform/watch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace platform {

namespace {

struct Watch {
    bool tried = false;   // path was set up (whether or not notices can come)
    int fd = -1;
    int file_wd = -1;
    int dir_wd = -1;
    std::string path;
    std::string name;   // the file's name in its directory
};
Watch g_watch;

#ifdef __linux__
constexpr uint32_t FILE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t DIR_EVENTS = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// The watch on the file itself, again after it was replaced or created.
void watch_the_file() {
    if (g_watch.file_wd >= 0) inotify_rm_watch(g_watch.fd, g_watch.file_wd);
    g_watch.file_wd = inotify_add_watch(g_watch.fd, g_watch.path.c_str(), FILE_EVENTS);
}
#endif

}  // namespace

bool watch_file(const std::string& path) {
#ifdef __linux__
    if (g_watch.tried && path == g_watch.path) return g_watch.fd >= 0;
    watch_stop();
    g_watch.tried = true;
    g_watch.path = path;
    g_watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_watch.fd < 0) return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    g_watch.name = slash == std::string::npos ? path : path.substr(slash + 1);
    g_watch.dir_wd = inotify_add_watch(g_watch.fd, dir.c_str(), DIR_EVENTS | IN_ONLYDIR);
    watch_the_file();
    if (g_watch.dir_wd < 0 && g_watch.file_wd < 0) {
        ::close(g_watch.fd);   // nothing can come; not tried again for this path
        g_watch.fd = -1;
        return false;
    }
    return true;
#else
    (void)path;
    return false;
#endif
}

int watch_fd() { return g_watch.fd; }

bool watch_take_change() {
#ifdef __linux__
    if (g_watch.fd < 0) return false;
    bool changed = false, rewatch = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = ::read(g_watch.fd, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                changed = rewatch = true;
            } else if (ev->wd == g_watch.file_wd) {
                changed = true;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) rewatch = true;
            } else if (ev->wd == g_watch.dir_wd && ev->len > 0 && g_watch.name == ev->name) {
                changed = rewatch = true;
            }
        }
    }
    if (rewatch) watch_the_file();
    return changed;
#else
    return false;
#endif
}

void watch_stop() {
    if (g_watch.fd >= 0) ::close(g_watch.fd);
    g_watch = Watch{};
}

}  // namespace platform
