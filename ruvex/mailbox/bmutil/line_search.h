// The searches of the scan's hot loops: the line feeds of a piece of the mailbox, 64
// bytes at a time with SSE2 where the machine has it, and the run of body lines that
// cannot hold a separator line. Inline: they run for every line of the mailbox.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_search.h"
#include "ruvex/mailbox/bmutil/scan_reader.h"

namespace scan_reader {

// Where the run of body lines that start at p (a line start) and need no look of their
// own ends, at most at stop (just after a line feed): before the first line that
// begins with the separator's first byte. Their bytes go to the working copy as they
// are. Where the search got to is kept in the BodySearch, so that each byte is searched
// once.
struct BodySearch {
    const char* first = nullptr;   // the next line start with the separator's first byte
};

inline const char* plain_body_end(const Scan& s, const char* p, const char* stop, BodySearch& f) {
    const char first = char(s.only_first);
    while (f.first < p || (f.first < stop && f.first > p && f.first[-1] != '\n')) {
        const char* from = f.first < p ? p : f.first + 1;
        const void* hit = from < stop ? std::memchr(from, first, size_t(stop - from)) : nullptr;
        f.first = hit ? static_cast<const char*>(hit) : stop;
    }
    return f.first;
}

// The line feeds of a piece, found 64 bytes at a time: a bit for each line feed of the
// block at hand, so that a line costs a few instructions rather than a search of its
// own (most header lines are a few dozen bytes). The last bytes of the piece, less
// than a block, are searched with memchr.
struct LineEnds {
    const char* block = nullptr;   // the block the mask is of (64 bytes from here)
    uint64_t mask = 0;             // its line feeds not yet passed
    const char* end = nullptr;     // the piece's end

    void start(const char* piece_end) {
        block = nullptr;
        mask = 0;
        end = piece_end;
    }
    static uint64_t line_feeds(const char* p) { return platform::bytes_equal_64(p, '\n'); }
    // The first line feed at or after p (p within the piece), or null.
    const char* next(const char* p) {
        if (block && p >= block && p < block + 64) {
            mask &= ~uint64_t(0) << (p - block);
        } else {
            block = nullptr;
            if (end - p < 64) return tail(p);
            block = p;
            mask = line_feeds(p);
        }
        while (!mask) {
            block += 64;
            if (end - block < 64) {
                const char* from = block;
                block = nullptr;
                return tail(from);
            }
            mask = line_feeds(block);
        }
        return block + std::countr_zero(mask);
    }
    const char* tail(const char* p) const {
        return p < end ? static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))) : nullptr;
    }
};

}   // namespace scan_reader
