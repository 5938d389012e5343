// Message bounds in the working copy, the read mark, and the piece reader that display
// and copy use.
#include "ruvex/mailbox/bmutil/reading.h"

bool message_range(const MessageIndex& idx, int n, MessageRange& range) {
    if (n < 0 || n >= idx.count || size_t(n + 1) >= idx.entries.size()) return false;
    range.start = idx.entries[size_t(n)].offset;
    range.end = idx.entries[size_t(n) + 1].offset;
    return true;
}

void mark_read(MailboxFlags& flags, MessageEntry& entry) {
    if (entry.status & STATUS_READ) return;
    entry.status |= STATUS_READ;
    flags.mailbox_changed = true;
}

PieceReader::PieceReader(platform::DosFile& f, int64_t start, int64_t e, size_t m)
    : file(f), end(e), max(m) {
    platform::dos_seek(file, start);
}

bool PieceReader::next() {
    if (platform::dos_tell(file) >= end) return false;
    if (!platform::read_piece_as_text(file, piece, max, cr_lf)) return false;
    line_start = next_starts;
    next_starts = ends_line();
    return true;
}
