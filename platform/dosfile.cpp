// DOS text and binary file modes over a binary stdio stream: CR LF <-> "\n" in text
// mode, raw byte positions in both, the fgets-style piece reader and whole-line
// reader, the block copy between modes, and write errors kept until the file is closed.
#include "platform/dosfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/byte_search.h"
#include "platform/files.h"
#include "platform/mapping.h"

namespace platform {

DosFile::DosFile(DosFile&& o) noexcept
    : fp(o.fp), buffer(std::move(o.buffer)), mode(o.mode), path(std::move(o.path)), write_error(o.write_error), cut_back_to(o.cut_back_to) {
    o.fp = nullptr;
    o.write_error = false;
}

DosFile& DosFile::operator=(DosFile&& o) noexcept {
    if (this != &o) {
        if (fp) std::fclose(fp);
        fp = o.fp;
        buffer = std::move(o.buffer);
        mode = o.mode;
        path = std::move(o.path);
        write_error = o.write_error;
        cut_back_to = o.cut_back_to;
        o.fp = nullptr;
        o.write_error = false;
    }
    return *this;
}

DosFile::~DosFile() {
    if (fp) std::fclose(fp);
}

namespace {

// open(2) flags for a stdio mode, or -1 for a mode we do not know.
int open_flags(std::string_view how) {
    if (how == "r") return O_RDONLY;
    if (how == "r+") return O_RDWR;
    if (how == "w") return O_WRONLY | O_CREAT | O_TRUNC;
    if (how == "w+") return O_RDWR | O_CREAT | O_TRUNC;
    if (how == "a") return O_WRONLY | O_CREAT | O_APPEND;
    if (how == "a+") return O_RDWR | O_CREAT | O_APPEND;
    return -1;
}

constexpr size_t STREAM_BUFFER = size_t(256) << 10;

// The stream's own buffer, before its first read or write; stdio's default stays
// where there is no memory for it.
void give_buffer(DosFile& f) {
    f.buffer.reset(new (std::nothrow) char[STREAM_BUFFER]);
    if (f.buffer && std::setvbuf(f.fp, f.buffer.get(), _IOFBF, STREAM_BUFFER) != 0) f.buffer.reset();
}

bool put_raw(DosFile& f, const char* p, size_t n) {
    if (n == 0) return true;
#ifdef __GLIBC__
    // One thread writes a stream: its lock is not worth taking for each line.
    const size_t done = fwrite_unlocked(p, 1, n, f.fp);
#else
    const size_t done = std::fwrite(p, 1, n, f.fp);
#endif
    if (done != n) {
        f.write_error = true;
        return false;
    }
    return true;
}

}  // namespace

namespace {

DosFile open_file(const std::string& path, const char* how, LineMode mode, bool no_follow, bool regular_only) {
    DosFile f;
    int flags = open_flags(how ? how : "");
    if (flags < 0) {
        errno = EINVAL;
        return f;
    }
    if (no_follow && (flags & O_CREAT)) flags |= O_NOFOLLOW;
    // Without waiting: a FIFO in a regular file's place must not hold the program.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0), 0666);
    if (fd < 0) {
        if (regular_only && errno == ENXIO) errno = ENODEV;   // a FIFO without a reader, a socket
        return f;
    }
    // A directory is no file: opening one fails as it did on DOS.
    if (struct stat st {}; ::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || (regular_only && !S_ISREG(st.st_mode)))) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return f;
    }
    if (regular_only) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::FILE* fp = ::fdopen(fd, how);
    if (!fp) {
        int e = errno;
        ::close(fd);
        errno = e;
        return f;
    }
    f.fp = fp;
    give_buffer(f);
    f.mode = mode;
    f.path = path;
    return f;
}

}  // namespace

DosFile dos_open(const std::string& path, const char* how, LineMode mode, bool no_follow) {
    return open_file(path, how, mode, no_follow, false);
}

DosFile dos_open_regular(const std::string& path, const char* how, LineMode mode) {
    return open_file(path, how, mode, false, true);
}

DosFile dos_adopt(std::FILE* fp, LineMode mode, std::string path) {
    DosFile f;
    f.fp = fp;
    give_buffer(f);
    f.mode = mode;
    f.path = std::move(path);
    return f;
}

bool dos_close(DosFile& f) {
    if (!f.fp) return false;
    bool ok = std::fflush(f.fp) == 0 && !std::ferror(f.fp);
    if (std::fclose(f.fp) != 0) ok = false;
    f.fp = nullptr;
    if (!ok) f.write_error = true;
    return ok && !f.write_error;
}

int dos_getc(DosFile& f) {
    if (!f.fp) return EOF;
    int c = getc_unlocked(f.fp);
    if (c != '\r' || f.mode != LineMode::text) return c;
    int next = getc_unlocked(f.fp);
    if (next == '\n') return '\n';
    if (next != EOF) ungetc(next, f.fp);
    return '\r';
}

namespace {

// Block size of the copy and of text-mode writes.
constexpr size_t BLOCK = 16384;

#ifdef __GLIBC__
// What fgets gives (up to max_chars bytes, up to and with the first "\n"), appended to
// out straight from the stream's buffer, where getc_unlocked reads too: a line costs a
// search of the buffer, not a call that copies it byte by byte. NUL bytes are text.
void take_line(std::FILE* fp, std::string& out, size_t max_chars) {
    while (out.size() < max_chars) {
        if (fp->_IO_read_ptr >= fp->_IO_read_end) {
            const int c = getc_unlocked(fp);   // fills the buffer again
            if (c == EOF) return;
            std::ungetc(c, fp);
        }
        const char* p = fp->_IO_read_ptr;
        const size_t want = std::min(size_t(fp->_IO_read_end - p), max_chars - out.size());
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', want));
        const size_t n = nl ? size_t(nl - p) + 1 : want;
        out.append(p, n);
        fp->_IO_read_ptr += n;
        if (nl) return;
    }
}
#else
// A first block for the common short line.
constexpr size_t FIRST_BLOCK = 1024;

// The length of what fgets put into buf (size bytes, all "\n" before the call): the
// text may hold NUL bytes, so the end is found by the first "\n" in buf instead. It
// is the text's own last character (its NUL right behind it) or the first byte fgets
// left alone (right behind the NUL that ends the text).
size_t fgets_length(const char* buf, size_t size) {
    const char* nl = static_cast<const char*>(std::memchr(buf, '\n', size));
    if (!nl) return 0;
    if (nl + 1 < buf + size && nl[1] == '\0') return size_t(nl - buf) + 1;
    return nl > buf ? size_t(nl - buf) - 1 : 0;
}

// The same through fgets, in blocks.
void take_line(std::FILE* fp, std::string& out, size_t max_chars) {
    char buf[BLOCK + 2];
    size_t block = FIRST_BLOCK;
    while (out.size() < max_chars) {
        size_t want = std::min(max_chars - out.size(), block);
        std::memset(buf, '\n', want + 2);
        if (!std::fgets(buf, int(want + 1), fp)) break;
        size_t n = fgets_length(buf, want + 2);
        out.append(buf, n);
        if (n == 0 || n < want || buf[n - 1] == '\n') break;   // the end of file or of the line
        block = BLOCK;
    }
}
#endif

// Up to max_chars characters up to and with the first "\n", read in blocks. Text mode:
// only a CR LF can end the piece's line, so it is the one pair to make "\n"; a CR that
// fills the piece takes the LF behind it, as dos_getc does.
bool read_until_newline(DosFile& f, std::string& out, size_t max_chars, bool* was_cr_lf = nullptr) {
    out.clear();
    if (was_cr_lf) *was_cr_lf = false;
    if (!f.fp) return false;
    take_line(f.fp, out, max_chars);
    if (f.mode == LineMode::text && !out.empty()) {
        size_t n = out.size();
        if (out[n - 1] == '\n' && n > 1 && out[n - 2] == '\r') {
            out.erase(n - 2, 1);
            if (was_cr_lf) *was_cr_lf = true;
        } else if (out[n - 1] == '\r' && n == max_chars) {
            int next = getc_unlocked(f.fp);
            if (next == '\n') {
                out[n - 1] = '\n';
                if (was_cr_lf) *was_cr_lf = true;
            } else if (next != EOF) {
                ungetc(next, f.fp);
            }
        }
    }
    return !out.empty();
}

// Text mode's reading of a block that holds whole CR LF pairs: each becomes "\n".
size_t drop_cr_before_lf(char* buf, size_t n) {
    char* w = buf;
    const char* r = buf;
    const char* end = buf + n;
    while (r < end) {
        const char* cr = static_cast<const char*>(std::memchr(r, '\r', size_t(end - r)));
        const char* stop = cr ? cr : end;
        std::memmove(w, r, size_t(stop - r));
        w += stop - r;
        if (!cr) break;
        if (cr + 1 == end || cr[1] != '\n') *w++ = '\r';   // a lone CR stays
        r = cr + 1;
    }
    return size_t(w - buf);
}

}  // namespace

bool read_piece(DosFile& f, std::string& out, size_t max_chars) { return read_until_newline(f, out, max_chars); }

bool read_piece_as_text(DosFile& f, std::string& out, size_t max_chars, bool& was_cr_lf) {
    const LineMode mode = f.mode;
    f.mode = LineMode::text;
    const bool ok = read_until_newline(f, out, max_chars, &was_cr_lf);
    f.mode = mode;
    return ok;
}

bool read_line(DosFile& f, std::string& out) { return read_until_newline(f, out, std::string::npos); }

namespace {

// A write call takes at most this much of a large run (larger ones go into larger
// page-cache pieces, which cost more where memory must be made contiguous for them).
constexpr size_t WRITE_CALL = size_t(1) << 20;
// A text copied from a mapping of the file (from this length on), in windows of this.
constexpr int64_t MAP_FROM = int64_t(1) << 20;
constexpr size_t MAP_WINDOW = size_t(4) << 20;

// One block of a text copied into text: a CR LF pair stays as it lies (read as "\n",
// written back as CR LF), a lone LF gains its CR, every other byte stays. before: the
// last byte of the block before (then of this one). The lone line feeds are found 64
// bytes at a time. The callers keep a block to one write call (WRITE_CALL).
bool put_text_block(DosFile& to, const char* p, size_t n, char& before) {
    size_t at = 0, i = 0;
    auto lone_lf = [&](size_t k) {
        const bool ok = put_raw(to, p + at, k - at) && put_raw(to, "\r\n", 2);
        at = k + 1;
        return ok;
    };
    uint64_t cr_before = before == '\r';
    for (; i + 64 <= n; i += 64) {
        const uint64_t cr = bytes_equal_64(p + i, '\r');
        uint64_t lone = bytes_equal_64(p + i, '\n') & ~((cr << 1) | cr_before);
        cr_before = cr >> 63;
        for (; lone; lone &= lone - 1)
            if (!lone_lf(i + size_t(std::countr_zero(lone)))) return false;
    }
    for (; i < n; ++i)
        if (p[i] == '\n' && (i > 0 ? p[i - 1] : before) != '\r' && !lone_lf(i)) return false;
    if (n > 0) before = p[n - 1];
    return put_raw(to, p + at, n - at);
}

// Text into text, in blocks: from a mapping of a large file (the kernel's copy into
// the target is the only copy), else read through a buffer. to_disk: each megabyte
// written is sent towards the disk at once, so that the disk writes while the copy
// goes on and a sync after it has less to wait for.
bool copy_text_to_text(DosFile& from, DosFile& to, bool to_disk) {
    char before = 0;
    const int fd = dos_fd(from);
    FileStatus st;
    int64_t at = ftello(from.fp);
    if (at >= 0 && file_status(fd, st) && st.regular && st.size - at >= MAP_FROM) {
        const int64_t end = st.size;
        FileWindow w;
        while (at < end && map_window(w, fd, at, size_t(std::min<int64_t>(int64_t(MAP_WINDOW), end - at)))) {
            for (size_t done = 0; done < w.size; done += WRITE_CALL) {
                if (!put_text_block(to, w.data + done, std::min(WRITE_CALL, w.size - done), before)) return false;
                if (to_disk && std::fflush(to.fp) == 0) start_write_out(fileno(to.fp), 0, 0);
            }
            if (w.cut()) {   // the file became shorter under the mapping: what it read is not the file's
                to.write_error = true;
                errno = EIO;
                return false;
            }
            at += int64_t(w.size);
        }
        unmap_window(w);
        // Where no window could be had, the rest is read.
        if (fseeko(from.fp, off_t(at), SEEK_SET) != 0) return false;
    }
    constexpr size_t TEXT_BLOCK = 65536;
    char buf[TEXT_BLOCK];
    for (size_t n; (n = std::fread(buf, 1, TEXT_BLOCK, from.fp)) > 0;)
        if (!put_text_block(to, buf, n, before)) return false;
    return true;
}

}  // namespace

bool dos_copy(DosFile& from, DosFile& to, bool to_disk) {
    if (!from.fp || !to.fp) return false;
    if (from.mode == LineMode::text && to.mode == LineMode::text) return copy_text_to_text(from, to, to_disk);
    char buf[BLOCK + 1];
    for (;;) {
        size_t n = std::fread(buf, 1, BLOCK, from.fp);
        if (n == 0) break;
        if (from.mode == LineMode::text) {
            // A CR at the block's end: the LF of its pair may start the next block.
            if (buf[n - 1] == '\r') {
                int next = getc_unlocked(from.fp);
                if (next == '\n') buf[n++] = '\n';
                else if (next != EOF) ungetc(next, from.fp);
            }
            n = drop_cr_before_lf(buf, n);
        }
        if (!dos_write(to, std::string_view(buf, n))) return false;
    }
    return true;
}

bool dos_putc(DosFile& f, uint8_t ch) {
    if (!f.fp) return false;
    if (ch == '\n' && f.mode == LineMode::text) return put_raw(f, "\r\n", 2);
    char c = static_cast<char>(ch);
    return put_raw(f, &c, 1);
}

bool dos_write(DosFile& f, std::string_view text) {
    if (!f.fp) return false;
    if (f.mode == LineMode::binary) return put_raw(f, text.data(), text.size());
    // Each "\n" becomes CR LF in a block of output that goes to the stream in one
    // write, rather than two writes a line.
    char out[BLOCK];
    size_t used = 0;
    bool ok = true;
    while (!text.empty()) {
        const size_t room = (sizeof out - used) / 2;   // a line end may double
        const std::string_view take = text.substr(0, std::max<size_t>(room, 1));
        const char* from = take.data();
        const char* end = from + take.size();
        while (from < end) {
            const char* nl = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
            const char* stop = nl ? nl : end;
            std::memcpy(out + used, from, size_t(stop - from));
            used += size_t(stop - from);
            if (!nl) break;
            out[used++] = '\r';
            out[used++] = '\n';
            from = nl + 1;
        }
        text.remove_prefix(take.size());
        if (used > sizeof out / 2 || text.empty()) {
            ok = put_raw(f, out, used) && ok;
            used = 0;
        }
    }
    return ok;
}

bool vformat(std::string& out, const char* fmt, va_list ap) {
    out.clear();
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return n >= 0;
}

bool dos_printf(DosFile& f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    bool ok = vformat(text, fmt, ap);
    va_end(ap);
    if (ok && !text.empty()) ok = dos_write(f, text);
    return ok;
}

size_t dos_read_raw(DosFile& f, void* buf, size_t n) {
    if (!f.fp) return 0;
    return std::fread(buf, 1, n, f.fp);
}

bool dos_write_raw(DosFile& f, const void* buf, size_t n) {
    if (!f.fp) return false;
    return put_raw(f, static_cast<const char*>(buf), n);
}

int64_t dos_tell(DosFile& f) {
    if (!f.fp) return -1;
    return static_cast<int64_t>(ftello(f.fp));
}

bool dos_seek(DosFile& f, int64_t offset) {
    if (!f.fp) return false;
    return fseeko(f.fp, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool dos_seek_end(DosFile& f) {
    if (!f.fp) return false;
    return fseeko(f.fp, 0, SEEK_END) == 0;
}

DosFile dos_standard_input(LineMode mode, std::string name) {
    const int fd = duplicate_fd(STDIN_FILENO);
    std::FILE* fp = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (!fp) {
        if (fd >= 0) ::close(fd);
        return DosFile{};
    }
    return dos_adopt(fp, mode, std::move(name));
}

bool dos_cut_here(DosFile& f) {
    if (!dos_flush(f)) return false;
    const off_t at = ftello(f.fp);
    return at >= 0 && set_file_length(dos_fd(f), at);
}

bool dos_flush(DosFile& f) {
    if (!f.fp) return false;
    if (std::fflush(f.fp) != 0) {
        f.write_error = true;
        return false;
    }
    return true;
}

bool dos_sync(DosFile& f) {
    if (!dos_flush(f)) return false;
    if (::fsync(fileno(f.fp)) != 0 && errno != EINVAL && errno != EROFS) {
        f.write_error = true;
        return false;
    }
    return true;
}

bool dos_eof(DosFile& f) {
    return !f.fp || std::feof(f.fp);
}

bool dos_cut_back(DosFile& f) {
    if (!f.fp || f.cut_back_to < 0) return false;
    __fpurge(f.fp);
    return ::ftruncate(fileno(f.fp), off_t(f.cut_back_to)) == 0;
}

bool dos_reserve_room(DosFile& f, int64_t bytes) {
    if (!f.fp || bytes <= 0) return false;
    const int fd = fileno(f.fp);
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 || fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, off_t(bytes)) == 0) return true;
    dos_release_room(f);   // what a refused request took in part
    return false;
}

void dos_release_room(DosFile& f) {
    if (!f.fp) return;
    const int fd = fileno(f.fp);
    struct stat st {};
    // Cut at its own length: the file system drops the blocks past the end.
    if (::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size);
}

}  // namespace platform
