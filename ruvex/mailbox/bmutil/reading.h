// What display, copy and write-back share about one message of the working copy: where
// its text lies, marking it read, and reading it line by line in pieces with the
// knowledge whether a piece starts a line.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dosfile.h"
#include "ruvex/mailbox/bmutil.h"

// The text of message n runs from start up to end (the next message's position, or
// the end mark one past the working copy's end). False when n is no message.
struct MessageRange {
    int64_t start = 0;
    int64_t end = 0;
};
bool message_range(const MessageIndex& index, int n, MessageRange& range);

// Sets STATUS_READ and mailbox_changed when the message was unread.
void mark_read(MailboxFlags& flags, MessageEntry& entry);

// Reads the working copy from a message's start in pieces of at most max characters.
// A piece's line end is "\n" whether the message has LF or CR LF there (cr_lf tells
// which; end_as_stored gives it back as it stands).
struct PieceReader {
    platform::DosFile& file;
    int64_t end;
    size_t max;
    std::string piece;
    bool line_start = true;   // the current piece begins a line
    bool next_starts = true;
    bool cr_lf = false;       // the current piece ends a line that ended in CR LF

    PieceReader(platform::DosFile& f, int64_t start, int64_t e, size_t m);
    bool next();              // false at the message's end or the file's end
    bool ends_line() const { return !piece.empty() && piece.back() == '\n'; }
    std::string_view end_as_stored() const { return cr_lf ? "\r\n" : "\n"; }
    int64_t position() { return platform::dos_tell(file); }
};
