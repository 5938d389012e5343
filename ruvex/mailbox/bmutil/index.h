// The state the scans keep between runs and the write-back reads: the working copy,
// how far the mailbox has been read, and where the scan left off in its text.
#pragma once
#include <cstdint>

#include "platform/dosfile.h"

// Where the last scan left off in the mailbox's text: the next incremental scan goes
// on from there, so that a message read in two pieces (it was being delivered) comes
// out as a full scan of the whole would have it.
struct ScanPlace {
    bool in_header = true;
    int status_seen = 0;
    int current = 0;   // the entry that header lines fill
};

struct ScanState {
    platform::DosFile* working_copy = nullptr;
    int64_t scanned_length = 0;    // mailbox position the next incremental scan starts at
    int64_t copy_length = 0;       // running length of the working copy
    bool after_separator = false;
    int64_t unscanned = -1;        // mailbox position of what an index-full stop left out
    // Bytes of the mailbox from unscanned on that the working copy holds as they stand,
    // after the indexed messages (from the end mark's position on).
    int64_t rest_copied = 0;
    int64_t first_message = -1;    // mailbox position of the first message's separator
    ScanPlace place;
    // An MMDF box's closing marker at its end opens an entry that holds nothing else;
    // it is left out of the count (its record stays, right after the last, as the end
    // of the last message). A later scan takes it back in before it reads on.
    bool closing_marker_left_out = false;
    // The mailbox was rewritten under this index (a killed ruvex's rewrite finished):
    // nothing is written back from it until a full scan reads the mailbox again.
    bool index_stale = false;
};

ScanState& scan_state();

// The settings of the scan that tests and benchmarks change: the window of the mapped
// mailbox (0: the built-in size, negative: reading instead of mapping) and the parts
// the scan is split into (0: chosen by the mailbox's size, negative: none), and the
// parts the last scan used.
struct ScanTuning {
    int64_t window = 0;
    int parts = 0;
    int parts_used = 0;
};

struct EntryTexts;
// While one lives, the record text functions of this thread work on store instead of
// the index's own (a part of the mailbox scanned on a thread of its own).
struct TextStoreInUse {
    explicit TextStoreInUse(EntryTexts& store);
    ~TextStoreInUse();
    TextStoreInUse(const TextStoreInUse&) = delete;
    TextStoreInUse& operator=(const TextStoreInUse&) = delete;
    EntryTexts* before;
};
