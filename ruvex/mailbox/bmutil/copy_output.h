// The scan's output into the working copy: runs of the mailbox and bytes the scan made,
// gathered in batches of pieces and written with pwritev, a full batch by a writer
// thread while the scan fills the next one.
#pragma once
#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <memory>
#include <thread>
#include <vector>

#include <sys/uio.h>

#include "platform/dosfile.h"
#include "platform/reservation.h"
#include "ruvex/mailbox/bmutil.h"

// A batch goes out after COPY_BATCH_PIECES pieces (COPY_IOV_LIMIT to a write),
// COPY_BATCH_BYTES or a full side block of COPY_SIDE_BLOCK, whichever comes first; runs
// shorter than COPY_SMALL_RUN are copied into the side block rather than made pieces
// of their own. Small messages make two pieces each (their text and the added status
// line): a batch takes a few thousand, so that batches are handed over seldom.
#ifdef IOV_MAX
constexpr size_t COPY_IOV_LIMIT = IOV_MAX;
#else
constexpr size_t COPY_IOV_LIMIT = 1024;
#endif
constexpr size_t COPY_BATCH_PIECES = 4 * COPY_IOV_LIMIT;
constexpr size_t COPY_BATCH_BYTES = size_t(1) << 20;
constexpr size_t COPY_SIDE_BLOCK = size_t(256) << 10;
constexpr size_t COPY_SMALL_RUN = 64;
// A write call takes at most this much: the kernel puts a larger write into larger
// page-cache pieces, which cost far more where memory has to be made contiguous for
// them (the scan of 200 MB took 0.16 to 0.18 s on a machine whose memory had been
// quiet when it wrote in calls of several megabytes, 0.08 s in calls of 1 MB; smaller
// calls were slower where memory was at hand).
constexpr size_t COPY_WRITE_CALL = size_t(1) << 20;
// A part's recorder keeps runs of at least this where they lie in the mapping of the
// mailbox rather than copying them: a mailbox of large messages is then written from
// the mapping, as on one thread, instead of through fresh memory the size of the parts
// scanned ahead.
constexpr size_t COPY_RECORDED_RUN = size_t(64) << 10;
// Side blocks for a scan in parts come in mappings of this size.
constexpr size_t SIDE_CHUNK = size_t(8) << 20;

// The pieces of the working copy handed to the writer in one go: runs of mailbox bytes
// where they lie (in the mapping of the mailbox) and bytes the scan made or copied (in
// side), in file order.
struct CopyBatch {
    iovec iov[COPY_BATCH_PIECES];
    size_t count = 0;
    char* side = nullptr;   // COPY_SIDE_BLOCK bytes
    size_t side_used = 0;
    size_t bytes = 0;       // the length of all pieces

    void clear() { count = side_used = bytes = 0; }
    // Adds a piece; one that goes on where the last one ends joins it.
    void append(const char* p, size_t n) {
        if (count > 0) {
            iovec& last = iov[count - 1];
            if (static_cast<const char*>(last.iov_base) + last.iov_len == p) {
                last.iov_len += n;
                bytes += n;
                return;
            }
        }
        iov[count++] = {const_cast<char*>(p), n};
        bytes += n;
    }
    // Keeps the first keep bytes of the pieces.
    void shorten(size_t keep);
};

// The pieces written at file position at; the bytes written, fewer after disk full, an
// I/O error, or a mapped mailbox cut short under its mapping (error: EFAULT).
size_t write_pieces(int fd, CopyBatch& b, int64_t at, int& error);

// The thread that writes the working copy's batches while the scan fills the next
// one, so that the copy into the page cache overlaps the scan. One batch at a time is
// handed over; collect waits for it and tells how much of it was written.
struct CopyWriter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    int fd = -1;
    CopyBatch* batch = nullptr;
    int64_t at = 0;
    size_t done = 0;
    int error = 0;
    bool busy = false;   // a batch handed over and not yet written
    bool stop = false;

    // false: no thread could be started (the caller writes for itself).
    bool start();
    void run();
    void submit(int file, CopyBatch* b, int64_t position);
    // Waits for the batch handed over last; false when it was not written whole
    // (failed_at: the file position of its first byte missing; why: the error).
    bool collect(int64_t& failed_at, int& why);
    ~CopyWriter();
};

// Runs work on a thread of its own that takes no signals (the terminal's handlers run
// on the main thread); false when no thread can be had.
bool start_thread_without_signals(std::thread& thread, std::function<void()> work);

// Sends the working copy's pages (written: the bytes this scan added) towards the disk
// without waiting for it: from a thread of its own after a large scan, here after a
// small one.
void write_out_in_background(int fd, int64_t written);

// Side blocks for the recorders of a scan in parts, cut from large mappings (large
// pages where the kernel has them) and taken and given back, so that fresh memory is
// touched only for the blocks in use at one time.
struct SideBlocks {
    char* take();   // null: no memory
    void give_back(std::vector<char*>& blocks);

    std::mutex lock;
    std::vector<char*> spare;
    std::vector<platform::Reservation> chunks;   // SIDE_CHUNK bytes each
};

// The pages of a mapping that lie wholly between from and to are let go (they stay in
// the page cache), rather than counted to the process until the mapping goes.
using platform::let_go_of_pages;

// The output of a part of the mailbox scanned before its place in the working copy is
// known. Its bytes are copied into side blocks (few large writes cost the kernel far
// less than many pieces of a few hundred bytes), and each full block is kept with its
// pieces until the part is written out at base; only runs of COPY_RECORDED_RUN or more
// stay where they lie in the mapping, whose pages are let go once written.
struct CopyRecorder {
    int fd = -1;
    int64_t base = -1;       // working-copy position of the first byte, once known
    std::vector<iovec> pieces;                   // kept, in order
    std::vector<iovec> mapped;   // those that lie in the mapping of the mailbox
    std::vector<char*> blocks;   // the side blocks the others lie in
    char* lent = nullptr;        // the side block the batch fills
    SideBlocks* pool = nullptr;  // where blocks come from and go back to (it outlives the recorder)
    int64_t written = 0;     // bytes written from base on
    int error = 0;           // a write failed (errno), or no memory was left (ENOMEM)

    // A side block for the batch; null when there is no memory for it.
    char* lend();
    // false: the batch could not be kept.
    bool take(CopyBatch& b);
    // Writes what was kept at base, and lets it go; false when it was not written whole.
    bool write_kept();
};

// What goes to the working copy, collected in batches and written raw at the file
// descriptor's level (the line ends are the transport's own, written out by the
// scan). Where the mailbox is mapped, runs of it that go out unchanged are written
// from the mapping itself, so the kernel's copy into the page cache is their only
// copy; what the scan adds or changes (status lines, line ends, lines read in pieces)
// and everything read through a buffer is copied into the batch's side block. A full
// batch goes to the writer thread while the next one fills; the last one, and every
// batch where no thread can be had, is written here. The stream is flushed before and
// positioned at the end after (finish), so that stdio and the file agree; pwritev
// leaves the descriptor's offset, which the stream keeps track of, as it was. After a
// failed write nothing more is written, so that the file holds exactly what lies
// before pos.
struct CopyOutput {
    platform::DosFile* file = nullptr;
    int fd = -1;
    int64_t pos = 0;       // file position of the batch's first byte; after a failure, of the first byte missing
    int64_t written = 0;   // the file holds everything before this for certain
    CopyBatch batches[2];
    CopyBatch* batch = &batches[0];   // the one being filled
    CopyBatch* spare = &batches[1];   // the one the writer thread writes
    bool failed = false;
    bool input_gone = false;   // the failure: a mapped mailbox cut short, not the working copy
    bool in_place = false;     // runs are written from where they lie (a mapping that stays)
    size_t in_place_from = COPY_SMALL_RUN;   // from this length on (shorter ones are copied)
    // Bytes of the mailbox that come next, left where they lie until something else is
    // put or the input moves on (spill): lines that go out unchanged become one piece
    // per run, not one per line.
    const char* span = nullptr;
    size_t span_size = 0;
    CopyWriter writer;
    bool threaded = false;   // writer started
    CopyRecorder* recorder = nullptr;   // batches go there instead (a part scanned on its own)

    // Without a known end nothing is written (a failure), so that nothing of the
    // working copy can be overwritten. side, other_side: COPY_SIDE_BLOCK bytes each.
    void start(platform::DosFile* f, char* side, char* other_side);
    // Output of a part of the mailbox, into a recorder; positions count from 0. false:
    // no memory for a side block.
    bool start_recording(CopyRecorder* r);
    void put_in_place(std::string_view s) {
        if (span_size && span + span_size == s.data()) {
            span_size += s.size();
            return;
        }
        spill();
        span = s.data();
        span_size = s.size();
    }
    void spill() {
        if (!span_size) return;
        std::string_view s(span, span_size);
        span_size = 0;
        if (!in_place || s.size() < in_place_from) {
            copy(s);
            return;
        }
        if (batch->count == COPY_BATCH_PIECES) flush(true);
        batch->append(s.data(), s.size());
        if (batch->bytes >= COPY_BATCH_BYTES) flush(true);
    }
    void put(std::string_view s) {
        spill();
        copy(s);
    }
    void copy(std::string_view s) {
        while (!s.empty()) {
            if (batch->side_used == COPY_SIDE_BLOCK || batch->count == COPY_BATCH_PIECES) flush(true);
            size_t n = std::min(s.size(), COPY_SIDE_BLOCK - batch->side_used);
            char* to = batch->side + batch->side_used;
            if (n <= 256) copy_short(to, s.data(), n);   // status lines, short runs
            else std::memcpy(to, s.data(), n);
            batch->side_used += n;
            batch->append(to, n);
            s.remove_prefix(n);
        }
    }
    // Waits for the batch the writer thread has; a failure there ends the writing.
    void collect();
    void fail(int64_t missing, int why);
    // more: the scan goes on, so a thread is worth starting.
    void flush(bool more);
    // Everything put so far is written (or has failed): nothing refers to the input.
    // more: the scan goes on after this (a writer thread is then worth starting).
    void drain(bool more) {
        spill();
        flush(more);
        collect();
    }
    void finish();
    // File position of the next byte put.
    int64_t end() const { return pos + int64_t(batch->bytes + span_size); }
    // Takes back what was put from file position at on; false when the file could not
    // be cut there.
    bool cut(int64_t at);
};

// The batch goes out from the scan's loop: kept where the compiler sees it.
inline void CopyOutput::collect() {
    if (!threaded) return;
    int64_t missing = 0;
    int why = 0;
    if (writer.collect(missing, why)) {
        written = pos;
        return;
    }
    fail(missing, why);
}

inline void CopyOutput::fail(int64_t missing, int why) {
    failed = true;
    input_gone = why == EFAULT;
    pos = written = missing;
    batch->clear();
}

inline void CopyOutput::flush(bool more) {
    collect();
    if (recorder) {
        if (!failed && batch->bytes && !recorder->take(*batch)) failed = true;
        if (!failed) pos = written = pos + int64_t(batch->bytes);
        batch->clear();
        return;
    }
    if (failed || fd < 0) {
        if (batch->bytes) failed = true;
        batch->clear();
        return;
    }
    if (!batch->bytes) {
        batch->clear();
        return;
    }
    if (threaded || (more && (threaded = writer.start()))) {
        writer.submit(fd, batch, pos);
        pos += int64_t(batch->bytes);
        std::swap(batch, spare);
        batch->clear();
    } else {
        int why = 0;
        size_t done = write_pieces(fd, *batch, pos, why);
        if (done < batch->bytes) {
            fail(pos + int64_t(done), why);
            return;
        }
        pos += int64_t(done);
        written = pos;
        batch->clear();
    }
}
