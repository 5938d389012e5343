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
    // The header line before was the Subject (or a fold of it): a folded line read
    // next still joins that subject.
    bool subject_folds = false;
};

struct WorkFiles;

struct ScanState {
    platform::DosFile* working_copy = nullptr;
    // The registry the working copy is listed in (the Context's): it is deleted at exit
    // unless kept.
    WorkFiles* work_files = nullptr;
    // Mailbox position up to which the scans have read it; the next incremental scan
    // starts here and the new-mail check compares the file's length against it.
    int64_t scanned_length = 0;
    int64_t copy_length = 0;       // running length of the working copy
    // True from a separator line that started a message until the next captured header
    // line or the end of the header; kept across scans.
    bool after_separator = false;
    // Where in the mailbox the messages begin that an index-full stop left out of the
    // index (a write-back keeps the mailbox from here to its end after the indexed
    // messages); -1 when the whole mailbox is indexed.
    int64_t unscanned = -1;
    // Bytes of the mailbox from unscanned on that the working copy holds as they stand,
    // after the indexed messages (from the end mark's position on).
    int64_t rest_copied = 0;
    // Mailbox position of the separator line that started the first message of the
    // working copy; -1 while there is none. What lies before it belongs to no message
    // and is kept by the write-back as it stands.
    int64_t first_message = -1;
    ScanPlace place;
    // An MMDF box's closing marker at its end opens an entry that holds nothing else;
    // it is left out of the count (its record stays, right after the last, as the end
    // of the last message). A later scan takes it back in before it reads on.
    bool closing_marker_left_out = false;
    // The mailbox was rewritten under this index (a killed ruvex's rewrite finished):
    // nothing is written back from it until a full scan reads the mailbox again.
    bool index_stale = false;
};

// The settings of the scan that tests and benchmarks change, and what the last one did.
struct ScanTuning {
    // Bytes of the mailbox a scan maps at a time: 0 leaves the size to the scan, -1
    // reads the mailbox through a buffer instead (tests move the window edges with it).
    int64_t window = 0;
    // Parts a full scan of a mapped mailbox is cut into, each scanned on a thread of
    // its own: 0 leaves it to the scan (large mailboxes, as many parts as the machine
    // has threads, up to 8), -1 or 1 keeps it on one thread; tests choose a number.
    int parts = 0;
    int parts_used = 0;   // parts the last full scan was done in (0: on one thread)
};
