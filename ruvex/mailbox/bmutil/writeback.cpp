// Deleting and the write-back: the mailbox is rebuilt from the working copy without
// the deleted messages and with the status letters of the index, in a new file beside
// it that replaces the mailbox by rename only when it is complete and on disk. Mail
// that arrives meanwhile is taken over under the mailbox locks just before the rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

namespace {

constexpr size_t BLOCK = size_t(1) << 20;
// Message bodies at least this long are copied by the kernel, shorter ones through
// the read buffer.
constexpr int64_t KERNEL_COPY_MIN = int64_t(1) << 18;
constexpr int LOCK_RETRY_MS = 10;

int g_lock_wait_ms = 5000;

// Block buffers start on a page: the kernel copies to and from the page cache much
// faster then.
struct Block {
    char* data = static_cast<char*>(std::aligned_alloc(4096, BLOCK));
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(data); }
    size_t size() const { return data ? BLOCK : 0; }
};

// ---- output: the new mailbox ----

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

struct Output {
    int fd = -1;
    Block buf;
    size_t used = 0;
    bool failed = false;

    void put(std::string_view s) {
        if (failed) return;
        if (used + s.size() > buf.size()) {
            flush();
            if (s.size() >= buf.size()) {
                if (!write_all(fd, s.data(), s.size())) failed = true;
                return;
            }
        }
        std::memcpy(buf.data + used, s.data(), s.size());
        used += s.size();
    }
    bool flush() {
        if (!failed && used > 0 && !write_all(fd, buf.data, used)) failed = true;
        used = 0;
        return !failed;
    }
};

// Appends bytes [from, to) of in_fd to the output: by the kernel where it can, else
// through a buffer. A read or write error fails the output; false when the source
// ends before to (it is copied as far as it goes).
bool copy_bytes(int in_fd, int64_t from, int64_t to, Output& out) {
    if (from >= to) return true;
    if (out.failed || !out.flush()) return true;
    off_t in_off = off_t(from);
    bool kernel = true;
    while (in_off < to) {
        size_t want = size_t(std::min<int64_t>(to - in_off, int64_t(1) << 30));
        if (kernel) {
            ssize_t n = ::copy_file_range(in_fd, &in_off, out.fd, nullptr, want, 0);
            if (n > 0) continue;
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF || errno == EPERM) {
                kernel = false;
                continue;
            }
            out.failed = true;
            return true;
        }
        ssize_t n = ::pread(in_fd, out.buf.data, std::min(want, out.buf.size()), in_off);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false;
        if (n < 0 || !write_all(out.fd, out.buf.data, size_t(n))) {
            out.failed = true;
            return true;
        }
        in_off += n;
    }
    return true;
}

// ---- input: the working copy, read in blocks ----

struct Source {
    int fd = -1;
    Block buf;
    int64_t base = 0;
    size_t len = 0;

    void refill(int64_t pos) {
        base = pos;
        len = 0;
        while (len < buf.size()) {
            ssize_t n = ::pread(fd, buf.data + len, buf.size() - len, off_t(pos) + off_t(len));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;   // the end, or an error: the caller finds the bytes missing
            len += size_t(n);
        }
    }
    // The bytes from pos on (at most up to limit) that the buffer holds, at least want
    // of them when the file has them.
    std::string_view at(int64_t pos, int64_t limit, size_t want = 1) {
        if (pos < base || pos >= base + int64_t(len) || base + int64_t(len) - pos < int64_t(want))
            refill(pos);
        if (pos < base || pos >= base + int64_t(len)) return {};
        size_t off = size_t(pos - base);
        size_t n = size_t(std::min<int64_t>(int64_t(len - off), limit - pos));
        return {buf.data + off, n};
    }
    bool holds(int64_t pos) const { return pos >= base && pos < base + int64_t(len); }
};

// Bytes [pos, end) of the working copy as they stand. Bytes that cannot be read fail
// the output: a message cut short must never replace the mailbox.
void copy_text(Source& src, Output& out, int64_t pos, int64_t end) {
    while (pos < end && !out.failed) {
        if (!src.holds(pos) && end - pos >= KERNEL_COPY_MIN) {
            if (!copy_bytes(src.fd, pos, end, out)) out.failed = true;
            return;
        }
        std::string_view v = src.at(pos, end);
        if (v.empty()) {
            out.failed = true;
            return;
        }
        out.put(v);
        pos += int64_t(v.size());
    }
}

// One message, its status letter (at letter_at, recorded by the scan) set.
void write_message(Source& src, Output& out, int64_t pos, int64_t end, int64_t letter_at, char letter) {
    if (letter_at < pos || letter_at >= end) return copy_text(src, out, pos, end);
    copy_text(src, out, pos, letter_at);
    out.put(std::string_view(&letter, 1));
    copy_text(src, out, letter_at + 1, end);
}

// ---- the mailbox locks ----

struct MailboxLock {
    std::string dot_path;
    bool dot_held = false;
    int fd = -1;   // the mailbox, holding the fcntl lock; -1 when there is no mailbox
};

bool past(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() >= deadline; }

// The dot-lock "<mailbox>.lock" made exclusively, then an fcntl lock on the mailbox,
// each waited for a bounded time.
bool take_lock(const std::string& target, MailboxLock& lock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lock_wait_ms);
    lock.dot_path = target + ".lock";
    for (;;) {
        int fd = ::open(lock.dot_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            lock.dot_held = true;
            break;
        }
        if (errno != EEXIST && errno != EINTR) return false;
        if (past(deadline)) return false;
        platform::dos_sleep_ms(LOCK_RETRY_MS);
    }
    bool writable = true;
    lock.fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (lock.fd < 0 && errno == EACCES) {
        writable = false;
        lock.fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (lock.fd < 0) return errno == ENOENT;
    struct flock fl {};
    fl.l_type = writable ? F_WRLCK : F_RDLCK;   // either keeps writers out
    fl.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(lock.fd, F_SETLK, &fl) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (past(deadline)) return false;
        platform::dos_sleep_ms(LOCK_RETRY_MS);
    }
}

void release_lock(MailboxLock& lock) {
    if (lock.fd >= 0) ::close(lock.fd);   // drops the fcntl lock
    lock.fd = -1;
    if (lock.dot_held) ::unlink(lock.dot_path.c_str());
    lock.dot_held = false;
}

// ---- the write-back ----

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the mailbox path names, symbolic links followed, so that the new mailbox
// takes the real file's place and the link stays.
std::string real_target(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return path;
    std::string out = r;
    std::free(r);
    return out;
}

struct NewMailbox {
    std::string path;
    int fd = -1;
};

bool create_beside(const std::string& target, int old_fd, NewMailbox& nm) {
    std::string name = directory_of(target) + "/." + base_name(target) + ".ruvexXXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    nm.path = name;
    nm.fd = fd;
    struct stat st {};
    if (old_fd >= 0 && ::fstat(old_fd, &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* keeps our own owner */ }
        ::fchmod(fd, st.st_mode & 07777);
    }
    return true;
}

void discard(NewMailbox& nm) {
    if (nm.fd >= 0) ::close(nm.fd);
    if (!nm.path.empty()) ::unlink(nm.path.c_str());
    nm.fd = -1;
}

void report(int text) {
    say_colored(settings().colours.message, msg_format(text, settings().mailbox_path.c_str()));
}

[[noreturn]] void write_failed(NewMailbox& nm, int old_fd) {
    discard(nm);
    if (old_fd >= 0) ::close(old_fd);
    close_working_copy();
    exit_ruvex(1, msg_text(MSG_MAILBOX_WRITE_ERROR));
}

bool same_file(int fd, const std::string& path, bool& exists) {
    struct stat a {}, b {};
    exists = ::stat(path.c_str(), &b) == 0;
    if (!exists || fd < 0) return false;
    return ::fstat(fd, &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool byte_at(int fd, int64_t pos, char& c) { return ::pread(fd, &c, 1, off_t(pos)) == 1; }

}  // namespace

int& write_back_lock_wait_ms() { return g_lock_wait_ms; }

bool mark_deleted(int n) {
    if (!working_copy()) {
        show_message(msg_text(MSG_NO_MESSAGES));
        return false;
    }
    MessageIndex& idx = message_index();
    if (n < 0 || n >= idx.count) return false;
    MessageEntry& e = idx.entries[size_t(n)];
    if (!(e.status & STATUS_READ)) return false;
    e.status |= STATUS_DELETED;
    mailbox_changed = true;
    return true;
}

void write_back_mailbox() {
    Settings& set = settings();
    MessageIndex& idx = message_index();
    if (!working_copy()) return;
    if (!mailbox_changed) {
        close_working_copy();
        return;
    }
    int64_t length = platform::dos_file_length(set.mailbox_path);
    if (length < 0)
        report(MSG_LENGTH_UNREADABLE);
    else if (length > scanned_length())
        scan_mailbox(true);
    if (!working_copy()) return;
    if (idx.count == 0) {
        // No message, so nothing the user can have changed: the mailbox stays.
        close_working_copy();
        return;
    }

    const std::string target = real_target(set.mailbox_path);
    const int64_t scanned = scanned_length();
    const int64_t unscanned = unscanned_offset();
    const int64_t preamble = std::max<int64_t>(first_message_offset(), 0);
    int old_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);

    platform::DosFile& wc = *working_copy();
    platform::dos_flush(wc);
    struct stat wst {};
    const int64_t wc_length = ::fstat(fileno(wc.fp), &wst) == 0 ? int64_t(wst.st_size) : -1;
    // A working copy that the scan could not write whole lacks messages the index
    // holds: written back, it would lose them. The mailbox stays as it is.
    const MessageEntry& last_entry = idx.entries[size_t(idx.count) - 1];
    if (wc.write_error || wc_length < last_entry.offset + last_entry.size) {
        NewMailbox none;
        write_failed(none, old_fd);
    }

    Output out;
    Source src;
    NewMailbox nm;
    // No memory for the buffers, or no new file beside the mailbox: nothing changes.
    if (!out.buf.data || !src.buf.data || !create_beside(target, old_fd, nm)) {
        if (old_fd >= 0) ::close(old_fd);
        report(MSG_CANNOT_OPEN);
        return;
    }
    out.fd = nm.fd;
    src.fd = fileno(wc.fp);

    // Text before the first message, the messages kept, and what an index-full stop
    // left out of the working copy, each as the mailbox or the index has it. A mailbox
    // that no longer holds those bytes was cut by another program.
    bool cut = old_fd >= 0 && !copy_bytes(old_fd, 0, preamble, out);
    for (int i = 0; i < idx.count; ++i) {
        const MessageEntry& e = idx.entries[size_t(i)];
        if (e.status & STATUS_DELETED) continue;
        int64_t end = std::min(idx.entries[size_t(i) + 1].offset, wc_length);
        write_message(src, out, e.offset, end, e.status_offset, (e.status & STATUS_READ) ? 'R' : 'U');
    }
    if (unscanned >= 0 && old_fd >= 0 && !copy_bytes(old_fd, unscanned, scanned, out)) cut = true;
    if (!out.flush()) write_failed(nm, old_fd);
    if (cut) {
        discard(nm);
        if (old_fd >= 0) ::close(old_fd);
        report(MSG_MAILBOX_BUSY);
        return;
    }
    // On disk before the locks are taken, so that they are held only for the little
    // that arrives meanwhile.
    if (::fsync(nm.fd) != 0) write_failed(nm, old_fd);

    // Mail delivered while the new mailbox was written is added under the locks.
    MailboxLock lock;
    if (!take_lock(target, lock)) {
        release_lock(lock);
        discard(nm);
        if (old_fd >= 0) ::close(old_fd);
        report(MSG_MAILBOX_BUSY);
        return;
    }
    bool exists = false;
    bool same = same_file(old_fd, target, exists);
    int64_t from = old_fd >= 0 ? scanned : 0;
    struct stat lst {};
    int64_t now = lock.fd >= 0 && ::fstat(lock.fd, &lst) == 0 ? int64_t(lst.st_size) : 0;
    char last = '\n';
    // Another program replaced or shortened the mailbox, or a scan stopped inside a
    // line that was still being delivered: writing back now could lose mail.
    bool unsafe = (old_fd >= 0 && exists && !same) || (exists && now < from) ||
                  (unscanned < 0 && from > 0 && now > from && lock.fd >= 0 && byte_at(lock.fd, from - 1, last) &&
                   last != '\n');
    if (unsafe) {
        release_lock(lock);
        discard(nm);
        if (old_fd >= 0) ::close(old_fd);
        report(MSG_MAILBOX_BUSY);
        return;
    }
    // The appended bytes went missing under the lock: a program that ignores the
    // locks cut the mailbox.
    if (lock.fd >= 0 && !copy_bytes(lock.fd, from, now, out)) {
        release_lock(lock);
        discard(nm);
        if (old_fd >= 0) ::close(old_fd);
        report(MSG_MAILBOX_BUSY);
        return;
    }
    if (!out.flush() || ::fsync(nm.fd) != 0) {
        release_lock(lock);
        write_failed(nm, old_fd);
    }
    int fd = nm.fd;
    nm.fd = -1;
    if (::close(fd) != 0 || ::rename(nm.path.c_str(), target.c_str()) != 0) {
        release_lock(lock);
        write_failed(nm, old_fd);
    }
    int dir_fd = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    release_lock(lock);
    if (old_fd >= 0) ::close(old_fd);

    idx.count = 0;
    close_working_copy();
}
