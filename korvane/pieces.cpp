// Line input in pieces and CR LF line output for korvane.
// A regular input file is mapped whole, so a piece is a view into the file and runs of
// lines that need no change can go out in one write; mapped pages behind the reader
// are handed back as it goes, so memory stays small. Other files are read through a
// buffer that keeps at least one whole piece (plus the LF of a CR LF) ahead.
#include "korvane/pieces.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/mapping.h"
#include "platform/reservation.h"

namespace korvane {

namespace {

// The windows below keep about a megabyte of the mapped input in memory at any time;
// with the write buffer (taken as it fills) korvane stays within a few MB on any
// input. Output of LF input goes through the buffer: writes of less than 1 MB each
// measured slower.
constexpr std::size_t READ_BUFFER = 256 * 1024;
constexpr std::size_t WRITE_BUFFER = 1024 * 1024;
// A full piece may end in the CR of a CR LF whose LF is the byte after it.
constexpr std::size_t LOOKAHEAD = PIECE_SIZE + 1;
// Mapped input is handed back in steps of this many bytes, keeping the last
// HAND_BACK_LAG bytes read (where the pending span of the writer lies).
constexpr std::size_t HAND_BACK_STEP = 256 * 1024;
constexpr std::size_t HAND_BACK_LAG = 512 * 1024;
// The search for a text goes through mapped input in blocks of this size.
constexpr std::size_t SEARCH_BLOCK = 256 * 1024;
// A span goes out by itself once it is this long; a shorter one that is followed by
// other output is copied into the buffer instead.
constexpr std::size_t SPAN_LIMIT = 256 * 1024;
constexpr std::size_t SMALL_SPAN = 4096;
// Most bytes one call of take_data_lines passes over, so that the pending span
// (at most SPAN_LIMIT and one run) always lies within the last HAND_BACK_LAG bytes.
constexpr std::size_t RUN_LIMIT = 64 * 1024;

std::size_t page_floor(std::size_t offset) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return offset / page * page;
}

// Tells the system that mapped input before offset is not needed soon. The mapping
// stays: a later look at those bytes reads them again from the file.
void hand_back(PieceReader& r, std::size_t offset) {
    if (!r.mapped || offset <= r.window_start) {
        return;
    }
    std::size_t from = page_floor(r.window_start);
    std::size_t to = page_floor(offset);
    if (to > from) {
        platform::let_go_of_pages(r.data + from, r.data + to);
    }
    r.window_start = offset;
}

// Moves the unread bytes to the front and fills the buffer, so that LOOKAHEAD
// bytes are held unless the input ends first.
void ensure_ahead(PieceReader& r) {
    if (r.at_eof || r.end - r.pos >= LOOKAHEAD) {
        return;
    }
    std::size_t left = r.end - r.pos;
    std::memmove(r.buffer.data(), r.buffer.data() + r.pos, left);
    r.buffer_start += static_cast<std::int64_t>(r.pos);
    r.pos = 0;
    r.end = left;
    while (r.end < r.buffer.size()) {
        const int64_t got = platform::read_some(r.file.fd, r.buffer.data() + r.end, r.buffer.size() - r.end);
        if (got <= 0) {
            r.at_eof = true;
            break;
        }
        r.end += static_cast<std::size_t>(got);
    }
}

// A mapped input that another program cuts short while korvane reads it raises
// SIGBUS; that ends the run with a message instead of a crash.
void input_changed(int) {
    static const char text[] = "the input file changed while it was being read\n";
    platform::write_all(STDOUT_FILENO, text, sizeof text - 1);
    _exit(1);
}

void guard_mapping() {
    static bool installed = false;
    if (installed) return;
    struct sigaction sa {};
    sa.sa_handler = input_changed;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, nullptr);
    installed = true;
}

bool map_file(PieceReader& r) {
    platform::FileStatus st;
    if (!platform::file_status(r.file.fd, st) || !st.regular || st.size < 0 ||
        static_cast<std::uintmax_t>(st.size) > SIZE_MAX) {
        return false;
    }
    // A size of 0 proves nothing (files of /proc read text all the same): such a file
    // is read through the buffer, which gives the same for one that is really empty.
    std::size_t size = static_cast<std::size_t>(st.size);
    if (size == 0) {
        return false;
    }
    guard_mapping();
    const char* base = platform::map_whole_file(r.file.fd, size);
    if (base == nullptr) {
        return false;
    }
    r.mapping.data = base;
    r.mapping.size = size;
    r.data = r.mapping.data;
    r.end = size;
    r.at_eof = true;
    r.mapped = true;
    return true;
}

// Offset of the first occurrence of the search text at or after from in the mapped
// input, looking no further than to; SIZE_MAX when there is none.
std::size_t find_text(const PieceReader& r, const TextSearch& s, std::size_t from,
                      std::size_t to) {
    const std::size_t len = s.text.size();
    if (len == 0) {
        return from;
    }
    if (from >= to || to - from < len) {
        return SIZE_MAX;
    }
    if (!s.use_anchor) {
        const void* at = memmem(r.data + from, to - from, s.text.data(), len);
        return at == nullptr ? SIZE_MAX : static_cast<std::size_t>(static_cast<const char*>(at) - r.data);
    }
    for (std::size_t i = from + s.anchor; i < to;) {
        const void* hit = std::memchr(r.data + i, s.text[s.anchor], to - i);
        if (hit == nullptr) {
            break;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - r.data) - s.anchor;
        if (at + len <= to && std::memcmp(r.data + at, s.text.data(), len) == 0) {
            return at;
        }
        i = at + s.anchor + 1;
    }
    return SIZE_MAX;
}

// True when the n bytes at p are all in the uuencode alphabet. Written as one pass
// without early exit, so that the compiler makes it wide compares.
bool all_in_alphabet(const char* p, std::size_t n) {
    unsigned char bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bad |= static_cast<unsigned char>(static_cast<unsigned char>(p[i] - ' ') > '`' - ' ');
    }
    return bad == 0;
}

// True when the FULL_LINE characters at p are all in the uuencode alphabet: four
// loads of 16 bytes (the last overlapping the third), checked together.
bool full_line_in_alphabet(const char* p) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    static_assert(FULL_LINE > 48 && FULL_LINE <= 64);
    Bytes v[4];
    std::memcpy(&v[0], p, 16);
    std::memcpy(&v[1], p + 16, 16);
    std::memcpy(&v[2], p + 32, 16);
    std::memcpy(&v[3], p + FULL_LINE - 16, 16);
    const Bytes blank = ' ' - Bytes{}, span = ('`' - ' ') - Bytes{};
    auto bad = [&](Bytes x) { return (x - blank) > span; };
    auto any = bad(v[0]) | bad(v[1]) | bad(v[2]) | bad(v[3]);
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// The length, line end included, of a full-length data line at p that ends in
// CR LF or LF; 0 when there is none.
std::size_t data_line_length(const char* p, const char* end) {
    std::size_t left = static_cast<std::size_t>(end - p);
    if (left < FULL_LINE + 1 || p[0] != 'M' || !full_line_in_alphabet(p)) {
        return 0;
    }
    if (p[FULL_LINE] == '\n') {
        return FULL_LINE + 1;
    }
    return left >= FULL_LINE + 2 && p[FULL_LINE] == '\r' && p[FULL_LINE + 1] == '\n' ? FULL_LINE + 2 : 0;
}

void put_bytes(LineWriter& w, const char* data, std::size_t size) {
    if (size > 0 && !w.failed && !platform::write_all(w.file.fd, data, size)) {
        w.failed = true;
    }
}

void flush_buffer(LineWriter& w) {
    put_bytes(w, w.buffer.data(), w.used);
    w.used = 0;
}

}  // namespace

FileHandle::~FileHandle() {
    platform::close_fd(fd);
}

FileMapping::~FileMapping() {
    platform::unmap_whole_file(data, size);
}

bool open_reader(PieceReader& reader, const std::string& path, ReadMode mode) {
    reader.file.fd = platform::open_fd(path, {});
    if (reader.file.fd < 0) {
        return false;
    }
    reader.pos = reader.end = 0;
    reader.buffer_start = 0;
    reader.window_start = 0;
    reader.at_eof = false;
    reader.mapped = false;
    if (mode == ReadMode::mapped && map_file(reader)) {
        return true;
    }
    reader.buffer.resize(READ_BUFFER);
    reader.data = reader.buffer.data();
    return true;
}

bool read_piece(PieceReader& r, Piece& piece) {
    ensure_ahead(r);
    std::size_t avail = r.end - r.pos;
    if (avail == 0) {
        return false;
    }
    if (r.mapped && r.pos > r.window_start + HAND_BACK_STEP + HAND_BACK_LAG) {
        hand_back(r, r.pos - HAND_BACK_LAG);
    }
    const char* p = r.data + r.pos;
    std::size_t scan = std::min(avail, PIECE_SIZE);
    const void* nl = std::memchr(p, '\n', scan);
    std::size_t text = scan;
    std::size_t taken = scan;
    if (nl != nullptr) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
        text = (n > 0 && p[n - 1] == '\r') ? n - 1 : n;
        taken = n + 1;
    } else if (scan == PIECE_SIZE && avail > PIECE_SIZE && p[PIECE_SIZE - 1] == '\r' &&
               p[PIECE_SIZE] == '\n') {
        // 254 characters and a CR LF: the pair is one character, so the line fits.
        text = PIECE_SIZE - 1;
        taken = PIECE_SIZE + 1;
    }
    piece = Piece{std::string_view(p, text), taken > text, std::string_view(p, taken)};
    r.pos += taken;
    return true;
}

std::int64_t reader_tell(const PieceReader& reader) {
    return reader.buffer_start + static_cast<std::int64_t>(reader.pos);
}

bool reader_seek(PieceReader& r, std::int64_t offset) {
    if (offset >= r.buffer_start && offset <= r.buffer_start + static_cast<std::int64_t>(r.end)) {
        std::size_t to = static_cast<std::size_t>(offset - r.buffer_start);
        if (r.mapped && to != r.pos) {
            hand_back(r, r.pos);
            r.window_start = to;
        }
        r.pos = to;
        return true;
    }
    if (r.mapped) {
        return false;
    }
    r.pos = r.end = 0;
    r.buffer_start = offset;
    r.at_eof = false;
    return platform::seek_fd(r.file.fd, offset);
}

bool pieces_stay_valid(const PieceReader& reader) { return reader.mapped; }

int uuencoded_bytes(std::string_view text) {
    if (text.empty() || !all_in_alphabet(text.data(), text.size())) {
        return -1;
    }
    const std::size_t bytes = static_cast<unsigned char>(text[0] - ' ') & 0x3F;
    const std::size_t body = text.size() - 1;
    const std::size_t least = (bytes * 4 + 2) / 3;   // the characters that hold the bits
    const std::size_t full = (bytes + 2) / 3 * 4;    // with the last group padded
    return body >= least && body <= full + 1 ? static_cast<int>(bytes) : -1;
}

LineRun take_data_lines(PieceReader& r) {
    if (!r.mapped || r.pos >= r.end) {
        return {};
    }
    const char* start = r.data + r.pos;
    const char* end = r.data + r.end;
    const std::size_t length = data_line_length(start, end);
    if (length == 0) {
        return {};
    }
    const std::size_t most = std::max<std::size_t>(RUN_LIMIT / length, 1);
    std::size_t lines = 1;
    for (const char* q = start + length; lines < most && data_line_length(q, end) == length; q += length) {
        ++lines;
    }
    r.pos += lines * length;
    return LineRun{std::string_view(start, lines * length), lines, length == FULL_LINE + 2};
}

TextSearch make_text_search(std::string_view text) {
    TextSearch search;
    search.text = std::string(text);
    // Uuencoded lines hold no character above '`': one such character of the text is
    // looked for first, as it stands almost only where the text does.
    auto anchor = std::find_if(text.begin(), text.end(),
                               [](char c) { return static_cast<unsigned char>(c) > '`'; });
    search.use_anchor = anchor != text.end();
    search.anchor = search.use_anchor ? static_cast<std::size_t>(anchor - text.begin()) : 0;
    return search;
}

bool skip_to_text(PieceReader& r, TextSearch& s) {
    if (!r.mapped || s.found >= static_cast<std::int64_t>(r.pos)) {
        return true;
    }
    std::size_t at = SIZE_MAX;
    for (std::size_t from = r.pos; from < r.end || (from == r.end && s.text.empty());) {
        std::size_t to = std::min(r.end, from + SEARCH_BLOCK + s.text.size());
        at = find_text(r, s, from, to);
        if (at != SIZE_MAX || to == r.end) {
            break;
        }
        from += SEARCH_BLOCK;
        hand_back(r, from);
    }
    if (at == SIZE_MAX) {
        return false;
    }
    s.found = static_cast<std::int64_t>(at);
    const void* nl = at > r.pos ? memrchr(r.data + r.pos, '\n', at - r.pos) : nullptr;
    if (nl != nullptr) {
        r.pos = static_cast<std::size_t>(static_cast<const char*>(nl) - r.data) + 1;
    }
    return true;
}

bool open_writer(LineWriter& writer, const std::string& path) {
    if (writer.buffer.size() != WRITE_BUFFER) {
        writer.buffer.allocate(WRITE_BUFFER);
    }
    writer.used = 0;
    writer.span = {};
    writer.failed = false;
    writer.path = path;
    platform::FileStatus st;
    if (platform::path_status(path, st, false) && st.directory) {
        errno = EISDIR;
        return false;
    }
    // mkstemp makes the file for its owner alone; the output gets the permissions a
    // file created in its place would have had.
    writer.temp_path = path + ".XXXXXX";
    writer.file.fd = platform::unique_fd(writer.temp_path);
    if (writer.file.fd < 0) {
        writer.temp_path.clear();
        return false;
    }
    if (!platform::set_file_mode(writer.file.fd, platform::dos_new_file_mode())) {
        writer.failed = true;
    }
    return true;
}

// A short span is copied into the buffer, a longer one goes out by itself.
void flush_span(LineWriter& w) {
    if (w.span.empty()) {
        return;
    }
    if (w.span.size() <= SMALL_SPAN) {
        if (w.buffer.size() - w.used < w.span.size()) {
            flush_buffer(w);
        }
        std::memcpy(w.buffer.data() + w.used, w.span.data(), w.span.size());
        w.used += w.span.size();
    } else {
        flush_buffer(w);
        put_bytes(w, w.span.data(), w.span.size());
    }
    w.span = {};
}

void write_line(LineWriter& writer, std::string_view text, bool line_end) {
    flush_span(writer);
    if (writer.buffer.size() - writer.used < text.size() + 2) {
        flush_buffer(writer);
        if (writer.buffer.size() < text.size() + 2) {
            writer.buffer.allocate(text.size() + 2);   // empty: flushed just now
        }
    }
    char* at = writer.buffer.data() + writer.used;
    if (!text.empty()) {
        std::memcpy(at, text.data(), text.size());
    }
    writer.used += text.size();
    if (line_end) {
        at[text.size()] = '\r';
        at[text.size() + 1] = '\n';
        writer.used += 2;
    }
}

void write_lf_run(LineWriter& writer, const LineRun& run) {
    flush_span(writer);
    const std::size_t length = run.lines > 0 ? run.bytes.size() / run.lines : 0;
    const char* p = run.bytes.data();
    for (std::size_t i = 0; i < run.lines; ++i, p += length) {
        if (writer.buffer.size() - writer.used < length + 1) {
            flush_buffer(writer);
        }
        char* at = writer.buffer.data() + writer.used;
        std::memcpy(at, p, length - 1);
        at[length - 1] = '\r';
        at[length] = '\n';
        writer.used += length + 1;
    }
}

void write_span(LineWriter& writer, std::string_view bytes) {
    if (!writer.span.empty() && bytes.data() == writer.span.data() + writer.span.size() &&
        writer.span.size() < SPAN_LIMIT) {
        writer.span = std::string_view(writer.span.data(), writer.span.size() + bytes.size());
        return;
    }
    flush_span(writer);
    writer.span = bytes;
}

bool close_writer(LineWriter& writer) {
    flush_span(writer);
    flush_buffer(writer);
    if (writer.file.fd >= 0 && !platform::close_fd(writer.file.fd)) {
        writer.failed = true;
    }
    writer.file.fd = -1;
    if (writer.temp_path.empty()) {
        return false;
    }
    if (!writer.failed && !platform::dos_rename(writer.temp_path, writer.path)) {
        writer.failed = true;
    }
    if (writer.failed) {
        platform::dos_remove(writer.temp_path);
    }
    writer.temp_path.clear();
    return !writer.failed;
}

}  // namespace korvane
