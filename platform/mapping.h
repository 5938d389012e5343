// Read-only mappings of a part of a file, guarded against the file being cut short
// while they are in use: a page that no longer has file data behind it reads as
// zeros instead of raising SIGBUS, and the window tells that this happened; and the
// plain mapping of a whole file for a program that handles SIGBUS itself.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

struct FileWindow {
    const char* data = nullptr;   // the file's bytes from position offset on
    size_t size = 0;
    int64_t offset = 0;
    void* base = nullptr;         // the mapping: data lies in it, base is page-aligned
    size_t length = 0;
    int slot = -1;                // its place among the guarded mappings
    const std::atomic<bool>* cut_flag = nullptr;   // set by the guard

    FileWindow() = default;
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;
    ~FileWindow();
    explicit operator bool() const { return data != nullptr; }
    // Some of it read as zeros because the file had become shorter (a later look at
    // the file's length tells how much is left).
    bool cut() const { return cut_flag && cut_flag->load(std::memory_order_relaxed); }
};

// Maps size bytes of the file from position offset (any offset; size > 0), with the
// kernel told they are read in order; false when it cannot be mapped (the caller
// reads the file instead). A window mapped before is let go first.
bool map_window(FileWindow& w, int fd, int64_t offset, size_t size);
void unmap_window(FileWindow& w);
// The same, the unmapping done on a thread of its own: the last hold on a file that
// was replaced meanwhile frees all its cached pages there, which takes milliseconds
// for a large file that the caller need not wait for.
void unmap_window_aside(FileWindow& w);
// The window's pages read in and entered at once, rather than a fault every few
// pages as they are first read; a hint.
void fill_window(FileWindow& w);

// A plain private read-only mapping of a file's first size bytes (size > 0), for a
// program that ends itself on SIGBUS when the file is cut short under it (no guard
// here); nullptr when it cannot be mapped.
const char* map_whole_file(int fd, size_t size);
void unmap_whole_file(const char* data, size_t size);

}  // namespace platform
