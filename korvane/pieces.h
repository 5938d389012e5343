// Line input in pieces and CR LF line output for korvane.
// Input lines end in CR LF or LF and are read fgets-style, at most 255 characters at a
// time; positions are raw byte offsets. Output lines always end in CR LF.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Most characters one read gives, the line end counted as one character.
inline constexpr std::size_t PIECE_SIZE = 255;

// One piece of a line: its text without the line end, and whether the line end
// followed. A line longer than PIECE_SIZE comes as several pieces; only the last one
// has the line end. `text` stays valid until the next read or seek.
struct Piece {
    std::string_view text;
    bool line_end = false;
};

// An input file read through one buffer of its own.
struct PieceReader {
    std::filebuf file;
    std::vector<char> buffer;
    std::size_t pos = 0;          // next unread byte in buffer
    std::size_t end = 0;          // bytes held in buffer
    std::int64_t buffer_start = 0;  // file offset of buffer[0]
    bool at_eof = false;
};

bool open_reader(PieceReader& reader, const std::string& path);
// Reads the next piece; false at the end of the input (or on a read error).
bool read_piece(PieceReader& reader, Piece& piece);
// Offset of the next byte to be read.
std::int64_t reader_tell(const PieceReader& reader);
bool reader_seek(PieceReader& reader, std::int64_t offset);

// An output file of CR LF lines, buffered; `failed` records any write error.
struct LineWriter {
    std::filebuf file;
    std::vector<char> buffer;
    std::size_t used = 0;  // bytes held in buffer
    bool failed = false;
};

bool open_writer(LineWriter& writer, const std::string& path);
// Writes text, then CR LF when line_end is set.
void write_line(LineWriter& writer, std::string_view text, bool line_end);
// Flushes and closes; false when anything written was lost.
bool close_writer(LineWriter& writer);

}  // namespace korvane
