// The mailbox scan's reader as its two drivers share it: the full or incremental scan
// on one thread (scan.cpp) and the full scan shared out among threads in parts
// (scan_parts.cpp). A Scan holds the rules and state of one reading; read_mailbox
// takes the lines of a MailboxInput into its index and working copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/mapping.h"
#include "ruvex/core/settings.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/copy_output.h"
#include "ruvex/mailbox/bmutil/index.h"
#include "ruvex/mailbox/header.h"

namespace scan_reader {

constexpr size_t FROM_LIMIT = 256, SUBJECT_LIMIT = 34;
// A mailbox that cannot be mapped is read in blocks of this size.
constexpr size_t READ_BLOCK = size_t(256) << 10;

// A place the scan can go back to when the working copy cannot be written: the start
// of the scan, the separator line of a message, or the line of an index-full stop,
// with the scan's state before that line.
struct Mark {
    int64_t copy;    // working-copy length
    int64_t input;   // mailbox position
    int count;
    ScanPlace place;
    bool after_separator;
    bool scan_start;
};

struct Scan {
    Scan(MessageIndex& idx, ScanState& state) : index(idx), st(state) {}
    MessageIndex& index;
    ScanState& st;                     // the mailbox's, or a part's own
    // A part of the mailbox scanned on a thread of its own: nothing is shown and no
    // marks are kept (such a scan is undone whole when anything goes wrong).
    bool quiet = false;
    CopyOutput out;
    std::string separator;
    bool mmdf = false;
    LineKinds kinds{"", false, 0};     // the separator and the header kinds the scan acts on
    std::string_view line_end;
    bool crlf = false;                 // the line end is CR LF
    // Body lines by their first byte: false where no line beginning so can be a
    // separator, so that most body lines skip the separator test.
    bool may_separate[256] = {};
    bool empty_separates = false;      // the same for an empty line
    // The one byte that can begin a separator line (-1: none, or more than one, or an
    // empty line separates): body lines that begin otherwise and hold no carriage
    // return are skipped in bulk, found with memchr rather than line by line.
    int only_first = -1;
    std::string path;
    bool in_header = true;
    int status_seen = 0;
    bool subject_folds = false;        // the header line before was Subject: (or its fold)
    bool marker_run = false;           // the run of separators going on began with an MMDF marker
    int current = 0;                   // the entry that header lines fill
    int64_t previous_start = 0;
    std::vector<Mark> marks;           // in working-copy order
    size_t prune_at = 1024;
    MessageEntry start_entry;          // the entry header lines filled at the start
    const ScanProgress* progress = nullptr;   // the caller's progress line, if any
    bool filled = false;                      // the index became full
    size_t subject_limit = SUBJECT_LIMIT;
    std::string status_line;           // the added status line with its line end
    // From, Subject and Date of the header being read, put into the current entry in
    // one go when the header ends, the entry changes or the scan ends, rather than at
    // each line that sets one.
    struct PendingTexts {
        char text[3][FROM_LIMIT];
        size_t size[3] = {};
        unsigned set = 0;   // bit 1 << EntryText for each text held
    } pending;
};

struct ReadResult {
    int64_t stop;        // mailbox position after the last line taken
    bool stopped;        // the index became full; the rest was not read
    bool cut = false;    // the mailbox was cut short under its mapping
};


// Where the mailbox's bytes come from: windows of a mapping of it, one after the
// other, where it can be mapped; else blocks read into a buffer. A mapped window stays
// until the working copy has taken what it wrote from there.
struct MailboxInput {
    platform::DosFile& in;
    char* buf;                  // READ_BLOCK bytes
    int64_t next = 0;           // mailbox position of the next piece
    int64_t window_bytes = 0;   // 0: read, not mapped
    platform::FileWindow window;
    bool cut = false;           // the file became shorter than a window mapped of it
    // A part of the mailbox scanned on its own: what it reads, from a window mapped by
    // the caller, which is the window watched for zeros. It is read in slices, each
    // slice's pages let go once the scan has passed it, so that threads scanning large
    // messages side by side hold little of the mapping each.
    bool part = false;
    std::string_view given = {};
    std::string_view slice = {};   // the slice the scan reads now
    const platform::FileWindow* watched = &window;
    // The window read zeros from some point on: the scan stops before using them.
    bool cut_now() { return cut || (cut = watched->cut()); }
};

// Maps the mailbox when it is a regular file with bytes from start on (scan_window
// permitting), else reads it, from start.
void choose_input(Scan& s, const ScanTuning& tuning, MailboxInput& m, int64_t start);
// The next piece of the mailbox (empty at its end, or after a failed write).
std::string_view next_piece(Scan& s, MailboxInput& m);
// The scan's rules from the settings: separator, line ends, what is captured.
void configure_scan(Scan& s, const Settings& set);
// Reads the mailbox from position start to the end of the input, one line at a time.
ReadResult read_mailbox(Scan& s, MailboxInput& input, int64_t start);
// The header texts held for the current entry go into it.
void flush_texts(Scan& s);
// A body line (its line end removed) that is a separator line.
bool body_separator(const Scan& s, std::string_view text);

// A full scan, from the mailbox's start, in parts on threads of their own where the
// mailbox is large and the machine has the threads. true: done up to end (just after
// the last line end the mailbox had), with the index, its texts, the working copy, the
// scan state and s as the scan of that much on one thread leaves them. false: nothing
// done.
bool scan_in_parts(const Settings& set, Scan& s, ScanTuning& tuning, platform::DosFile& in, int64_t& end);

}  // namespace scan_reader
