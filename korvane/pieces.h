// Line input in pieces and CR LF line output for korvane.
// Input lines end in CR LF or LF and are read fgets-style, at most 255 characters at a
// time; positions are raw byte offsets. Output lines always end in CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Most characters one read gives, the line end counted as one character.
inline constexpr std::size_t PIECE_SIZE = 255;

// One piece of a line: its text without the line end, and whether the line end
// followed. A line longer than PIECE_SIZE comes as several pieces; only the last one
// has the line end. `raw` is the piece as it stands in the input, line end included.
// Both stay valid until the next read or seek, or, when the reader's pieces stay
// valid, as long as the reader.
struct Piece {
    std::string_view text;
    bool line_end = false;
    std::string_view raw;
};

// An open file descriptor, closed with its owner.
struct FileHandle {
    int fd = -1;
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();
};

// A read-only mapping of a whole file, unmapped with its owner.
struct FileMapping {
    const char* data = nullptr;
    std::size_t size = 0;
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();
};

// How the input is read: a regular file is mapped whole, anything else (or a file
// that cannot be mapped) goes through a buffer of its own.
enum class ReadMode { mapped, buffered };

// An input file. Mapped, `data` is the whole file and `end` its size; buffered, `data`
// is `buffer` and holds the bytes from `buffer_start` to `buffer_start + end`.
struct PieceReader {
    FileHandle file;
    FileMapping mapping;
    std::vector<char> buffer;
    const char* data = nullptr;
    std::size_t pos = 0;            // next unread byte in data
    std::size_t end = 0;            // bytes held in data
    std::int64_t buffer_start = 0;  // file offset of data[0]
    bool at_eof = false;
    bool mapped = false;
    std::size_t window_start = 0;   // mapped pages before this were handed back
};

// Opens path; a mapped reader falls back to buffered reading when it must.
bool open_reader(PieceReader& reader, const std::string& path, ReadMode mode = ReadMode::mapped);
// Reads the next piece; false at the end of the input (or on a read error).
bool read_piece(PieceReader& reader, Piece& piece);
// Offset of the next byte to be read.
std::int64_t reader_tell(const PieceReader& reader);
bool reader_seek(PieceReader& reader, std::int64_t offset);
// True when pieces stay valid as long as the reader (the input is mapped).
bool pieces_stay_valid(const PieceReader& reader);

// What a uuencoded line is: a length character, then the characters that carry that
// many bytes (four for every three; the padding of the last group may be missing,
// one check character more is allowed), every character in the uuencode alphabet
// (blank to backquote). The number of bytes the line carries, or -1 when text is not
// such a line.
int uuencoded_bytes(std::string_view text);
// Characters of a full-length line: the length character "M" (45 bytes) and 60.
inline constexpr std::size_t FULL_LINE = 61;

// Whole lines passed over in one step: their bytes as they stand, their number, and
// whether they end in CR LF (else in LF).
struct LineRun {
    std::string_view bytes;
    std::size_t lines = 0;
    bool crlf = false;
};

// Passes over the full-length uuencoded lines ahead (FULL_LINE characters, "M" first),
// at most about RUN_LIMIT bytes of them, as long as each ends as the first does (CR LF
// or LF): just the pieces read_piece would give. Nothing is passed over when the
// reader is not mapped. The bytes stay valid as long as the reader.
LineRun take_data_lines(PieceReader& reader);

// The search for a text in the input, ahead of reading it piece by piece.
struct TextSearch {
    std::string text;
    std::size_t anchor = 0;       // index of the character looked for first
    bool use_anchor = false;
    std::int64_t found = -1;      // offset of the occurrence the reader is heading for
};

TextSearch make_text_search(std::string_view text);
// Moves the reader on to the start of the first piece that may hold the next
// occurrence of the text (the start of its line, or the reader's own position when
// that lies in the same line); false when the rest of the input holds none. A reader
// that is not mapped is left where it is, so each of its pieces is looked at.
bool skip_to_text(PieceReader& reader, TextSearch& search);

// Bytes of the writer's buffer, taken from the system only as they are written (the
// allocation is not cleared), so output that goes out as spans costs no memory here.
struct OutputBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
    char* data() { return bytes.get(); }
    std::size_t size() const { return length; }
    // A buffer of n bytes in place of this one; what it held is not kept.
    void allocate(std::size_t n) {
        bytes.reset(new char[n]);
        length = n;
    }
};

// An output file of CR LF lines, buffered; `failed` records any write error. Bytes
// given by write_span stand in `span` until they go out, after those in `buffer`.
// The lines go into a new file beside the output (`temp_path`), which is renamed over
// `path` when all went well: whatever stands at `path`, a link included, is replaced
// and never written through.
struct LineWriter {
    FileHandle file;
    std::string path;
    std::string temp_path;
    OutputBuffer buffer;
    std::size_t used = 0;  // bytes held in buffer
    std::string_view span;
    bool failed = false;
};

// False, with nothing made, when path is a directory or no file can be made beside it.
bool open_writer(LineWriter& writer, const std::string& path);
// Writes text, then CR LF when line_end is set.
void write_line(LineWriter& writer, std::string_view text, bool line_end);
// Writes bytes that stay valid until the writer is closed; bytes that follow the
// previous span directly in memory join it and go out in one write.
void write_span(LineWriter& writer, std::string_view bytes);
// Writes a run of LF lines with CR LF line ends.
void write_lf_run(LineWriter& writer, const LineRun& run);
// Sends out the pending span (before the reader hands back the input it lies in).
void flush_span(LineWriter& writer);
// Flushes, closes and puts the file in place; false when anything written was lost
// or it could not be put in place, and then the new file is removed and what stood at
// the output's name stays as it was.
bool close_writer(LineWriter& writer);

}  // namespace korvane
