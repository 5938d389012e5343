// Files by descriptor and by path, for the code that keeps a file open across steps
// (the mailbox rewrite and write-back, the editor's save, the queue, the work-file
// registry): opening, status and length, syncs, holds, and putting a finished file in
// place without ever replacing one that stands there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <sys/uio.h>   // iovec

#include "platform/dosfile.h"

namespace platform {

// Which file it is: device and inode.
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const FileId&) const = default;
};

struct FileStatus {
    FileId id;
    int64_t size = 0;
    unsigned mode = 0;        // the permission bits (07777)
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t links = 0;       // the names it has
    bool regular = false;
    bool directory = false;
    bool symlink = false;     // only when the path was looked at without following links
    bool own = false;         // the owner is this process's user
};

// False with errno set when the file cannot be looked at.
bool file_status(int fd, FileStatus& st);
bool path_status(const std::string& path, FileStatus& st, bool follow_links = true);
// The file's length in bytes; -1 when it cannot be told.
int64_t file_size(int fd);

// ---- descriptors ----
struct OpenHow {
    bool write = false;          // read and write; read only when not
    bool create = false;         // made when missing, with perms less the umask
    bool exclusive = false;      // with create: fails with EEXIST when anything stands there
    bool follow_links = true;    // false: a symbolic link in the last place is refused (ELOOP)
    bool directory = false;      // it must be a directory
    bool wait = true;            // false: a FIFO or a device never blocks the open
    unsigned perms = 0600;
};
// A descriptor (closed on exec); -1 with errno set.
int open_fd(const std::string& path, const OpenHow& how);
bool close_fd(int fd);           // false when the close reported an error
// Up to n bytes (EINTR retried): the count read, 0 at the end, -1 with errno set.
int64_t read_some(int fd, char* p, size_t n);
// The descriptor's position set to offset from the start.
bool seek_fd(int fd, int64_t offset);
// A descriptor that closes itself.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int d) : fd(d) {}
    OwnedFd(OwnedFd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    OwnedFd& operator=(OwnedFd&& o) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();
    explicit operator bool() const { return fd >= 0; }
};
// Whether DOS handle 0, 1 or 2 (standard input, output, error) is a terminal.
bool dos_isatty(int handle);
// The descriptor under an open DosFile (-1 when it is not open). Writes through it
// bypass what the stream still holds: flush first.
int dos_fd(const DosFile& f);
// A new file under name, whose last six characters "XXXXXX" are replaced to make it
// unique (name then says which), mode 0600, opened for reading and writing; -1 with
// errno set.
int unique_fd(std::string& name);
// A second descriptor of the same open file (closed on exec); -1 with errno set.
int duplicate_fd(int fd);

// One gathering write of count pieces at position at: the bytes written (perhaps
// fewer than all), -1 with errno set (EINTR included: the caller tries again).
int64_t write_pieces_at(int fd, const iovec* pieces, int count, int64_t at);
bool set_file_length(int fd, int64_t length);   // cut or extended (with zeros)
// Bytes [from, from + n) of file in to file out at position at: in the kernel where it
// allows (no trip through this process's memory), else read and written in blocks
// through block (block_size bytes; null: one taken for the call). False on an error,
// or when in ends before from + n.
bool copy_file_part(int in, int64_t from, int out, int64_t at, int64_t n, char* block = nullptr,
                    size_t block_size = 0);
// Disk blocks for [from, from + bytes) taken at once; the errno value when not (0: done).
int allocate_file_room(int fd, int64_t from, int64_t bytes);
// The disk asked to start writing [from, from + length) of the file (length 0: to its
// end) without waiting for it; advice, which a later sync makes sure of.
void start_write_out(int fd, int64_t from, int64_t length);
bool sync_file(int fd);          // data and metadata on disk
bool sync_data(int fd);          // the data (and the length) on disk
// The directory's entries on disk, so that a file created, renamed or removed there
// stays so after a crash.
bool sync_directory(const std::string& dir);
// The directory part of a path to a file ("." when it has none, "/" at the root).
std::string directory_of(const std::string& path);
bool set_file_mode(int fd, unsigned mode);
bool set_file_group(int fd, uint32_t gid);
// The user may write the file under path (its permissions, as the user's own check).
bool may_write(const std::string& path);
// An exclusive hold (flock) on the whole file; without wait false at once when another
// open file holds it. It goes with the last descriptor of this open file.
bool hold_file(int fd, bool wait);
// Removes the name when it still names the file id (looked at without following a
// link): true when it was removed or names another file now (or nothing). Only lstat
// and unlink: safe in a signal handler.
bool remove_if_same_file(const char* path, const FileId& id);

// The names in a directory but "." and "..", of whatever kind, sorted; empty when it
// cannot be read.
std::vector<std::string> directory_names(const std::string& dir);
// Whether both paths name the same existing file (links followed).
bool same_file(const std::string& a, const std::string& b);

// ---- paths ----
// The path from the root: as it is when it starts with "/", else the current directory
// before it (nothing resolved; as it is when the current directory cannot be read).
std::string absolute_path(const std::string& path);
// The path with every symbolic link and "." or ".." resolved, to a file that exists;
// empty, with errno set, when it cannot be resolved.
std::string resolved_path(const std::string& path);

// ---- putting a finished file in place ----
// Puts the file under from at to, never replacing what stands at to (a file, a
// dangling link, anything): false with errno EEXIST then, ENOENT when from is missing.
// Source::goes: from's name goes (a rename that refuses to replace; where the file
// system has no such rename, a second name, then from removed). Source::stays: from
// keeps its name as well (a second name), so that a program that dies before it is
// done still finds the file by it; where the file system allows no second name, the
// no-replace rename (from then gone).
enum class Source { goes, stays };
bool put_in_place_noreplace(const std::string& from, const std::string& to, Source source);

}  // namespace platform
