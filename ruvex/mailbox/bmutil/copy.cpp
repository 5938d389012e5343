// Copying one message of the working copy to an open file: whole, body only, or with
// the header lines of the weedout list left out; quoted for replies and forwards, a
// forwarded header without its status line.
#include <cstdlib>

#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/reading.h"
#include "ruvex/mailbox/header.h"

namespace {

constexpr size_t COPY_PIECE = 1023;

// Only a piece that begins a line can end a header.
bool ends_header(const PieceReader& r) { return r.line_start && is_header_end(r.piece); }

[[noreturn]] void copy_failed(platform::DosFile& file) {
    // An append to a folder goes back to the folder's old length: no cut-off message
    // is left for the next save to be swallowed into.
    platform::dos_cut_back(file);
    platform::dos_close(file);
    close_working_copy();
    exit_ruvex(1, msg_text(MSG_COPY_WRITE_ERROR));
}

void put(platform::DosFile& file, std::string_view text) {
    platform::dos_write(file, text);
    if (file.write_error) copy_failed(file);
}

void put_as_is(platform::DosFile& file, std::string_view bytes) {
    platform::dos_write_raw(file, bytes.data(), bytes.size());
    if (file.write_error) copy_failed(file);
}

// One piece of a quoted reply: every line behind the prefix, but for an empty line
// at the end of the message, which in a mailbox with separator lines is the
// mailbox's empty line before the next separator, not the message's. An empty line
// is held back (empty_held) until a line follows it.
void quote_reply_piece(platform::DosFile& file, const PieceReader& r, const std::string& prefix, bool mmdf,
                       bool& empty_held) {
    if (r.line_start) {
        if (empty_held) {
            put(file, prefix);
            put(file, "\n");
            empty_held = false;
        }
        if (!mmdf && (r.piece == "\n" || r.piece == "\r\n")) {
            empty_held = true;
            return;
        }
        put(file, prefix);
    }
    put(file, r.piece);
}

}  // namespace

bool copy_message(int n, platform::DosFile& file, CopyMode mode, CopyEnds ends) {
    const Settings& set = settings();
    platform::DosFile* wc = working_copy();
    if (!wc) {
        put_colored(set.colours.highlight, msg_text(MSG_NO_MESSAGES) + "\n");
        return true;
    }
    MessageRange range;
    if (!message_range(n, range)) return true;
    mark_read(message_index().entries[size_t(n)]);
    platform::dos_flush(*wc);
    PieceReader r(*wc, range.start, range.end, COPY_PIECE);

    bool in_header = true;
    if (mode == COPY_BODY) {
        while (in_header && r.next())
            if (ends_header(r)) in_header = false;
    }
    if (forward_quote()) put(file, msg_text(MSG_FORWARD_SEPARATOR));

    const bool mmdf = set.mmdf[set.transport];
    const std::string& prefix = set.quote;
    bool previous_hidden = false;
    bool skipping = false;   // the current line is left out (its later pieces too)
    bool status_hidden = false;   // a forwarded header's status line was left out, continuations too
    bool empty_held = false;   // of a quoted reply: an empty line not yet written
    while (r.next()) {
        if (r.line_start) {
            skipping = false;
            if (in_header) {
                // A forward leaves the status line out (with any continuation): it
                // is this mailbox's own record, nothing for the receiver.
                status_hidden = forward_quote() && !ends_header(r) &&
                                (is_continuation(r.piece) ? status_hidden : classify_line(r.piece) == HDR_STATUS);
                // MMDF markers are the mailbox's, not the message's: a saved message
                // gets markers of its own.
                if (mmdf && classify_line(r.piece) == HDR_SEPARATOR) {
                    skipping = true;
                } else if (ends_header(r)) {
                    in_header = false;
                    previous_hidden = false;
                } else if (status_hidden) {
                    skipping = true;
                } else if (mode == COPY_WEEDED && weedout_hides(r.piece, set.weedout, previous_hidden)) {
                    skipping = true;
                }
            }
            // Body only: a message whose header never ends gives nothing.
            if (mode == COPY_BODY && in_header) skipping = true;
        }
        if (skipping) continue;
        if (reply_quote()) {
            quote_reply_piece(file, r, prefix, mmdf, empty_held);
            continue;
        }
        if (r.line_start) {
            if (forward_quote() && is_header_end(r.piece)) forward_quote() = false;
            if (forward_quote()) put(file, prefix);
        }
        if (ends == ENDS_AS_STORED && !reply_quote() && !forward_quote() && r.ends_line()) {
            put(file, std::string_view(r.piece).substr(0, r.piece.size() - 1));
            put_as_is(file, r.end_as_stored());
        } else {
            put(file, r.piece);
        }
    }
    // An empty line still held is the mailbox's separating line: left out.
    if (!platform::dos_flush(file)) copy_failed(file);
    return true;
}
