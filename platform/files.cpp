// Files by descriptor and by path on POSIX: status, opening, lengths, syncs, holds,
// paths from the root, and the no-replace placement (renameat2's RENAME_NOREPLACE, or a
// hard link, both of which refuse an existing name; never a look followed by a rename).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "platform/dos.h"
#include "platform/lock.h"

namespace platform {

namespace {

// Shared by the fstat, stat and lstat paths, so each way of looking at a file fills the same
// fields.
void fill_status(const struct stat& s, FileStatus& st) {
    st.id = {uint64_t(s.st_dev), uint64_t(s.st_ino)};
    st.size = int64_t(s.st_size);
    // The mask drops the file type bits: 0100644 becomes 0644. The set-uid, set-gid and sticky
    // bits stay in.
    st.mode = unsigned(s.st_mode & 07777);
    st.uid = uint32_t(s.st_uid);
    st.gid = uint32_t(s.st_gid);
    st.links = uint64_t(s.st_nlink);
    st.regular = S_ISREG(s.st_mode);
    st.directory = S_ISDIR(s.st_mode);
    st.symlink = S_ISLNK(s.st_mode);
    // Compared with the effective user, while may_write asks about the real one; the two differ in
    // a set-uid process.
    st.own = s.st_uid == ::geteuid();
}

// lstat makes a dangling link count as existing. On failure errno stays set for the caller.
bool exists_unfollowed(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0;
}

// Errors that say the file system has no such call (as against a refusal of this one).
bool not_supported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
// Errors that say the file system allows no second name for a file.
bool no_hard_links(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

// A second name, then the first removed: refuses an existing "to" as link() does.
bool move_by_link(const std::string& from, const std::string& to) {
    // The new name comes first, so the file has a name at every moment. With unlink first, a
    // refused link would lose it.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool rename_noreplace(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

bool file_status(int fd, FileStatus& st) {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return false;
    fill_status(s, st);
    return true;
}

bool path_status(const std::string& path, FileStatus& st, bool follow_links) {
    struct stat s {};
    if ((follow_links ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) return false;
    fill_status(s, st);
    return true;
}

int64_t file_size(int fd) {
    struct stat s {};
    return ::fstat(fd, &s) == 0 ? int64_t(s.st_size) : -1;
}

int open_fd(const std::string& path, const OpenHow& how) {
    int flags = (how.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (how.create) flags |= O_CREAT;
    // O_EXCL is added only beside O_CREAT, since open leaves its meaning undefined without it.
    if (how.create && how.exclusive) flags |= O_EXCL;
    if (!how.follow_links) flags |= O_NOFOLLOW;
    if (how.directory) flags |= O_DIRECTORY;
    // The flag stays on the descriptor: later reads of an empty FIFO give EAGAIN instead of
    // waiting.
    if (!how.wait) flags |= O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode_t(how.perms));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Not repeated after EINTR: Linux has released the number by then, and a second close could hit a
// descriptor opened meanwhile.
bool close_fd(int fd) { return fd >= 0 && ::close(fd) == 0; }

int64_t read_some(int fd, char* p, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, p, n);
        if (got >= 0 || errno != EINTR) return int64_t(got);
    }
}

bool seek_fd(int fd, int64_t offset) { return ::lseek(fd, off_t(offset), SEEK_SET) != off_t(-1); }

bool dos_isatty(int handle) { return ::isatty(handle) == 1; }

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
    // A move onto itself would otherwise close the descriptor and leave -1.
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        o.fd = -1;
    }
    return *this;
}

OwnedFd::~OwnedFd() {
    if (fd >= 0) ::close(fd);
}

int dos_fd(const DosFile& f) { return f.fp ? ::fileno(f.fp) : -1; }

int unique_fd(std::string& name) { return ::mkostemp(name.data(), O_CLOEXEC); }

// Both descriptors share one position and one flock hold, so closing either leaves the hold in
// place.
int duplicate_fd(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int64_t write_pieces_at(int fd, const iovec* pieces, int count, int64_t at) {
    return int64_t(::pwritev(fd, pieces, count, off_t(at)));
}

bool set_file_length(int fd, int64_t length) {
    int r;
    do {
        r = ::ftruncate(fd, off_t(length));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool copy_file_part(int in, int64_t from, int out, int64_t at, int64_t n, char* block, size_t block_size) {
    while (n > 0) {
        // The call advances the offsets it is given, so it gets copies. Passing offsets also
        // leaves the positions of both descriptors alone.
        off_t src = off_t(from), dst = off_t(at);
        // At most 1 GiB is asked for at a time, and the kernel may copy less; the loop goes on
        // with what is left.
        const ssize_t r = ::copy_file_range(in, &src, out, &dst, size_t(std::min<int64_t>(n, int64_t(1) << 30)), 0);
        if (r < 0 && errno == EINTR) continue;
        // The counters already include what the kernel copied. With n = 100 and 60 bytes done
        // before an error, the buffer loop copies the last 40.
        if (r <= 0) break;   // no such copy between these two, or an early end: through a buffer
        from += r;
        at += r;
        n -= r;
    }
    // A length of zero or less also ends here, with neither file touched.
    if (n <= 0) return true;
    std::unique_ptr<char[]> own;
    if (!block) {
        block_size = size_t(256) << 10;
        // A failed allocation becomes a false return, not an exception.
        own.reset(new (std::nothrow) char[block_size]);
        if (!own) return false;
        block = own.get();
    }
    for (; n > 0;) {
        // 600 KiB through a 256 KiB block goes as 256, 256 and 88. A caller's block needs a
        // block_size above zero, or the loop would not advance.
        const size_t len = size_t(std::min<int64_t>(n, int64_t(block_size)));
        // A short read means that the input ended early. Blocks written before a failure stay in
        // the output.
        if (pread_full(in, block, len, from) != int64_t(len) || !pwrite_all(out, block, len, at)) return false;
        from += int64_t(len);
        at += int64_t(len);
        n -= int64_t(len);
    }
    return true;
}

int allocate_file_room(int fd, int64_t from, int64_t bytes) {
    // posix_fallocate returns the error number itself and does not set errno.
    return ::posix_fallocate(fd, off_t(from), off_t(bytes));
}

void start_write_out(int fd, int64_t from, int64_t length) {
    if (fd >= 0) ::sync_file_range(fd, off_t(from), off_t(length), SYNC_FILE_RANGE_WRITE);
}

bool sync_file(int fd) { return ::fsync(fd) == 0; }

bool sync_data(int fd) { return ::fdatasync(fd) == 0; }

bool sync_directory(const std::string& dir) {
    int fd = open_fd(dir, {.directory = true});
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string directory_of(const std::string& path) {
    // "a/b" gives "a", "/x" gives "/", "x" gives "." and "a/b/" gives "a/b".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool set_file_mode(int fd, unsigned mode) { return ::fchmod(fd, mode_t(mode)) == 0; }

// A uid of -1 tells fchown to leave the owner as it is.
bool set_file_group(int fd, uint32_t gid) { return ::fchown(fd, uid_t(-1), gid_t(gid)) == 0; }

bool may_write(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool hold_file(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool remove_if_same_file(const char* path, const FileId& id) {
    struct stat s {};
    if (::lstat(path, &s) != 0) return true;
    // Both numbers are needed, as inode numbers are unique only within one device.
    if (uint64_t(s.st_dev) != id.dev || uint64_t(s.st_ino) != id.ino) return true;   // not that file any more
    return ::unlink(path) == 0;
}

std::vector<std::string> directory_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool same_file(const std::string& a, const std::string& b) {
    FileStatus sa, sb;
    return path_status(a, sa) && path_status(b, sb) && sa.id == sb.id;
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = dos_getcwd();
    if (cwd.empty()) return path;
    // In the root directory the slash is already there: "/" and "x" give "/x", not "//x".
    if (cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string resolved_path(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to go back through free.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

bool put_in_place_noreplace(const std::string& from, const std::string& to, Source source) {
    if (!exists_unfollowed(from)) return false;   // errno ENOENT (a missing "from" comes first)
    if (source == Source::goes) {
        if (rename_noreplace(from, to)) return true;
        // Only a missing call leads on to the link. EEXIST ends here, with errno kept for the
        // caller.
        if (!not_supported(errno)) return false;
        return move_by_link(from, to);
    }
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    // An existing "to" gives EEXIST and stops here; the rename is tried only where links are not
    // allowed.
    if (!no_hard_links(errno)) return false;
    return rename_noreplace(from, to);
}

}  // namespace platform
