// Files with DOS line-end modes: a binary stdio stream underneath; text mode writes
// "\n" as CR LF and reads CR LF as "\n" (a lone CR stays). Positions are raw byte
// offsets in both modes. read_piece is the one fgets-style line reader, vformat the
// one printf formatter into a string.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class LineMode { binary, text };

struct DosFile {
    std::FILE* fp = nullptr;
    // The stream's buffer, larger than stdio's own: a file of megabytes is written in
    // calls the kernel takes into large page-cache pieces, not one 4 KB page a call.
    std::unique_ptr<char[]> buffer;
    LineMode mode = LineMode::binary;
    std::string path;
    bool write_error = false;   // set when a write failed (disk full, I/O error)
    // An append that must not leave a part behind: the length to cut the file back to
    // when it fails (dos_cut_back); -1 when there is none.
    int64_t cut_back_to = -1;

    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    DosFile(DosFile&& o) noexcept;
    DosFile& operator=(DosFile&& o) noexcept;
    ~DosFile();
    explicit operator bool() const { return fp != nullptr; }
};

// how: the stdio modes "r", "w", "a", "r+", "w+", "a+" (no "b"/"t": the mode says it).
// "w" and "a" never follow a symbolic link when no_follow is set (fixed-name files).
// Failure (a directory included): an empty DosFile with errno set.
DosFile dos_open(const std::string& path, const char* how, LineMode mode, bool no_follow = false);
// The same for files that must be regular files (mailboxes, folders, configuration):
// anything else (a FIFO, a device, also through a symbolic link) is refused without
// waiting, with errno ENODEV.
DosFile dos_open_regular(const std::string& path, const char* how, LineMode mode);
// Adopt an already open stream (e.g. from mkstemp); takes ownership.
DosFile dos_adopt(std::FILE* fp, LineMode mode, std::string path);
// The standard input, read through a descriptor of its own (closing it leaves the
// standard input open), under the name given; an empty DosFile when it is closed.
DosFile dos_standard_input(LineMode mode, std::string name);
bool dos_close(DosFile& f);   // false when flushing or closing failed

int dos_getc(DosFile& f);                       // EOF at the end
// fgets semantics: reads at most max_chars characters, stopping after a "\n" (which
// is kept). Returns false at end of file with nothing read. Never fails on NUL bytes:
// they are part of the piece.
bool read_piece(DosFile& f, std::string& out, size_t max_chars);
// read_piece as in text mode whatever the file's mode, telling whether the piece's
// line end was a CR LF (made "\n"), so that a caller can give the line back as it stood.
bool read_piece_as_text(DosFile& f, std::string& out, size_t max_chars, bool& was_cr_lf);
// A whole line however long, "\n" kept (for the places that must keep long lines).
bool read_line(DosFile& f, std::string& out);
// The rest of from appended to to in blocks, line ends read in from's mode and written
// in to's: the bytes a dos_getc / dos_putc loop gives. False when a write failed.
// to_disk: what is written is sent towards the disk as the copy goes (text into text),
// for a file synced right after.
bool dos_copy(DosFile& from, DosFile& to, bool to_disk = false);

bool dos_putc(DosFile& f, uint8_t ch);
bool dos_write(DosFile& f, std::string_view text);   // "\n" becomes CR LF in text mode
bool dos_printf(DosFile& f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// printf formatting into a string of the length it needs (the one place that sizes
// and fills the buffer); false, with out empty, when the format cannot be formatted.
bool vformat(std::string& out, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));
size_t dos_read_raw(DosFile& f, void* buf, size_t n);          // bytes as they are
bool dos_write_raw(DosFile& f, const void* buf, size_t n);

int64_t dos_tell(DosFile& f);                   // raw byte offset
bool dos_seek(DosFile& f, int64_t offset);      // raw byte offset from the start
bool dos_seek_end(DosFile& f);
bool dos_flush(DosFile& f);
bool dos_sync(DosFile& f);                      // flush and fsync
// Flushes and ends the file at the current position (what lay after it is gone).
bool dos_cut_here(DosFile& f);
bool dos_eof(DosFile& f);                       // after a read met the end (stdio's feof)
// A failed append undone: what the stream still holds is dropped and the file cut
// back to cut_back_to. False when there is no such length or the cut failed.
bool dos_cut_back(DosFile& f);
// Disk room for about bytes more of a file about to be written, taken at once past its
// end (the file system then lays it out in one go instead of block by block as the
// writes come); a hint: false where it is not taken (memory-backed file systems, where
// it would be memory, or no room), and the writes go on as ever.
bool dos_reserve_room(DosFile& f, int64_t bytes);
// Gives back the room past the file's end that writing did not use.
void dos_release_room(DosFile& f);

}  // namespace platform
