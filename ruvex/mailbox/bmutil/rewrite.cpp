// The in-place rewrite of a mailbox: the new text as pieces of the working copy and
// literal bytes, the first byte where it differs from the mailbox, the recovery record
// synced before the mailbox changes, the rewrite itself, and the finishing of the
// rewrites of a ruvex that was killed.
#include "ruvex/mailbox/bmutil/rewrite.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"

namespace {

constexpr size_t BLOCK = size_t(1) << 20;
constexpr int64_t WRITE_OUT_STEP = int64_t(8) << 20;
constexpr std::string_view RECORD_MAGIC = "ruvex rewrite 3\n";
// Records of earlier versions, which do not tell the files they were written for.
constexpr std::string_view RECORD_MAGIC_EARLIER = "ruvex rewrite ";
constexpr std::string_view RECORD_END = "end\n";
// The old bytes that a rewrite overwrites are hashed a page at a time: after a kill
// each page is old or new but the one being written, and a page of another program's
// doing is found. So are the bytes up to this far before the first that changes.
constexpr int64_t HASH_PAGE = 4096;
constexpr int64_t CHECK_BEFORE = int64_t(1) << 20;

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

// Bytes [from, from + n) of file in to file out at position at.
bool copy_range(int in, int64_t from, int out, int64_t at, int64_t n, Buffer& buf) {
    return platform::copy_file_part(in, from, out, at, n, buf.data.get(), BLOCK);
}

constexpr uint64_t HASH_SEED = 14695981039346656037ull;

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

// The hash of a page: four words at a step in four lanes of their own, which the
// processor works on side by side (about four times the speed of hash_words, which
// waits for each multiply), the lanes then hashed together with the page's last bytes.
uint64_t hash_page(const char* p, size_t n) {
    uint64_t lane[4] = {HASH_SEED, HASH_SEED ^ 1, HASH_SEED ^ 2, HASH_SEED ^ 3};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * size_t(k), 8);
            lane[k] = (lane[k] ^ w) * 0x9e3779b97f4a7c15ull;
            lane[k] ^= lane[k] >> 29;
        }
    }
    char lanes[32];
    std::memcpy(lanes, lane, sizeof lanes);
    return hash_words(hash_words(HASH_SEED, lanes, sizeof lanes), p + i, n - i);
}

// The hash of the file's bytes [from, to); 0 when they cannot all be read. Each block
// but the last is a whole number of words, so the blocks do not change the hash.
uint64_t hash_range(int fd, int64_t from, int64_t to) {
    Buffer buf;
    if (!buf) return 0;
    uint64_t h = HASH_SEED;
    while (from < to) {
        size_t n = size_t(std::min<int64_t>(to - from, int64_t(BLOCK)));
        if (platform::pread_full(fd, buf.data.get(), n, from) != int64_t(n)) return 0;
        h = hash_words(h, buf.data.get(), n);
        from += int64_t(n);
    }
    return h;
}

// The hashes of the file's bytes [from, to), HASH_PAGE at a time (the last page may be
// shorter); false when they cannot all be read.
bool hash_pages(int fd, int64_t from, int64_t to, std::vector<uint64_t>& out) {
    out.clear();
    Buffer buf;
    if (!buf) return false;
    static_assert(BLOCK % HASH_PAGE == 0);
    while (from < to) {
        size_t n = size_t(std::min<int64_t>(to - from, int64_t(BLOCK)));
        if (platform::pread_full(fd, buf.data.get(), n, from) != int64_t(n)) return false;
        for (size_t i = 0; i < n; i += size_t(HASH_PAGE))
            out.push_back(hash_page(buf.data.get() + i, std::min(n - i, size_t(HASH_PAGE))));
        from += int64_t(n);
    }
    return true;
}

using platform::file_size;

// ---- the record's text ----

void put_number(std::string& out, int64_t v) {
    out += std::to_string(v);
    out += ' ';
}

std::string record_text(const RewritePlan& plan) {
    std::string out(RECORD_MAGIC);
    put_number(out, int64_t(plan.mailbox.size()));
    out += plan.mailbox + "\n";
    put_number(out, int64_t(plan.copy_path.size()));
    out += plan.copy_path + "\n";
    for (int64_t v : {plan.copy_size, plan.old_length, plan.base, plan.start, int64_t(plan.pieces.size()),
                      int64_t(plan.literals.size())})
        put_number(out, v);
    out += std::to_string(plan.old_tail_hash) + "\n";
    for (uint64_t v : {plan.mailbox_dev, plan.mailbox_ino, plan.copy_dev, plan.copy_ino, uint64_t(plan.check_from),
                       plan.before_hash, uint64_t(plan.page_hashes.size())})
        out += std::to_string(v) + ' ';
    out += '\n';
    // Sixteen hexadecimal digits a page, in one line.
    static constexpr char HEX[] = "0123456789abcdef";
    const size_t at = out.size();
    out.resize(at + 16 * plan.page_hashes.size());
    char* d = out.data() + at;
    for (uint64_t h : plan.page_hashes) {
        for (int i = 15; i >= 0; --i, h >>= 4) d[i] = HEX[h & 15];
        d += 16;
    }
    out += '\n';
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

// The plan of a record: parsed; incomplete (its ruvex was killed while writing it,
// before the mailbox was touched) or damaged; or whole but of an earlier version,
// which cannot tell whether the mailbox is still the one it was written for.
enum class Parsed { plan, incomplete, earlier };
bool parse_plan(std::string_view text, RewritePlan& plan);

Parsed parse_record(std::string_view text, RewritePlan& plan) {
    if (text.starts_with(RECORD_MAGIC)) return parse_plan(text, plan) ? Parsed::plan : Parsed::incomplete;
    if (text.starts_with(RECORD_MAGIC_EARLIER) && text.ends_with(RECORD_END)) {
        // Enough of it for the message: the paths.
        Parser p{text.substr(RECORD_MAGIC.size())};
        plan.mailbox = p.bytes(p.number<int64_t>());
        plan.copy_path = p.bytes(p.number<int64_t>());
        return p.ok ? Parsed::earlier : Parsed::incomplete;
    }
    return Parsed::incomplete;
}

bool parse_plan(std::string_view text, RewritePlan& plan) {
    if (!text.ends_with(RECORD_END)) return false;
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
    plan.mailbox_dev = p.number<uint64_t>();
    plan.mailbox_ino = p.number<uint64_t>();
    plan.copy_dev = p.number<uint64_t>();
    plan.copy_ino = p.number<uint64_t>();
    plan.check_from = p.number<int64_t>();
    plan.before_hash = p.number<uint64_t>();
    const uint64_t pages = p.number<uint64_t>();
    if (!p.ok || pieces < 0 || literals < 0 || plan.check_from < 0 || plan.check_from > plan.start ||
        plan.start > plan.old_length || plan.start < plan.base)
        return false;
    const uint64_t expected_pages = uint64_t((plan.old_length - plan.start + HASH_PAGE - 1) / HASH_PAGE);
    if (pages != expected_pages || p.rest.size() < 1 + 16 * pages || p.rest[0] != ' ' || p.rest[1] != '\n') return false;
    p.rest.remove_prefix(2);
    if (p.rest.size() < 16 * pages + 1 || p.rest[16 * pages] != '\n') return false;
    plan.page_hashes.resize(size_t(pages));
    for (size_t i = 0; i < pages; ++i) {
        auto r = std::from_chars(p.rest.data() + 16 * i, p.rest.data() + 16 * i + 16, plan.page_hashes[i], 16);
        if (r.ec != std::errc() || r.ptr != p.rest.data() + 16 * i + 16) return false;
    }
    p.rest.remove_prefix(16 * pages);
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
        return length < plan.old_length || hash_range(mailbox_fd, new_length, plan.old_length) != plan.old_tail_hash;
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

// The records in dir, by path, sorted.
std::vector<std::string> record_paths(const std::string& dir, std::string_view prefix = REWRITE_RECORD_PREFIX) {
    const std::string in = dir.empty() ? "." : dir;
    std::vector<std::string> paths;
    for (const std::string& name : platform::directory_names(in))
        if (name.starts_with(prefix)) paths.push_back((std::filesystem::path(in) / name).string());
    return paths;   // sorted, as the names are
}

// A new record file in dir with the text, synced with its directory and held with an
// flock; false (no file) on failure.
bool write_new_record(const std::string& dir, const char* prefix, const std::string& text, RewriteRecord& record,
                      int sync_first = -1) {
    std::string name = (dir.empty() ? std::string(".") : dir) + "/" + prefix + "XXXXXX";
    int fd = platform::unique_fd(name);
    if (fd < 0) return false;
    record.path = platform::absolute_path(name);
    record.fd = fd;
    // Held while this ruvex lives, so that another one does not take it for a leftover.
    platform::hold_file(fd, false);
    if (!platform::write_all(fd, text.data(), text.size()) || (sync_first >= 0 && !platform::sync_data(sync_first)) ||
        !platform::sync_file(fd) || !platform::sync_directory(platform::directory_of(record.path))) {
        record.finish();
        return false;
    }
    return true;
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
    platform::start_write_out(copy_fd, 0, 0);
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
    platform::close_fd(fd);   // drops the hold
}

void RewriteRecord::finish() {
    if (!path.empty()) platform::dos_remove(path);
    path.clear();
    platform::close_fd(fd);
    fd = -1;
}

bool write_record(RewritePlan& plan, const std::string& dir, int mailbox_fd, int copy_fd, RewriteRecord& record) {
    const int64_t new_length = plan.new_length();
    plan.old_tail_hash = new_length < plan.old_length ? hash_range(mailbox_fd, new_length, plan.old_length) : 0;
    platform::FileStatus ms, cs;
    if (!platform::file_status(mailbox_fd, ms) || !platform::file_status(copy_fd, cs)) return false;
    plan.mailbox_dev = ms.id.dev;
    plan.mailbox_ino = ms.id.ino;
    plan.copy_dev = cs.id.dev;
    plan.copy_ino = cs.id.ino;
    plan.check_from = std::max<int64_t>(0, plan.start - CHECK_BEFORE);
    plan.before_hash = hash_range(mailbox_fd, plan.check_from, plan.start);
    if (!hash_pages(mailbox_fd, plan.start, plan.old_length, plan.page_hashes)) return false;
    return write_new_record(dir, REWRITE_RECORD_PREFIX, record_text(plan), record, copy_fd);
}

ApplyResult apply_rewrite(const RewritePlan& plan, int mailbox_fd, int copy_fd) {
    const int64_t new_length = plan.new_length();
    const int64_t length = file_size(mailbox_fd);
    if (length < 0) return ApplyResult::failed;
    if (new_length > length) {
        // The room first, so that a full disk is found before a byte has changed.
        int r = platform::allocate_file_room(mailbox_fd, length, new_length - length);
        if (r == ENOSPC) {
            if (file_size(mailbox_fd) != length && !platform::set_file_length(mailbox_fd, length)) return ApplyResult::failed;
            return ApplyResult::no_space;
        }
        if (r != 0 && !platform::set_file_length(mailbox_fd, new_length))
            return errno == ENOSPC ? ApplyResult::no_space : ApplyResult::failed;
    } else if (new_length < length && !platform::set_file_length(mailbox_fd, new_length)) {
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
            platform::start_write_out(mailbox_fd, at + done, len);
            done += len;
        }
        return true;
    });
    if (!ok || !platform::sync_file(mailbox_fd)) return ApplyResult::failed;
    return ApplyResult::done;
}

namespace {

bool is_ours(const platform::FileStatus& st) {
    return st.regular && st.own && (st.mode & 022) == 0 && st.links == 1;
}

// Whether the new text's bytes [from, to) are what the mailbox holds there.
bool holds_new_text(const RewritePlan& plan, int mailbox_fd, int copy_fd, int64_t from, int64_t to) {
    Buffer buf, old;
    if (!buf || !old) return false;
    return each_block(plan, copy_fd, from, to, buf, [&](int64_t at, const char* p, size_t n) {
        return platform::pread_full(mailbox_fd, old.data.get(), n, at) == int64_t(n) &&
               std::memcmp(old.data.get(), p, n) == 0;
    });
}

// Whether the mailbox is still the one the record was written for, as far as the
// rewrite had gone when it stopped (the mailbox then ended at stopped_at): the bytes
// before the first change as they were, the new text up to the first byte that
// differs from it, and from the page after that byte's on the old pages (by their
// hashes; a page that the disk got out of order holds the new text).
bool as_recorded(const RewritePlan& plan, int mailbox_fd, int copy_fd, int64_t stopped_at) {
    if (hash_range(mailbox_fd, plan.check_from, plan.start) != plan.before_hash) return false;
    const int64_t written = first_difference(plan, mailbox_fd, copy_fd);
    if (written < 0) return false;
    Buffer buf;
    if (!buf) return false;
    for (size_t i = 0; i < plan.page_hashes.size(); ++i) {
        const int64_t from = plan.start + int64_t(i) * HASH_PAGE;
        const int64_t to = std::min(from + HASH_PAGE, plan.old_length);
        if (to > stopped_at) break;                  // cut off by the rewrite
        if (to <= written || from < written) continue;   // the new text; the page it stopped in
        if (platform::pread_full(mailbox_fd, buf.data.get(), size_t(to - from), from) != to - from) return false;
        if (hash_page(buf.data.get(), size_t(to - from)) == plan.page_hashes[i]) continue;
        if (to <= plan.new_length() && holds_new_text(plan, mailbox_fd, copy_fd, from, to)) continue;
        return false;
    }
    return true;
}

enum class Finish { done, later, set_aside, untrusted };

// Finishes the rewrite of one record whose ruvex is gone.
Finish finish_one(RewriteRecord& record, const RewritePlan& found, const std::string& dir, int lock_wait_ms) {
    RewritePlan plan = found;
    const platform::OwnedFd copy_closer(platform::open_fd(plan.copy_path, {.follow_links = false, .wait = false}));
    const int cfd = copy_closer.fd;
    if (cfd < 0) return errno == ENOENT ? Finish::later : Finish::untrusted;
    // The working copy: a file of ours where a scan of ruvex put it, the one the record
    // was written with.
    platform::FileStatus cs;
    const std::string copy_name = std::filesystem::path(plan.copy_path).filename().string();
    if (!platform::file_status(cfd, cs) || !is_ours(cs) || cs.id.dev != plan.copy_dev || cs.id.ino != plan.copy_ino ||
        copy_name.size() != 11 || !copy_name.starts_with("RUVEX"))
        return Finish::untrusted;
    if (cs.size != plan.copy_size) return Finish::set_aside;
    // The mailbox: no link in its place (the record names the file itself), the file
    // the record was written for.
    const platform::OwnedFd mailbox_closer(
        platform::open_fd(plan.mailbox, {.write = true, .follow_links = false, .wait = false}));
    const int mfd = mailbox_closer.fd;
    if (mfd < 0) return errno == ELOOP ? Finish::set_aside : Finish::later;
    platform::FileStatus st;
    if (!platform::file_status(mfd, st) || !st.regular || st.id.dev != plan.mailbox_dev || st.id.ino != plan.mailbox_ino)
        return Finish::set_aside;
    platform::FileLock lock;
    if (!platform::lock_file(lock, mfd, plan.mailbox, lock_wait_ms)) return Finish::later;

    // Mail delivered since the rewrite stopped lies after the mailbox's length of
    // then: the old one, or the new one once the rewrite had set it.
    const int64_t length = file_size(mfd);
    const bool resized_now = resized(plan, mfd, cfd, length);
    const int64_t appended_from = resized_now ? plan.new_length() : plan.old_length;
    if (length < appended_from || length < plan.start || !as_recorded(plan, mfd, cfd, appended_from))
        return Finish::set_aside;   // changed by another program
    if (length > appended_from) {
        std::string appended(size_t(length - appended_from), '\0');
        if (platform::pread_full(mfd, appended.data(), appended.size(), appended_from) != int64_t(appended.size()))
            return Finish::later;
        plan.add_literal(appended);
        plan.old_length = length;
        // A record of its own for the new plan, then the old one goes.
        RewriteRecord next;
        if (!write_record(plan, dir, mfd, cfd, next)) return Finish::later;
        record.finish();
        std::swap(record.path, next.path);
        std::swap(record.fd, next.fd);
    }
    if (apply_rewrite(plan, mfd, cfd) != ApplyResult::done) return Finish::later;
    record.finish();
    platform::dos_remove(plan.copy_path);
    return Finish::done;
}


enum class Opened { busy, untrusted, incomplete, earlier, plan };

// Opens a record (never through a link) and, when it is a file of this user's that
// no other can write and its ruvex is gone, reads its plan.
Opened open_record(const std::string& name, RewriteRecord& record, RewritePlan& plan) {
    record.fd = platform::open_fd(name, {.write = true, .follow_links = false, .wait = false});
    if (record.fd < 0) return errno == ENOENT ? Opened::busy : Opened::untrusted;
    platform::FileStatus st;
    if (!platform::file_status(record.fd, st) || !is_ours(st)) return Opened::untrusted;
    if (!platform::hold_file(record.fd, false)) return Opened::busy;   // its ruvex is still at work
    std::string text;
    if (!read_whole(record.fd, text)) return Opened::incomplete;
    switch (parse_record(text, plan)) {
    case Parsed::plan: return Opened::plan;
    case Parsed::earlier: return Opened::earlier;
    case Parsed::incomplete: break;
    }
    return Opened::incomplete;
}

// The name a file set aside gets: the prefix before its own name, in its directory.
std::string aside_name(const std::string& path, std::string_view drop_prefix) {
    std::filesystem::path p(path);
    std::string name = p.filename().string();
    if (name.starts_with(drop_prefix)) name.erase(0, drop_prefix.size());
    return (p.parent_path() / (std::string(SET_ASIDE_PREFIX) + name)).string();
}

}  // namespace

bool rewrite_pending(const std::string& dir, const std::string& mailbox) {
    for (const std::string& name : record_paths(dir)) {
        RewriteRecord record;
        RewritePlan plan;
        switch (open_record(name, record, plan)) {
        case Opened::incomplete:   // cut short while it was written: a leftover, nothing to finish
            record.path = name;
            record.finish();
            break;
        case Opened::plan:
        case Opened::earlier:
            if (plan.mailbox == mailbox) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

std::vector<std::string> finish_interrupted_rewrites(const std::string& dir, int lock_wait_ms,
                                                     std::vector<UnfinishedRewrite>& what_else) {
    std::vector<std::string> done;
    for (const std::string& name : record_paths(dir)) {
        RewriteRecord record;
        RewritePlan plan;
        const Opened opened = open_record(name, record, plan);
        if (opened == Opened::busy) continue;
        if (opened == Opened::untrusted) {
            what_else.push_back({UnfinishedRewrite::untrusted, {}, {}, name});
            continue;
        }
        record.path = name;
        if (opened == Opened::incomplete) {
            // Cut short while it was written: the mailbox had not been touched yet.
            record.finish();
            continue;
        }
        const Finish f = opened == Opened::earlier ? Finish::set_aside : finish_one(record, plan, dir, lock_wait_ms);
        switch (f) {
        case Finish::done:
            done.push_back(plan.mailbox);
            continue;
        case Finish::later:
            what_else.push_back({UnfinishedRewrite::later, plan.mailbox, plan.copy_path, name});
            break;
        case Finish::untrusted:
            what_else.push_back({UnfinishedRewrite::untrusted, plan.mailbox, plan.copy_path, name});
            break;
        case Finish::set_aside: {
            // Record and working copy go aside together; the copy under its new name
            // only where it is ours (else it stays where it is, named as it is).
            UnfinishedRewrite u{UnfinishedRewrite::set_aside, plan.mailbox, plan.copy_path, {}};
            const std::string kept_record = aside_name(record.path, REWRITE_RECORD_PREFIX);
            if (platform::dos_rename(record.path, kept_record)) u.record_path = kept_record;
            else u.record_path = record.path;
            const std::string kept_copy = aside_name(plan.copy_path, "");
            platform::FileStatus cs;
            if (platform::path_status(plan.copy_path, cs, false) && is_ours(cs) &&
                platform::dos_rename(plan.copy_path, kept_copy))
                u.copy_path = kept_copy;
            what_else.push_back(u);
            break;
        }
        }
        record.path.clear();   // the file stays
    }
    return done;
}

namespace {

constexpr std::string_view APPEND_MAGIC = "ruvex save 1\n";

struct AppendRecord {
    std::string folder;
    uint64_t dev = 0, ino = 0;
    int64_t old_length = 0;
};

bool parse_append_record(std::string_view text, AppendRecord& r) {
    if (!text.starts_with(APPEND_MAGIC) || !text.ends_with(RECORD_END)) return false;
    Parser p{text.substr(APPEND_MAGIC.size(), text.size() - APPEND_MAGIC.size() - RECORD_END.size())};
    r.folder = p.bytes(p.number<int64_t>());
    r.dev = p.number<uint64_t>();
    r.ino = p.number<uint64_t>();
    r.old_length = p.number<int64_t>();
    return p.ok && r.old_length >= 0;
}

}  // namespace

bool write_append_record(const std::string& dir, const std::string& folder, int folder_fd, int64_t old_length,
                         RewriteRecord& record) {
    platform::FileStatus st;
    if (old_length < 0 || !platform::file_status(folder_fd, st)) return false;
    std::string path = platform::resolved_path(folder);
    if (path.empty()) path = platform::absolute_path(folder);
    std::string text(APPEND_MAGIC);
    put_number(text, int64_t(path.size()));
    text += path + "\n";
    text += std::to_string(st.id.dev) + ' ' + std::to_string(st.id.ino) + ' ' +
            std::to_string(old_length) + '\n';
    text += RECORD_END;
    return write_new_record(dir, APPEND_RECORD_PREFIX, text, record);
}

std::vector<std::string> take_back_interrupted_appends(const std::string& dir, int lock_wait_ms) {
    std::vector<std::string> cut;
    for (const std::string& name : record_paths(dir, APPEND_RECORD_PREFIX)) {
        RewriteRecord record;
        record.fd = platform::open_fd(name, {.write = true, .follow_links = false, .wait = false});
        platform::FileStatus st;
        // Only a record of ours whose ruvex is gone; others are not touched.
        if (record.fd < 0 || !platform::file_status(record.fd, st) || !is_ours(st) || !platform::hold_file(record.fd, false))
            continue;
        record.path = name;
        std::string text;
        AppendRecord r;
        if (!read_whole(record.fd, text) || !parse_append_record(text, r)) {
            record.finish();   // cut short while it was written: the save had not begun
            continue;
        }
        const platform::OwnedFd folder(
            platform::open_fd(r.folder, {.write = true, .follow_links = false, .wait = false}));
        const int fd = folder.fd;
        const int open_error = errno;
        platform::FileStatus fs;
        if (fd < 0 || !platform::file_status(fd, fs) || !fs.regular || fs.id.dev != r.dev || fs.id.ino != r.ino) {
            // Gone, or no longer the file the save went into: nothing of the save to take back.
            if (fd >= 0 || open_error == ENOENT || open_error == ELOOP) record.finish();
            continue;
        }
        platform::FileLock lock;
        if (!platform::lock_file(lock, fd, r.folder, lock_wait_ms)) continue;   // the next start tries again
        bool done = true;
        if (file_size(fd) > r.old_length) {
            done = platform::set_file_length(fd, r.old_length) && platform::sync_file(fd);
            if (done) cut.push_back(r.folder);
        }
        platform::unlock_file(lock);
        if (done) record.finish();
    }
    return cut;
}
