// The full scan of a large mailbox shared out among threads: the mailbox cut into
// parts where the scan's state is known, each part scanned into a room of its own, and
// the parts' records, texts and output put in place in part order.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/mailbox/bmutil/scan_reader.h"
#include "ruvex/core/settings.h"

namespace scan_reader {
namespace {

// A full scan of a large mailbox is shared out among threads. The mailbox is mapped
// whole and cut into parts, each but the first beginning with a separator line right
// after an empty line, where the scan's state is the same whatever came before (in a
// body, no run of separators going on, no header texts held). Threads scan the parts,
// in order, into records, texts and output of their own; as soon as every part up to
// one is scanned, that one learns where its records, texts and output go. The threads
// move records and texts into the index; this thread writes the output into the
// working copy, part after part, while later parts are still being scanned. Anything
// out of the ordinary (a failed write, the mailbox cut short, the index full, no
// memory) undoes the whole, and the scan on one thread does it all again by its own
// rules.
constexpr int64_t PARTS_MIN_MAILBOX = int64_t(16) << 20;
// Below this, a mailbox of messages of DENSE_MESSAGE bytes or more on average (as its
// first SAMPLE bytes tell) is left to one thread: its scan is mostly the copy, which
// one writer makes either way, and the threads' start costs more than they save.
constexpr int64_t PARTS_MIN_SPARSE_MAILBOX = int64_t(32) << 20;
constexpr int64_t DENSE_MESSAGE = 1024;
constexpr size_t SAMPLE = size_t(64) << 10;
// A mailbox of messages of this size or more on average, as SAMPLE_PLACES samples spread
// over it tell, is left to one thread whatever its size: its scan is the copy, which
// one writer makes either way, and a thread scanning a large message holds its pages
// (200 MB of 10 MB messages: 0.85x cp and 20 MB on one thread, 1.6x and 64 MB in parts).
constexpr int64_t LARGE_MESSAGE = int64_t(64) << 10;
constexpr int SAMPLE_PLACES = 8;
constexpr int64_t PART_SIZE = int64_t(4) << 20;
constexpr unsigned THREADS_MAX = 8;
constexpr size_t PARTS_MAX = 4096;
// Parts scanned ahead of the one being written, at most: the output they hold is
// bounded by that.
constexpr size_t PARTS_AHEAD = 8;
// Records a part is given room for, per byte of it: messages far smaller than this
// (below 48 bytes on average) leave the mailbox to the scan on one thread.
constexpr int64_t PART_BYTES_PER_RECORD = 48;

struct Part {
    int64_t begin = 0, end = 0;   // mailbox positions
    std::unique_ptr<MessageIndex> room;   // its own records and texts, until moved
    ScanState st;
    CopyRecorder out;
    // Its scan, once done.
    bool scanned = false, ok = false;
    int count = 0;
    size_t text_bytes = 0;
    bool in_header = false, subject_folds = false;
    int status_seen = 0, current = 0;
    // Where it goes, once every part up to it is scanned.
    bool placed = false;
    int record_base = 0;
    int64_t copy_base = 0;
    char* text_to = nullptr;
    bool moving = false, moved = false;   // its records and texts into the index
};

// What a scan in parts leaves to let go of (mappings and memory worth tens of
// milliseconds to hand back), done on a thread of its own.
struct PartsLeftovers {
    std::unique_ptr<platform::FileWindow> window;
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<std::unique_ptr<MessageIndex>> rooms;
    SideBlocks blocks;
};

struct PartScan {
    PartScan(const Settings& s, platform::DosFile& file, MessageIndex& idx, PartsLeftovers& leftovers)
        : settings(s), in(file), index(idx), held(leftovers), parts(leftovers.parts) {}
    const Settings& settings;   // what each part's scan is configured from
    platform::DosFile& in;
    MessageIndex& index;
    PartsLeftovers& held;
    std::vector<std::unique_ptr<Part>>& parts;
    int room_records = 0;          // records a room holds
    std::atomic<size_t> next{0};   // the next part to scan
    size_t writing = 0;            // the part being written
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable changed;
};

void let_go_in_background(std::unique_ptr<PartsLeftovers> left) {
    PartsLeftovers* raw = left.release();
    run_in_background([raw] { delete raw; });
}

// Whether a part can begin with a line: a separator right after an empty line. text:
// the line without its line feed; before2, before3: the second and third bytes before
// it (the one right before is the line feed that ends the line before).
bool part_begins_with(const Scan& s, std::string_view text, char before2, char before3) {
    if (before2 != '\n' && !(before2 == '\r' && before3 == '\n')) return false;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return body_separator(s, text);
}

// The first line start from on (before stop) where a part can begin; -1 when none.
// The mailbox is read here, not looked at through the mapping: a touch of a mapping
// maps the page cache around it in large pieces, which a few hundred such looks
// would have counted to the process by the hundred megabytes.
int64_t part_start(const Scan& s, int fd, int64_t from, int64_t stop) {
    constexpr size_t LOOK = size_t(16) << 10;
    char buf[LOOK];
    int64_t at = from;   // no part begins before this
    while (at < stop) {
        // Three bytes before at: the end of the line before and an empty line.
        const int64_t base = std::max<int64_t>(0, at - 3);
        const int64_t got = platform::pread_full(fd, buf, size_t(std::min<int64_t>(LOOK, stop - base)), base);
        if (got <= at - base) return -1;
        const int64_t lim = base + got;
        const auto byte = [&](int64_t pos) { return pos >= base ? buf[pos - base] : '\0'; };
        int64_t p = at;
        while (p < lim) {
            const char* from_p = buf + (p - base);
            const char* nl = static_cast<const char*>(std::memchr(from_p, '\n', size_t(lim - p)));
            if (byte(p - 1) != '\n') {
                if (!nl) {
                    p = lim;
                    break;
                }
                p += nl - from_p + 1;
                continue;
            }
            if (!nl) break;   // the line goes on past what was read: read again from it
            const std::string_view text(from_p, size_t(nl - from_p));
            if (p >= 2 && part_begins_with(s, text, byte(p - 2), byte(p - 3))) return p;
            p += nl - from_p + 1;
        }
        // A line longer than what is read at once is no place to begin: passed over.
        at = p > at ? p : lim;
    }
    return -1;
}

// The average length of a message as SAMPLE bytes read at each of places spread over
// the mailbox tell, counted by the rule parts begin by (a separator line after an empty
// line); a sample with no message start counts as one message.
int64_t average_message(const Scan& s, int fd, int64_t size, int places) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[SAMPLE]);
    if (!buf) return 0;
    const char* b = buf.get();
    int64_t bytes = 0, messages = 0;
    for (int k = 0; k < places; ++k) {
        const int64_t got = platform::pread_full(fd, buf.get(), SAMPLE, size / places * k);
        if (got <= 0) continue;
        bytes += got;
        int64_t found = k == 0 ? 1 : 0;   // the mailbox's first message
        const char* first = k == 0 ? b : static_cast<const char*>(std::memchr(b, '\n', size_t(got)));
        for (int64_t p = first ? first - b + (k == 0 ? 0 : 1) : got; p < got;) {
            const char* nl = static_cast<const char*>(std::memchr(b + p, '\n', size_t(got - p)));
            if (!nl) break;
            const std::string_view text(b + p, size_t(nl - (b + p)));
            if (p >= 2 && part_begins_with(s, text, b[p - 2], p >= 3 ? b[p - 3] : '\0')) ++found;
            p = nl - b + 1;
        }
        messages += std::max<int64_t>(found, 1);
    }
    return messages ? bytes / messages : 0;
}

// Gives each scanned part whose parts before it are placed its place (the lock held).
void place_parts(PartScan& ps) {
    for (size_t k = 0; k < ps.parts.size(); ++k) {
        Part& p = *ps.parts[k];
        if (!p.scanned) return;
        if (p.placed) continue;
        if (!p.ok) {
            ps.abandoned = true;
            return;
        }
        if (k > 0) {
            const Part& b = *ps.parts[k - 1];
            p.record_base = b.record_base + b.count;
            p.copy_base = b.copy_base + b.st.copy_length;
        }
        p.out.base = p.copy_base;
        // The index full within the part: the scan on one thread stops where it must.
        const bool fits = int64_t(p.record_base) + p.count <= int64_t(ps.index.capacity) - 1;
        p.text_to = fits ? ps.index.texts.grow(p.text_bytes) : nullptr;
        if (!p.text_to) {
            ps.abandoned = true;
            return;
        }
        p.placed = true;
    }
}

// The part's records and texts into the index, at their place.
void move_records(PartScan& ps, Part& p) {
    const MessageIndex& from = *p.room;
    const int64_t at = p.copy_base;
    const uint32_t texts_at = uint32_t(p.text_to - ps.index.texts.base());
    for (int i = 0; i < p.count; ++i) {
        MessageEntry e = from.entries[size_t(i)];
        e.number = p.record_base + i + 1;
        e.offset += at;
        e.text_offset += at;
        if (e.status_offset >= 0) e.status_offset += at;
        if (e.header_flags & HAVE_CONTENT_TYPE) e.content_type_offset += at;
        if (e.header_flags & HAVE_ENCODING) e.encoding_offset += at;
        e.texts += texts_at;
        new (ps.index.entries.base() + p.record_base + i) MessageEntry(e);
    }
    if (p.text_bytes) std::memcpy(p.text_to, from.texts.base(), p.text_bytes);
}

// A room for a part: one given back, cleared, or a new one; null when none can be had.
std::unique_ptr<MessageIndex> take_room(PartScan& ps) {
    std::unique_ptr<MessageIndex> room;
    {
        std::lock_guard<std::mutex> held(ps.lock);
        if (!ps.held.rooms.empty()) {
            room = std::move(ps.held.rooms.back());
            ps.held.rooms.pop_back();
        }
    }
    if (room) {
        for (size_t i = 0; i < room->entries.built; ++i) room->entries.base()[i] = MessageEntry{};
        room->texts.used = room->texts.sealed = 0;
        room->count = 0;
        return room;
    }
    room = std::make_unique<MessageIndex>();
    // A room holds a few thousand records: large pages would take far more memory
    // than they hold, and the time to clear it.
    room->entries = IndexRecords(size_t(ps.room_records), false);
    room->texts = EntryTexts(size_t(ps.room_records), false);
    room->capacity = ps.room_records;
    if (!room->entries.size() || !room->texts.reserved()) return nullptr;
    return room;
}

// Moves the records of placed parts that no thread has taken yet, and gives their
// rooms back.
void move_placed_records(PartScan& ps) {
    for (;;) {
        Part* taken = nullptr;
        {
            std::lock_guard<std::mutex> held(ps.lock);
            for (auto& p : ps.parts)
                if (p->placed && !p->moving) {
                    taken = p.get();
                    taken->moving = true;
                    break;
                }
        }
        if (!taken) return;
        move_records(ps, *taken);
        std::lock_guard<std::mutex> held(ps.lock);
        taken->moved = true;
        ps.held.rooms.push_back(std::move(taken->room));
    }
}

// Scans the part into its room (ok false when it has none).
void scan_part(PartScan& ps, Part& p, bool first) {
    ReadResult r{p.begin, true};
    bool written = false;
    if (p.room) {
        Scan s(*p.room, p.st);
        configure_scan(s, ps.settings);
        s.quiet = true;
        s.in_header = first;   // the first part starts where the mailbox does
        if (s.out.start_recording(&p.out)) {
            MailboxInput input{ps.in, nullptr, p.begin, 0, {}};
            input.part = true;
            input.watched = ps.held.window.get();
            input.given = std::string_view(ps.held.window->data + p.begin, size_t(p.end - p.begin));
            r = read_mailbox(s, input, p.begin);
            flush_texts(s);
            s.out.drain(false);
            written = !s.out.failed;
            // Its output holds a copy of what the scan needs, or writes from the
            // mapping again later: the pages are let go at once.
            let_go_of_pages(ps.held.window->data + p.begin, ps.held.window->data + p.end);
        }
        MessageIndex& idx = *p.room;
        if (idx.count > 0) {
            MessageEntry& e = idx.entries[size_t(idx.count - 1)];
            e.size = p.st.copy_length - e.offset;
        }
        p.count = idx.count;
        p.text_bytes = idx.texts.used;
        p.in_header = s.in_header;
        p.status_seen = s.status_seen;
        p.current = s.current;
        p.subject_folds = s.subject_folds;
    }
    std::lock_guard<std::mutex> held(ps.lock);
    p.ok = p.room && written && !r.stopped && !r.cut && r.stop == p.end;
    p.scanned = true;
    place_parts(ps);
    ps.changed.notify_all();
}

// A thread's share: the next part not yet taken, until none is left, and the records
// of placed parts.
void scan_parts_in_turn(PartScan& ps) {
    for (size_t k; !ps.abandoned && (k = ps.next.fetch_add(1)) < ps.parts.size();) {
        {
            std::unique_lock<std::mutex> held(ps.lock);
            ps.changed.wait(held, [&] { return k < ps.writing + PARTS_AHEAD || ps.abandoned; });
            if (ps.abandoned) break;
        }
        Part& p = *ps.parts[k];
        p.room = take_room(ps);
        p.out.pool = &ps.held.blocks;
        scan_part(ps, p, k == 0);
        move_placed_records(ps);
    }
    move_placed_records(ps);
}

// The threads for a mailbox of size bytes, and the size of its parts (no threads: no
// scan in parts).
unsigned threads_wanted(const Scan& s, const ScanTuning& tuning, int fd, int64_t size, int64_t& part_size) {
    part_size = PART_SIZE;
    if (tuning.parts > 0) {
        part_size = std::max<int64_t>(1, size / tuning.parts);
        return unsigned(std::min(tuning.parts, 4));
    }
    if (tuning.parts < 0 || size < PARTS_MIN_MAILBOX) return 0;
    if (size < PARTS_MIN_SPARSE_MAILBOX && average_message(s, fd, size, 1) >= DENSE_MESSAGE) return 0;
    // Messages of LARGE_MESSAGE or more: the scan is the copy, and each thread would
    // hold a message's worth of the mailbox while it scans.
    if (average_message(s, fd, size, SAMPLE_PLACES) >= LARGE_MESSAGE) return 0;
    part_size = std::max(PART_SIZE, size / int64_t(PARTS_MAX));
    const unsigned hw = std::thread::hardware_concurrency();
    return hw < 2 ? 0 : std::min(hw - 1, THREADS_MAX - 1);
}

// Where the parts begin: the first rounds of parts smaller, so that writing the
// working copy can start early.
std::vector<int64_t> part_starts(const Scan& s, const ScanTuning& tuning, int fd, int64_t stop, int64_t part_size,
                                 unsigned threads) {
    std::vector<int64_t> starts{0};
    int64_t target = 0;
    for (size_t k = 1;; ++k) {
        const bool ramp = tuning.parts <= 0 && k <= 2 * size_t(threads);
        const int64_t step = ramp ? part_size / (k <= threads ? 16 : 4) : part_size;
        target += step;
        if (target >= stop) break;
        const int64_t from = std::max(target, starts.back() + 1);
        const int64_t b = part_start(s, fd, from, std::min(stop, from + step));
        if (b > 0) {
            starts.push_back(b);
            target = b;
        }
    }
    return starts;
}

}  // namespace

bool scan_in_parts(const Settings& set, Scan& s, ScanTuning& tuning, platform::DosFile& in, int64_t& end) {
    ScanState& S = s.st;
    MessageIndex& idx = s.index;
    tuning.parts_used = 0;
    const int in_fd = platform::dos_fd(in);
    platform::FileStatus st;
    if (s.mmdf || s.empty_separates || s.separator.empty() || tuning.window < 0 || !S.working_copy ||
        !platform::file_status(in_fd, st) || !st.regular || st.size <= 0)
        return false;
    const int64_t size = st.size;
    int64_t part_size = 0;
    const unsigned threads = threads_wanted(s, tuning, in_fd, size, part_size);
    if (threads == 0) return false;
    auto left = std::make_unique<PartsLeftovers>();
    left->window = std::make_unique<platform::FileWindow>();
    const platform::FileWindow& window = *left->window;
    if (!platform::map_window(*left->window, in_fd, 0, size_t(size))) return false;
    const void* last = ::memrchr(window.data, '\n', size_t(size));
    if (!last) return false;
    const int64_t stop = static_cast<const char*>(last) - window.data + 1;
    const std::vector<int64_t> starts = part_starts(s, tuning, in_fd, stop, part_size, threads);
    if (starts.size() < 2) return false;

    PartScan ps(set, in, idx, *left);
    const int out_fd = platform::dos_fd(*S.working_copy);
    int64_t longest = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        auto p = std::make_unique<Part>();
        p->begin = starts[k];
        p->end = k + 1 < starts.size() ? starts[k + 1] : stop;
        p->out.fd = out_fd;
        longest = std::max(longest, p->end - p->begin);
        ps.parts.push_back(std::move(p));
    }
    ps.room_records = int(std::min<int64_t>(idx.capacity, longest / PART_BYTES_PER_RECORD + 64));
    std::vector<std::thread> pool(std::min<size_t>(threads, ps.parts.size()));
    size_t started = 0;
    for (std::thread& t : pool)
        started += start_thread_without_signals(t, [&ps] {
            // A mailbox cut short under the mapping gives a fault this thread must take.
            sigset_t faults;
            sigemptyset(&faults);
            sigaddset(&faults, SIGBUS);
            sigaddset(&faults, SIGSEGV);
            pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
            scan_parts_in_turn(ps);
        });
    if (started == 0) scan_parts_in_turn(ps);
    // The output, part after part, as each is placed.
    for (auto& p : ps.parts) {
        {
            std::unique_lock<std::mutex> held(ps.lock);
            ps.changed.wait(held, [&] { return p->placed || ps.abandoned; });
            if (ps.abandoned) break;
        }
        const bool written = p->out.write_kept();
        std::lock_guard<std::mutex> held(ps.lock);
        ++ps.writing;
        if (!written) ps.abandoned = true;
        ps.changed.notify_all();
        if (!written) break;
    }
    for (std::thread& t : pool)
        if (t.joinable()) t.join();
    move_placed_records(ps);

    bool whole = !ps.abandoned && !window.cut() && platform::file_size(in_fd) >= stop;
    for (auto& p : ps.parts) whole = whole && p->moved;
    const Part& tail = *ps.parts.back();
    if (whole) {
        const int count = tail.record_base + tail.count;
        idx.entries.built = std::max(idx.entries.built, size_t(count));
        idx.count = count;
        S.copy_length = tail.copy_base + tail.st.copy_length;
        S.after_separator = tail.st.after_separator;
        for (auto& p : ps.parts)
            if (S.first_message < 0) S.first_message = p->st.first_message;
        S.place = ScanPlace{tail.in_header, tail.status_seen, tail.record_base + tail.current, tail.subject_folds};
        s.previous_start = count > 0 ? idx.entries[size_t(count - 1)].offset : 0;
        end = stop;
        tuning.parts_used = int(ps.parts.size());
    } else {
        if (!platform::set_file_length(out_fd, 0)) S.working_copy->write_error = true;
        clear_entry_text_store(idx.texts);
        idx.count = 0;
    }
    let_go_in_background(std::move(left));
    return whole;
}

}   // namespace scan_reader
