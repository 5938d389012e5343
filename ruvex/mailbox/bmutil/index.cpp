// The message index and the working copy: the records allocated once at start-up, the
// open working copy and the scan state that the scans, display and write-back share.
#include "ruvex/mailbox/bmutil/index.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <vector>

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
    std::vector<MessageEntry> fresh;
    try {
        fresh.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    idx.entries = std::move(fresh);
    idx.capacity = int(capacity);
    idx.count = idx.current = idx.tagged_count = 0;
    return true;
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
