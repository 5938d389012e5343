// Line input in pieces and CR LF line output for korvane.
// The reader keeps at least one whole piece (plus the LF of a CR LF) in its buffer
// before each read, so a piece is always a view into the buffer and never copied.
#include "korvane/pieces.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t READ_BUFFER = 256 * 1024;
constexpr std::size_t WRITE_BUFFER = 256 * 1024;
// A full piece may end in the CR of a CR LF whose LF is the byte after it.
constexpr std::size_t LOOKAHEAD = PIECE_SIZE + 1;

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
        std::streamsize got = r.file.sgetn(r.buffer.data() + r.end,
                                           static_cast<std::streamsize>(r.buffer.size() - r.end));
        if (got <= 0) {
            r.at_eof = true;
            break;
        }
        r.end += static_cast<std::size_t>(got);
    }
}

void flush_buffer(LineWriter& w) {
    if (w.used == 0) {
        return;
    }
    std::streamsize put = w.file.sputn(w.buffer.data(), static_cast<std::streamsize>(w.used));
    if (put != static_cast<std::streamsize>(w.used)) {
        w.failed = true;
    }
    w.used = 0;
}

}  // namespace

bool open_reader(PieceReader& reader, const std::string& path) {
    reader.buffer.resize(READ_BUFFER);
    reader.pos = reader.end = 0;
    reader.buffer_start = 0;
    reader.at_eof = false;
    return reader.file.open(path, std::ios::in | std::ios::binary) != nullptr;
}

bool read_piece(PieceReader& r, Piece& piece) {
    ensure_ahead(r);
    std::size_t avail = r.end - r.pos;
    if (avail == 0) {
        return false;
    }
    const char* p = r.buffer.data() + r.pos;
    std::size_t scan = std::min(avail, PIECE_SIZE);
    const void* nl = std::memchr(p, '\n', scan);
    if (nl != nullptr) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
        std::size_t text = (n > 0 && p[n - 1] == '\r') ? n - 1 : n;
        piece = Piece{std::string_view(p, text), true};
        r.pos += n + 1;
    } else if (scan == PIECE_SIZE && avail > PIECE_SIZE && p[PIECE_SIZE - 1] == '\r' &&
               p[PIECE_SIZE] == '\n') {
        // 254 characters and a CR LF: the pair is one character, so the line fits.
        piece = Piece{std::string_view(p, PIECE_SIZE - 1), true};
        r.pos += PIECE_SIZE + 1;
    } else {
        piece = Piece{std::string_view(p, scan), false};
        r.pos += scan;
    }
    return true;
}

std::int64_t reader_tell(const PieceReader& reader) {
    return reader.buffer_start + static_cast<std::int64_t>(reader.pos);
}

bool reader_seek(PieceReader& r, std::int64_t offset) {
    if (offset >= r.buffer_start && offset <= r.buffer_start + static_cast<std::int64_t>(r.end)) {
        r.pos = static_cast<std::size_t>(offset - r.buffer_start);
        return true;
    }
    r.pos = r.end = 0;
    r.buffer_start = offset;
    r.at_eof = false;
    return r.file.pubseekpos(std::streampos(offset), std::ios::in) != std::streampos(-1);
}

bool open_writer(LineWriter& writer, const std::string& path) {
    writer.buffer.resize(WRITE_BUFFER);
    writer.used = 0;
    writer.failed = false;
    return writer.file.open(path, std::ios::out | std::ios::trunc | std::ios::binary) != nullptr;
}

void write_line(LineWriter& writer, std::string_view text, bool line_end) {
    if (writer.buffer.size() - writer.used < text.size() + 2) {
        flush_buffer(writer);
        if (writer.buffer.size() < text.size() + 2) {
            writer.buffer.resize(text.size() + 2);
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

bool close_writer(LineWriter& writer) {
    flush_buffer(writer);
    if (writer.file.close() == nullptr) {
        writer.failed = true;
    }
    return !writer.failed;
}

}  // namespace korvane
