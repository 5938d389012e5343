// The scan's output into the working copy: batches written with pwritev, by a writer
// thread while the scan fills the next batch, or here where no thread can be had; and
// the working copy's pages sent towards the disk once the scan is done.
#include "ruvex/mailbox/bmutil/copy_output.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <signal.h>

#include "platform/dos.h"
#include "platform/files.h"
#include "ruvex/mailbox/bmutil/rewrite.h"

namespace {

// A scan that wrote at least this much has its pages handed to the disk from a thread.
constexpr int64_t BACKGROUND_WRITE_OUT = int64_t(8) << 20;

// Runs work on a thread of its own that takes no signals (the terminal's handlers run
// on the main thread); false when no thread can be had.
template <typename Work>
bool start_thread(std::thread& thread, Work work) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread.joinable();
}

}  // namespace

bool start_thread_without_signals(std::thread& thread, std::function<void()> work) {
    return start_thread(thread, std::move(work));
}

namespace {

struct Background {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};

// Never destroyed: a thread still at work when the program ends must find it whole.
Background& background() {
    static Background* b = new Background;
    return *b;
}

}  // namespace

void run_in_background(std::function<void()> work) {
    Background& b = background();
    {
        std::lock_guard<std::mutex> held(b.lock);
        ++b.running;
    }
    auto counted = [work = std::move(work), &b] {
        work();
        std::lock_guard<std::mutex> held(b.lock);
        --b.running;
        b.done.notify_all();
    };
    std::thread t;
    if (!start_thread(t, counted)) {
        counted();
        return;
    }
    t.detach();
}

void close_in_background(platform::DosFile&& f) {
    if (!f) return;
    auto held = std::make_shared<platform::DosFile>(std::move(f));
    run_in_background([held] { platform::dos_close(*held); });
}

void wait_for_background_work() {
    Background& b = background();
    std::unique_lock<std::mutex> held(b.lock);
    b.done.wait(held, [&b] { return b.running == 0; });
}

void CopyBatch::shorten(size_t keep) {
    size_t at = 0, i = 0;
    while (i < count && at + iov[i].iov_len <= keep) at += iov[i++].iov_len;
    if (i < count && at < keep) iov[i++].iov_len = keep - at;
    count = i;
    bytes = keep;
}

size_t write_pieces(int fd, CopyBatch& b, int64_t at, int& error) {
    size_t done = 0, i = 0;
    iovec* iov = b.iov;
    while (i < b.count) {
        // At most COPY_WRITE_CALL bytes a call, the last piece cut short for it.
        size_t n = 0, bytes = 0;
        while (i + n < b.count && n < COPY_IOV_LIMIT && bytes < COPY_WRITE_CALL) bytes += iov[i + n++].iov_len;
        const size_t whole = iov[i + n - 1].iov_len;
        if (bytes > COPY_WRITE_CALL) iov[i + n - 1].iov_len -= bytes - COPY_WRITE_CALL;
        const int64_t w = platform::write_pieces_at(fd, iov + i, int(n), at + int64_t(done));
        iov[i + n - 1].iov_len = whole;
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = w < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(w);
        size_t left = size_t(w);
        while (i < b.count && left >= iov[i].iov_len) left -= iov[i++].iov_len;
        if (left) {
            iov[i].iov_base = static_cast<char*>(iov[i].iov_base) + left;
            iov[i].iov_len -= left;
        }
    }
    return done;
}

bool CopyWriter::start() {
    if (thread.joinable()) return true;
    return start_thread(thread, [this] { run(); });
}

void CopyWriter::run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [this] { return busy || stop; });
        if (!busy) return;
        held.unlock();
        int e = 0;
        size_t n = write_pieces(fd, *batch, at, e);
        held.lock();
        done = n;
        error = e;
        busy = false;
        changed.notify_all();
    }
}

void CopyWriter::submit(int file, CopyBatch* b, int64_t position) {
    std::lock_guard<std::mutex> held(lock);
    fd = file;
    batch = b;
    at = position;
    busy = true;
    changed.notify_all();
}

bool CopyWriter::collect(int64_t& failed_at, int& why) {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return !busy; });
    if (!batch) return true;
    const size_t size = batch->bytes;
    batch->clear();
    batch = nullptr;
    if (done == size) return true;
    failed_at = at + int64_t(done);
    why = error;
    return false;
}

CopyWriter::~CopyWriter() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(lock);
        stop = true;
        changed.notify_all();
    }
    thread.join();
}

// Handing a few hundred megabytes to the disk takes the kernel tens of milliseconds,
// which the scan need not wait for. The thread then syncs the copy too: the file
// system's own commit of it may be seconds away, and a write-back, which needs the
// copy synced, would wait for all of it then. The thread has a descriptor of its own,
// so the copy may be closed meanwhile. A small scan's pages are sent here, quicker
// than starting a thread.
void write_out_in_background(int fd, int64_t written) {
    if (fd < 0) return;
    if (written < BACKGROUND_WRITE_OUT) return start_write_out(fd);
    const int own = platform::duplicate_fd(fd);
    if (own < 0) return start_write_out(fd);
    run_in_background([own] {
        start_write_out(own);
        (void)platform::sync_data(own);   // advice as well: the write-back syncs it again
        platform::close_fd(own);
    });
}

void CopyOutput::start(platform::DosFile* f, char* side, char* other_side) {
    file = f;
    in_place_from = COPY_SMALL_RUN;
    batches[0].side = side;
    batches[1].side = other_side;
    batch->clear();
    fd = -1;
    if (!platform::dos_seek_end(*f)) return;
    int64_t end = platform::dos_tell(*f);
    if (end < 0) return;
    pos = written = end;
    fd = platform::dos_fd(*f);
}

char* SideBlocks::take() {
    std::lock_guard<std::mutex> held(lock);
    if (spare.empty()) {
        platform::Reservation c(SIDE_CHUNK, platform::Reservation::Start::usable, true);
        if (!c) return nullptr;
        for (size_t at = SIDE_CHUNK; at > 0; at -= COPY_SIDE_BLOCK) spare.push_back(c.data() + at - COPY_SIDE_BLOCK);
        chunks.push_back(std::move(c));
    }
    char* b = spare.back();
    spare.pop_back();
    return b;
}

void SideBlocks::give_back(std::vector<char*>& blocks) {
    std::lock_guard<std::mutex> held(lock);
    for (char* b : blocks)
        if (b) spare.push_back(b);
    blocks.clear();
}

char* CopyRecorder::lend() {
    lent = pool->take();
    return lent;
}

bool CopyRecorder::take(CopyBatch& b) {
    if (error) return false;
    for (size_t i = 0; i < b.count; ++i) {
        const char* p = static_cast<const char*>(b.iov[i].iov_base);
        if (p < b.side || p >= b.side + COPY_SIDE_BLOCK) mapped.push_back(b.iov[i]);
    }
    if (b.side_used) {
        // The block goes with the pieces that lie in it; the batch gets a new one.
        blocks.push_back(lent);
        b.side = lend();
        if (!b.side) {
            error = ENOMEM;
            return false;
        }
    }
    pieces.insert(pieces.end(), b.iov, b.iov + b.count);
    return true;
}

bool CopyRecorder::write_kept() {
    if (error) return false;
    CopyBatch b;
    size_t i = 0;
    while (i < pieces.size()) {
        b.clear();
        while (i < pieces.size() && b.count < COPY_BATCH_PIECES) {
            b.iov[b.count++] = pieces[i];
            b.bytes += pieces[i++].iov_len;
        }
        int why = 0;
        size_t done = write_pieces(fd, b, base + written, why);
        written += int64_t(done);
        if (done < b.bytes) {
            error = why ? why : EIO;
            return false;
        }
    }
    std::vector<iovec>().swap(pieces);
    for (const iovec& m : mapped) {
        const char* from = static_cast<const char*>(m.iov_base);
        let_go_of_pages(from, from + m.iov_len);
    }
    std::vector<iovec>().swap(mapped);
    blocks.push_back(lent);
    lent = nullptr;
    pool->give_back(blocks);
    return true;
}

bool CopyOutput::start_recording(CopyRecorder* r) {
    file = nullptr;
    recorder = r;
    batches[0].side = r->lend();
    batches[1].side = nullptr;   // no writer thread: the one batch is all there is
    batch = &batches[0];
    batch->clear();
    fd = -1;
    pos = written = 0;
    // A part is scanned from the mapping of the whole mailbox, which outlives the
    // recorder: long runs stay where they lie.
    in_place = true;
    in_place_from = COPY_RECORDED_RUN;
    return batches[0].side != nullptr;
}

void CopyOutput::finish() {
    spill();
    flush(false);
    collect();
    if (fd >= 0) platform::dos_seek(*file, pos);
}

bool CopyOutput::cut(int64_t at) {
    spill();
    collect();
    if (at >= pos) {
        if (at < end()) batch->shorten(size_t(at - pos));
        return true;
    }
    batch->clear();
    pos = written = at;
    return fd >= 0 && platform::set_file_length(fd, at);
}
