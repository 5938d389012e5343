// The in-place rewrite of a mailbox: the new text as pieces of the working copy and
// literal bytes, the first byte where it differs from the mailbox, the recovery record
// synced before the mailbox changes, the rewrite itself, and the finishing of the
// rewrites of a ruvex that was killed.
#include "ruvex/mailbox/bmutil/rewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/lock.h"

namespace {

constexpr size_t BLOCK = size_t(1) << 20;
constexpr int64_t WRITE_OUT_STEP = int64_t(8) << 20;
constexpr std::string_view RECORD_MAGIC = "ruvex rewrite 2\n";
// A record of an earlier ruvex: its tail hash went byte by byte.
constexpr std::string_view RECORD_MAGIC_BYTEWISE = "ruvex rewrite 1\n";
constexpr std::string_view RECORD_END = "end\n";

struct Buffer {
    std::unique_ptr<char[]> data{new (std::nothrow) char[BLOCK]};
    explicit operator bool() const { return bool(data); }
};

// Calls put(at, piece, src, n) for each run of the new text from position from up to
// to: n bytes at position at, from position src of the piece's source. False when put
// says stop.
template <typename Put>
bool each_run(const RewritePlan& plan, int64_t from, int64_t to, Put put) {
    int64_t pos = plan.base;
    for (const RewritePiece& p : plan.pieces) {
        if (pos >= to) break;
        const int64_t end = pos + p.length;
        if (end > from) {
            const int64_t at = std::max(from, pos);
            if (!put(at, p, p.from + (at - pos), std::min(to, end) - at)) return false;
        }
        pos = end;
    }
    return true;
}

// Calls put(pos, bytes, n) for the new text from position from up to to, in blocks.
// False when the working copy cannot be read or put says stop.
template <typename Put>
bool each_block(const RewritePlan& plan, int copy_fd, int64_t from, int64_t to, Buffer& buf, Put put) {
    return each_run(plan, from, to, [&](int64_t at, const RewritePiece& p, int64_t src, int64_t length) {
        for (int64_t done = 0; done < length;) {
            const size_t n = size_t(std::min<int64_t>(length - done, int64_t(BLOCK)));
            const char* bytes;
            if (p.from_copy) {
                if (platform::pread_full(copy_fd, buf.data.get(), n, src + done) != int64_t(n)) return false;
                bytes = buf.data.get();
            } else {
                bytes = plan.literals.data() + src + done;
            }
            if (!put(at + done, bytes, n)) return false;
            done += int64_t(n);
        }
        return true;
    });
}

// Bytes [from, from + n) of file in to file out at position at: in the kernel where it
// allows (no trip through this process's memory), else read and written in blocks.
bool copy_range(int in, int64_t from, int out, int64_t at, int64_t n, Buffer& buf) {
    while (n > 0) {
        off_t src = off_t(from), dst = off_t(at);
        ssize_t r = ::copy_file_range(in, &src, out, &dst, size_t(std::min<int64_t>(n, int64_t(1) << 30)), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
        if (r <= 0) return false;   // an error, or the file ends early
        from += r;
        at += r;
        n -= r;
    }
    for (; n > 0;) {
        const size_t len = size_t(std::min<int64_t>(n, int64_t(BLOCK)));
        if (platform::pread_full(in, buf.data.get(), len, from) != int64_t(len) ||
            !platform::pwrite_all(out, buf.data.get(), len, at))
            return false;
        from += int64_t(len);
        at += int64_t(len);
        n -= int64_t(len);
    }
    return true;
}

uint64_t hash_bytes(uint64_t h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

// Eight bytes at a step (a multiply and a shift each: several times faster than byte
// by byte), the last few bytes of the range by hash_bytes.
uint64_t hash_words(uint64_t h, const char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    return hash_bytes(h, p + i, n - i);
}

// The hash of the file's bytes [from, to); 0 when they cannot all be read. Each block
// but the last is a whole number of words, so the blocks do not change the hash.
uint64_t hash_range(int fd, int64_t from, int64_t to, bool bytewise) {
    Buffer buf;
    if (!buf) return 0;
    uint64_t h = 14695981039346656037ull;
    while (from < to) {
        size_t n = size_t(std::min<int64_t>(to - from, int64_t(BLOCK)));
        if (platform::pread_full(fd, buf.data.get(), n, from) != int64_t(n)) return 0;
        h = bytewise ? hash_bytes(h, buf.data.get(), n) : hash_words(h, buf.data.get(), n);
        from += int64_t(n);
    }
    return h;
}

int64_t file_size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// ---- the record's text ----

void put_number(std::string& out, int64_t v) {
    out += std::to_string(v);
    out += ' ';
}

std::string record_text(const RewritePlan& plan) {
    std::string out(plan.bytewise_hash ? RECORD_MAGIC_BYTEWISE : RECORD_MAGIC);
    put_number(out, int64_t(plan.mailbox.size()));
    out += plan.mailbox + "\n";
    put_number(out, int64_t(plan.copy_path.size()));
    out += plan.copy_path + "\n";
    for (int64_t v : {plan.copy_size, plan.old_length, plan.base, plan.start, int64_t(plan.pieces.size()),
                      int64_t(plan.literals.size())})
        put_number(out, v);
    out += std::to_string(plan.old_tail_hash) + "\n";
    for (const RewritePiece& p : plan.pieces) {
        out += p.from_copy ? "c " : "l ";
        put_number(out, p.from);
        out += std::to_string(p.length) + "\n";
    }
    out += plan.literals;
    out += RECORD_END;
    return out;
}

struct Parser {
    std::string_view rest;
    bool ok = true;
    template <typename T>
    T number() {
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\n')) rest.remove_prefix(1);
        T v{};
        auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
        if (r.ec != std::errc()) ok = false;
        rest.remove_prefix(size_t(r.ptr - rest.data()));
        return v;
    }
    std::string bytes(int64_t n) {
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        if (n < 0 || int64_t(rest.size()) < n + 1 || rest[size_t(n)] != '\n') {
            ok = false;
            return {};
        }
        std::string s(rest.substr(0, size_t(n)));
        rest.remove_prefix(size_t(n) + 1);
        return s;
    }
};

// The plan of a record; false when the record is incomplete (its ruvex was killed
// while writing it, before the mailbox was touched) or damaged.
bool parse_record(std::string_view text, RewritePlan& plan) {
    plan.bytewise_hash = text.starts_with(RECORD_MAGIC_BYTEWISE);
    if (!(plan.bytewise_hash || text.starts_with(RECORD_MAGIC)) || !text.ends_with(RECORD_END)) return false;
    static_assert(RECORD_MAGIC.size() == RECORD_MAGIC_BYTEWISE.size());
    Parser p{text.substr(RECORD_MAGIC.size(), text.size() - RECORD_MAGIC.size() - RECORD_END.size())};
    plan.mailbox = p.bytes(p.number<int64_t>());
    plan.copy_path = p.bytes(p.number<int64_t>());
    plan.copy_size = p.number<int64_t>();
    plan.old_length = p.number<int64_t>();
    plan.base = p.number<int64_t>();
    plan.start = p.number<int64_t>();
    const int64_t pieces = p.number<int64_t>();
    const int64_t literals = p.number<int64_t>();
    plan.old_tail_hash = p.number<uint64_t>();
    if (!p.ok || pieces < 0 || literals < 0) return false;
    plan.pieces.clear();
    for (int64_t i = 0; i < pieces && p.ok; ++i) {
        RewritePiece piece;
        while (!p.rest.empty() && p.rest[0] == '\n') p.rest.remove_prefix(1);
        if (p.rest.empty() || (p.rest[0] != 'c' && p.rest[0] != 'l')) return false;
        piece.from_copy = p.rest[0] == 'c';
        p.rest.remove_prefix(1);
        piece.from = p.number<int64_t>();
        piece.length = p.number<int64_t>();
        if (piece.from < 0 || piece.length < 0) p.ok = false;
        plan.pieces.push_back(piece);
    }
    if (!p.ok || p.rest.empty() || p.rest[0] != '\n') return false;
    p.rest.remove_prefix(1);
    if (int64_t(p.rest.size()) != literals) return false;
    plan.literals.assign(p.rest);
    for (const RewritePiece& piece : plan.pieces)
        if (!piece.from_copy && piece.from + piece.length > literals) return false;
    return true;
}

bool read_whole(int fd, std::string& out) {
    int64_t size = file_size(fd);
    if (size < 0) return false;
    out.resize(size_t(size));
    return platform::pread_full(fd, out.data(), out.size(), 0) == size;
}

// Whether the mailbox has its new length already: bytes [old, new) of a mailbox that
// grows are the new text as far as it was written and then the zeros of the resize;
// the old bytes [new, old) of one that shrinks are gone when their hash differs.
bool resized(const RewritePlan& plan, int mailbox_fd, int copy_fd, int64_t length) {
    const int64_t new_length = plan.new_length();
    if (new_length == plan.old_length) return true;
    if (new_length < plan.old_length)
        return length < plan.old_length || hash_range(mailbox_fd, new_length, plan.old_length, plan.bytewise_hash) !=
                                                       plan.old_tail_hash;
    if (length < new_length) return false;
    Buffer buf, old;
    if (!buf || !old) return false;
    bool matching = true;
    return each_block(plan, copy_fd, plan.old_length, new_length, buf, [&](int64_t at, const char* p, size_t n) {
        if (platform::pread_full(mailbox_fd, old.data.get(), n, at) != int64_t(n)) return false;
        for (size_t i = 0; i < n; ++i) {
            if (matching && old.data[i] == p[i]) continue;
            matching = false;
            if (old.data[i] != 0) return false;
        }
        return true;
    });
}

}  // namespace

int64_t RewritePlan::new_length() const {
    int64_t n = base;
    for (const RewritePiece& p : pieces) n += p.length;
    return n;
}

void RewritePlan::add_copy(int64_t from, int64_t length) {
    if (length <= 0) return;
    if (!pieces.empty() && pieces.back().from_copy && pieces.back().from + pieces.back().length == from) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({true, from, length});
}

void RewritePlan::add_literal(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!pieces.empty() && !pieces.back().from_copy &&
        pieces.back().from + pieces.back().length == int64_t(literals.size())) {
        pieces.back().length += int64_t(bytes.size());
    } else {
        pieces.push_back({false, int64_t(literals.size()), int64_t(bytes.size())});
    }
    literals.append(bytes);
}

void start_write_out(int copy_fd) {
    // Advice only: where it is refused the sync before the rewrite does it all.
    if (copy_fd >= 0) ::sync_file_range(copy_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int64_t first_difference(const RewritePlan& plan, int mailbox_fd, int copy_fd) {
    Buffer buf, old;
    if (!buf || !old) return -1;
    const int64_t old_length = file_size(mailbox_fd);
    const int64_t new_length = plan.new_length();
    const int64_t common = std::min(old_length, new_length);
    int64_t found = -1;
    bool ok = each_block(plan, copy_fd, plan.base, common, buf, [&](int64_t at, const char* p, size_t n) {
        if (platform::pread_full(mailbox_fd, old.data.get(), n, at) != int64_t(n)) return false;
        if (std::memcmp(old.data.get(), p, n) == 0) return true;
        size_t i = 0;
        while (old.data[i] == p[i]) ++i;
        found = at + int64_t(i);
        return false;
    });
    if (found >= 0) return found;
    if (!ok) return -1;
    return std::max(plan.base, common);
}

RewriteRecord::~RewriteRecord() {
    if (fd >= 0) ::close(fd);   // drops the flock
}

void RewriteRecord::finish() {
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool write_record(RewritePlan& plan, const std::string& dir, int mailbox_fd, int copy_fd, RewriteRecord& record) {
    const int64_t new_length = plan.new_length();
    plan.bytewise_hash = false;   // a new record hashes by words
    plan.old_tail_hash =
        new_length < plan.old_length ? hash_range(mailbox_fd, new_length, plan.old_length, false) : 0;
    std::string name = (dir.empty() ? std::string(".") : dir) + "/" + REWRITE_RECORD_PREFIX + "XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    record.path = absolute(name);
    record.fd = fd;
    // Held while this ruvex lives, so that another one does not take it for a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string text = record_text(plan);
    const size_t slash = record.path.rfind('/');
    if (!platform::write_all(fd, text.data(), text.size()) || ::fdatasync(copy_fd) != 0 || ::fsync(fd) != 0 ||
        !sync_directory(record.path.substr(0, slash == 0 ? 1 : slash))) {
        record.finish();
        return false;
    }
    return true;
}

ApplyResult apply_rewrite(const RewritePlan& plan, int mailbox_fd, int copy_fd) {
    const int64_t new_length = plan.new_length();
    const int64_t length = file_size(mailbox_fd);
    if (length < 0) return ApplyResult::failed;
    if (new_length > length) {
        // The room first, so that a full disk is found before a byte has changed.
        int r = ::posix_fallocate(mailbox_fd, off_t(length), off_t(new_length - length));
        if (r == ENOSPC) {
            if (file_size(mailbox_fd) != length && ::ftruncate(mailbox_fd, off_t(length)) != 0) return ApplyResult::failed;
            return ApplyResult::no_space;
        }
        if (r != 0 && ::ftruncate(mailbox_fd, off_t(new_length)) != 0)
            return errno == ENOSPC ? ApplyResult::no_space : ApplyResult::failed;
    } else if (new_length < length && ::ftruncate(mailbox_fd, off_t(new_length)) != 0) {
        return ApplyResult::failed;
    }
    Buffer buf;
    if (!buf) return ApplyResult::failed;
    // In steps, each sent on to the disk as the next one is written: the sync at the
    // end waits only for the last ones.
    bool ok = each_run(plan, plan.start, new_length, [&](int64_t at, const RewritePiece& p, int64_t src, int64_t n) {
        for (int64_t done = 0; done < n;) {
            const int64_t len = std::min(n - done, WRITE_OUT_STEP);
            if (p.from_copy ? !copy_range(copy_fd, src + done, mailbox_fd, at + done, len, buf)
                            : !platform::pwrite_all(mailbox_fd, plan.literals.data() + src + done, size_t(len), at + done))
                return false;
            ::sync_file_range(mailbox_fd, off_t(at + done), off_t(len), SYNC_FILE_RANGE_WRITE);
            done += len;
        }
        return true;
    });
    if (!ok || ::fsync(mailbox_fd) != 0) return ApplyResult::failed;
    return ApplyResult::done;
}

namespace {

// Finishes the rewrite of one record whose ruvex is gone. False: it cannot be done now
// (the record stays).
bool finish_one(RewriteRecord& record, const RewritePlan& found, const std::string& dir, int lock_wait_ms) {
    RewritePlan plan = found;
    int mfd = ::open(plan.mailbox.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (mfd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } mailbox_closer{mfd}, copy_closer{::open(plan.copy_path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int cfd = copy_closer.fd;
    struct stat st {};
    if (::fstat(mfd, &st) != 0 || !S_ISREG(st.st_mode) || cfd < 0 || file_size(cfd) != plan.copy_size) return false;
    platform::FileLock lock;
    if (!platform::lock_file(lock, mfd, plan.mailbox, lock_wait_ms)) return false;

    // Mail delivered since the rewrite stopped lies after the mailbox's length of
    // then: the old one, or the new one once the rewrite had set it.
    const int64_t length = file_size(mfd);
    const bool resized_now = resized(plan, mfd, cfd, length);
    const int64_t appended_from = resized_now ? plan.new_length() : plan.old_length;
    if (length < appended_from || length < plan.start) return false;   // cut by another program
    if (length > appended_from) {
        std::string appended(size_t(length - appended_from), '\0');
        if (platform::pread_full(mfd, appended.data(), appended.size(), appended_from) != int64_t(appended.size()))
            return false;
        plan.add_literal(appended);
        plan.old_length = length;
        // A record of its own for the new plan, then the old one goes.
        RewriteRecord next;
        if (!write_record(plan, dir, mfd, cfd, next)) return false;
        record.finish();
        std::swap(record.path, next.path);
        std::swap(record.fd, next.fd);
    }
    if (apply_rewrite(plan, mfd, cfd) != ApplyResult::done) return false;
    record.finish();
    ::unlink(plan.copy_path.c_str());
    return true;
}

}  // namespace

namespace {

// The records in dir, by path, sorted.
std::vector<std::string> record_paths(const std::string& dir) {
    std::error_code ec;
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.starts_with(REWRITE_RECORD_PREFIX)) names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Opens a record whose ruvex is gone (false: none, or its ruvex is at work) and reads
// its plan (parsed false: cut short while it was written).
bool open_record(const std::string& name, RewriteRecord& record, RewritePlan& plan, bool& parsed) {
    record.fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (record.fd < 0) return false;
    struct stat st {};
    if (::fstat(record.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::flock(record.fd, LOCK_EX | LOCK_NB) != 0) return false;   // its ruvex is still at work
    std::string text;
    parsed = read_whole(record.fd, text) && parse_record(text, plan);
    return true;
}

}  // namespace

bool rewrite_pending(const std::string& dir, const std::string& mailbox) {
    for (const std::string& name : record_paths(dir)) {
        RewriteRecord record;
        RewritePlan plan;
        bool parsed = false;
        if (!open_record(name, record, plan, parsed)) continue;
        if (!parsed) {   // cut short while it was written: a leftover, nothing to finish
            record.path = name;
            record.finish();
        } else if (plan.mailbox == mailbox) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> finish_interrupted_rewrites(const std::string& dir, int lock_wait_ms,
                                                     std::vector<UnfinishedRewrite>& unfinished) {
    std::vector<std::string> done;
    for (const std::string& name : record_paths(dir)) {
        RewriteRecord record;
        RewritePlan plan;
        bool parsed = false;
        if (!open_record(name, record, plan, parsed)) continue;
        record.path = name;
        if (!parsed) {
            // Cut short while it was written: the mailbox had not been touched yet.
            record.finish();
            continue;
        }
        if (finish_one(record, plan, dir, lock_wait_ms)) {
            done.push_back(plan.mailbox);
        } else {
            unfinished.push_back({plan.mailbox, plan.copy_path});
            record.path.clear();   // stays for the next start
        }
    }
    return done;
}
