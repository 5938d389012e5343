// Locks on mailboxes, folders and the queue's sequence file: the dot-lock beside a
// file, the fcntl lock on it, the read probe that tells whether a writer is at work,
// and the whole-block reads and writes that go with them.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/files.h"

namespace platform {

// A dot-lock older than this was left behind by a program that died: it is removed.
// So is one that holds the number of a process that is gone (ruvex writes its own).
constexpr std::time_t STALE_DOT_LOCK_SECONDS = 300;

// ---- whole blocks (EINTR retried) ----
bool write_all(int fd, const char* p, size_t n);
bool pwrite_all(int fd, const char* p, size_t n, int64_t at);
// Up to n bytes from position at; fewer only at the end of the file. -1 on error.
int64_t pread_full(int fd, char* p, size_t n, int64_t at);

// ---- the dot-lock "<file>.lock" ----
// The dot-lock's path: beside the real file (symbolic links followed).
std::string dot_lock_path(const std::string& file);
enum class DotLock { taken, busy, impossible };   // impossible: the directory allows none
DotLock try_dot_lock(const std::string& lock_path);
void release_dot_lock(const std::string& lock_path);
// Removes the dot-lock when it is stale (left by a program that died); true if so.
bool remove_stale_dot_lock(const std::string& lock_path);
// A dot-lock of another program that is not stale.
bool dot_lock_fresh(const std::string& lock_path);

// ---- the fcntl lock ----
// On the whole file: a read lock (others may read-lock too) or a write lock (no other).
// Without wait false at once, errno EAGAIN or EACCES, when another process holds one
// in the way; with wait it waits for it. False on an error as well.
enum class FcntlLock { read, write };
bool fcntl_lock(int fd, FcntlLock kind, bool wait);
void fcntl_unlock(int fd);
// The read probe: no other process is writing the file (none holds its fcntl lock or
// a fresh dot-lock beside it) and it ends at end. Checked under a read lock, so that a
// writer that takes the lock next cannot have written yet. Not for a file this
// process has locked: the read lock would take the place of its write lock.
bool file_ends_quietly(int fd, const std::string& path, int64_t end);

// ---- work files ----
// A work file is held (an flock) for as long as its program runs, so that a later
// program can tell the leftovers of one that died.
void hold_work_file(int fd);
// Which file a work file is (FileId: device and inode) as the registry of work files keeps it.
// The regular file of our own user under path (not a link): its id; nothing otherwise.
bool own_regular_file(const std::string& path, FileId& id);
bool own_regular_file(int fd, FileId& id);
// Removes the file under path when it is still the one with id, our own, and no
// living process holds it; true when it was removed.
bool remove_abandoned_work_file(const std::string& path, const FileId& id);

// ---- both, as delivery agents take them ----
struct FileLock {
    std::string dot_path;
    bool dot_held = false;
    int fd = -1;   // the locked file (not owned)
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
};
// The dot-lock where the directory allows one (a stale one is removed first), then an
// fcntl write lock on fd, both waited for up to wait_ms; on_wait runs once when the
// first try finds a lock held. False: still held when the time was up.
bool lock_file(FileLock& lock, int fd, const std::string& path, int wait_ms,
               const std::function<void()>& on_wait = {});
void unlock_file(FileLock& lock);

}  // namespace platform
