// The message index and the working copy: the records reserved once at start-up and
// built as messages arrive, the open working copy and the scan state that the scans,
// display and write-back share.
#include "ruvex/mailbox/bmutil/index.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

bool mailbox_changed = false;
bool reply_quote = false;

ScanState& scan_state() {
    static ScanState state;
    return state;
}

MessageIndex& message_index() {
    static MessageIndex index;
    return index;
}

bool allocate_index(int maxlet) {
    MessageIndex& idx = message_index();
    int64_t capacity = int64_t(std::max(maxlet, 1)) + 1;
    if (capacity > INT_MAX) capacity = INT_MAX;
    IndexRecords fresh(static_cast<size_t>(capacity));
    if (fresh.size() == 0) return false;
    idx.entries = std::move(fresh);
    idx.capacity = int(capacity);
    idx.count = idx.current = idx.tagged_count = 0;
    return true;
}

IndexRecords::IndexRecords(size_t records) {
    if (records == 0 || records > SIZE_MAX / sizeof(MessageEntry)) return;
    // Accounted as the allocation was (so that an absurd capacity is refused), but a
    // page is only given when a record on it is built.
    void* p = ::mmap(nullptr, records * sizeof(MessageEntry), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    // Large pages where the kernel has them: a big mailbox's records then cost a page
    // fault per 2 MB instead of one per 4 KB. Only a hint; nothing depends on it.
    ::madvise(p, records * sizeof(MessageEntry), MADV_HUGEPAGE);
    base = static_cast<MessageEntry*>(p);
    capacity = records;
}

IndexRecords::~IndexRecords() {
    if (!base) return;
    std::destroy_n(base, built);
    ::munmap(base, capacity * sizeof(MessageEntry));
}

IndexRecords::IndexRecords(IndexRecords&& other) noexcept
    : base(std::exchange(other.base, nullptr)), capacity(std::exchange(other.capacity, 0)),
      built(std::exchange(other.built, 0)) {}

IndexRecords& IndexRecords::operator=(IndexRecords&& other) noexcept {
    if (this != &other) {
        IndexRecords old(std::move(*this));
        base = std::exchange(other.base, nullptr);
        capacity = std::exchange(other.capacity, 0);
        built = std::exchange(other.built, 0);
    }
    return *this;
}

MessageEntry& IndexRecords::build_to(size_t i) const {
    if (i >= capacity) std::abort();   // past the reserved records: a fault in the caller
    for (; built <= i; ++built) new (base + built) MessageEntry();
    return base[i];
}

platform::DosFile*& working_copy() { return scan_state().working_copy; }

void close_working_copy() {
    // A closed working copy is never read again: its disk space goes back at once, so
    // a long session of write-backs does not pile up copies of the mailbox.
    ScanState& s = scan_state();
    if (s.working_copy) discard_temp_file(s.working_copy);
    s.working_copy = nullptr;
}

int64_t& scanned_length() { return scan_state().scanned_length; }
bool& after_separator() { return scan_state().after_separator; }
int64_t unscanned_offset() { return scan_state().unscanned; }
int64_t first_message_offset() { return scan_state().first_message; }
