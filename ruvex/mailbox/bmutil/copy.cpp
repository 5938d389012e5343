// Copying one message of the working copy to an open file or into body lines: whole,
// body only, or with the header lines of the weedout list left out; quoted for replies
// and forwards, a forwarded header without its status line.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byte_search.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/reading.h"
#include "ruvex/mailbox/header.h"
#include "ruvex/send/send.h"

namespace {

constexpr size_t COPY_PIECE = 1023;
// The end-of-file mark at which the composer cuts a prepared reply text's lines.
constexpr char END_OF_FILE_MARK = 26;
// The body read in blocks of this size when it goes into body lines; from this length
// on it is read from a mapping, in windows of COPY_WINDOW.
constexpr size_t COPY_BLOCK = size_t(1) << 20;
constexpr int64_t COPY_MAPPED_FROM = int64_t(1) << 20;
constexpr size_t COPY_WINDOW = size_t(4) << 20;

// Only a piece that begins a line can end a header.
bool ends_header(const PieceReader& r) { return r.line_start && is_header_end(r.piece); }

Outcome<CopyStatus> copy_failed(const Catalogue& texts, ScanState& scan, platform::DosFile& file) {
    // An append to a folder goes back to the folder's old length: no cut-off message
    // is left for the next save to be swallowed into.
    platform::dos_cut_back(file);
    platform::dos_close(file);
    close_working_copy(scan);
    return failed(CopyStatus::write_failed, msg_text(texts, MSG_COPY_WRITE_ERROR));
}

// Where a copy goes: a file, written in its line-end mode, or body lines. A write
// that fails leaves the file's error set, which the copy looks at after each piece.
struct CopyTarget {
    platform::DosFile& file;
    BodyLines* lines = nullptr;
};

void put(CopyTarget& out, std::string_view text) {
    if (out.lines) out.lines->text(text);
    else platform::dos_write(out.file, text);
}

void put_as_is(platform::DosFile& file, std::string_view bytes) {
    platform::dos_write_raw(file, bytes.data(), bytes.size());
}

// One piece of a quoted reply: every line behind the prefix, but for an empty line
// at the end of the message, which in a mailbox with separator lines is the
// mailbox's empty line before the next separator, not the message's. An empty line
// is held back (empty_held) until a line follows it.
void quote_reply_piece(CopyTarget& out, const PieceReader& r, const std::string& prefix, bool mmdf, bool& empty_held) {
    if (r.line_start) {
        if (empty_held) {
            put(out, prefix);
            put(out, "\n");
            empty_held = false;
        }
        if (!mmdf && (r.piece == "\n" || r.piece == "\r\n")) {
            empty_held = true;
            return;
        }
        put(out, prefix);
    }
    put(out, r.piece);
}

// The rest of a message's body, from the working copy's position (a line start) up to
// end, into body lines in blocks: each line as the pieces of its text would have been
// put (a CR LF read as "\n"; quoted as quote_reply_piece quotes).
void copy_body_in_blocks(platform::DosFile& wc, int64_t end, BodyLines& out, bool quote, const std::string& prefix,
                         bool mmdf, bool& empty_held) {
    // plain: the line holds no CR but for the one of its CR LF, and no mark a quote
    // cuts at (as far as the search tells; a line not known plain is looked at again).
    auto take = [&](std::string_view content, bool ended, bool plain) {
        if (ended && !content.empty() && content.back() == '\r') content.remove_suffix(1);
        if (quote) {
            // An empty line's piece is "\n", or "\r\n" where a CR stood before its CR LF.
            const bool empty = ended && (content.empty() || content == "\r");
            if (empty_held) {
                out.line(prefix, {});
                empty_held = false;
            }
            if (empty && !mmdf) {
                empty_held = true;
                return;
            }
        }
        const std::string_view before = quote ? std::string_view(prefix) : std::string_view();
        if (!ended) {
            out.text(before);
            out.text(content);
        } else if (plain) {
            out.plain_line(before, content);
        } else {
            out.line(before, content);
        }
    };
    std::string carry;   // a line the block's end cut
    auto lines_of = [&](const char* p, size_t n) {
        size_t start = 0;   // of the line at hand
        if (!carry.empty()) {
            const void* lf = std::memchr(p, '\n', n);
            if (!lf) {
                carry.append(p, n);
                return;
            }
            start = size_t(static_cast<const char*>(lf) - p) + 1;
            carry.append(p, start - 1);
            take(carry, true, false);
            carry.clear();
        }
        // The lines found 64 bytes at a time: a bit for each line feed, and one for each
        // byte that makes a line not plain (a CR with no line feed right behind it, a
        // mark), so that a line costs a few instructions rather than searches of its own.
        bool odd = false;   // the line at hand has such a byte in an earlier step
        size_t i = start & ~size_t(63);
        for (; i + 64 <= n; i += 64) {
            uint64_t lf = platform::bytes_equal_64(p + i, '\n');
            const uint64_t lf_behind = (lf >> 1) | (uint64_t(i + 64 < n && p[i + 64] == '\n') << 63);
            uint64_t odd_bits = platform::bytes_equal_64(p + i, '\r') & ~lf_behind;
            if (quote) odd_bits |= platform::bytes_equal_64(p + i, END_OF_FILE_MARK);
            if (start > i) {
                const uint64_t from_start = ~uint64_t(0) << (start - i);
                lf &= from_start;
                odd_bits &= from_start;
            }
            for (; lf; lf &= lf - 1) {
                const unsigned k = unsigned(std::countr_zero(lf));
                const uint64_t below = k ? ~uint64_t(0) >> (64 - k) : 0;
                take(std::string_view(p + start, i + k - start), true, !odd && !(odd_bits & below));
                odd = false;
                odd_bits = k == 63 ? 0 : odd_bits & (~uint64_t(0) << (k + 1));
                start = i + k + 1;
            }
            odd = odd || odd_bits;
        }
        for (const char* lf; start < n && (lf = static_cast<const char*>(std::memchr(p + start, '\n', n - start)));) {
            const size_t k = size_t(lf - p);
            take(std::string_view(p + start, k - start), true, false);
            start = k + 1;
        }
        carry.append(p + start, n - start);
    };
    // From windows of a mapping of the working copy, where it can be mapped (no copy of
    // the bytes but the one into the body), else from blocks read.
    int64_t at = platform::dos_tell(wc);
    if (at >= 0 && end - at >= COPY_MAPPED_FROM && platform::dos_flush(wc)) {
        platform::FileWindow w;
        const int64_t stop = std::min(end, platform::file_size(platform::dos_fd(wc)));
        while (at < stop && platform::map_window(w, platform::dos_fd(wc), at,
                                                 size_t(std::min<int64_t>(int64_t(COPY_WINDOW), stop - at)))) {
            lines_of(w.data, w.size);
            at += int64_t(w.size);
        }
        platform::unmap_window(w);
        platform::dos_seek(wc, at);
    }
    std::vector<char> block;
    for (int64_t left = end - platform::dos_tell(wc); left > 0;) {
        if (block.empty()) block.resize(COPY_BLOCK);
        const size_t n =
            platform::dos_read_raw(wc, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))));
        if (n == 0) break;
        left -= int64_t(n);
        lines_of(block.data(), n);
    }
    if (!carry.empty()) take(carry, false, false);
}

Outcome<CopyStatus> copy_into(const Settings& s, const Catalogue& texts, MailboxState& box, int n, CopyTarget out,
                              CopyMode mode, CopyEnds ends);

}  // namespace

Outcome<CopyStatus> copy_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n,
                                 platform::DosFile& file, CopyMode mode, CopyEnds ends) {
    return copy_into(s, texts, box, n, CopyTarget{file}, mode, ends);
}

Outcome<CopyStatus> copy_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n, BodyLines& out,
                                 CopyMode mode) {
    return copy_into(s, texts, box, n, CopyTarget{out.file, &out}, mode, ENDS_IN_FILE_MODE);
}

namespace {

Outcome<CopyStatus> copy_into(const Settings& set, const Catalogue& texts, MailboxState& box, int n, CopyTarget out,
                              CopyMode mode, CopyEnds ends) {
    platform::DosFile& file = out.file;
    platform::DosFile* wc = box.scan.working_copy;
    const bool reply_quote = box.flags.reply_quote;
    bool& forward_quote = box.flags.forward_quote;
    if (!wc) return failed(CopyStatus::no_messages, msg_text(texts, MSG_NO_MESSAGES));
    MessageRange range;
    if (!message_range(box.index, n, range)) return {};
    mark_read(box.flags, box.index.entries[size_t(n)]);
    platform::dos_flush(*wc);
    PieceReader r(*wc, range.start, range.end, COPY_PIECE);

    bool in_header = true;
    if (mode == COPY_BODY) {
        while (in_header && r.next())
            if (ends_header(r)) in_header = false;
    }
    if (forward_quote) put(out, msg_text(texts, MSG_FORWARD_SEPARATOR));
    if (file.write_error) return copy_failed(texts, box.scan, file);

    const bool mmdf = set.mmdf[set.transport];
    const std::string& prefix = set.quote;
    bool previous_hidden = false;
    bool skipping = false;   // the current line is left out (its later pieces too)
    bool status_hidden = false;   // a forwarded header's status line was left out, continuations too
    bool empty_held = false;   // of a quoted reply: an empty line not yet written
    for (;;) {
        if (file.write_error) return copy_failed(texts, box.scan, file);
        // Past the header, at a line start: body lines take the rest in blocks.
        if (out.lines && !in_header && !forward_quote && r.next_starts) {
            copy_body_in_blocks(*wc, range.end, *out.lines, reply_quote, prefix, mmdf, empty_held);
            empty_held = false;
            break;
        }
        if (!r.next()) break;
        if (r.line_start) {
            skipping = false;
            if (in_header) {
                // A forward leaves the status line out (with any continuation): it
                // is this mailbox's own record, nothing for the receiver.
                status_hidden = forward_quote && !ends_header(r) &&
                                (is_continuation(r.piece) ? status_hidden : classify_line(set, r.piece) == HDR_STATUS);
                // MMDF markers are the mailbox's, not the message's: a saved message
                // gets markers of its own.
                if (mmdf && classify_line(set, r.piece) == HDR_SEPARATOR) {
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
        if (reply_quote) {
            quote_reply_piece(out, r, prefix, mmdf, empty_held);
            continue;
        }
        if (r.line_start) {
            if (forward_quote && is_header_end(r.piece)) forward_quote = false;
            if (forward_quote) put(out, prefix);
        }
        if (ends == ENDS_AS_STORED && !reply_quote && !forward_quote && r.ends_line()) {
            put(out, std::string_view(r.piece).substr(0, r.piece.size() - 1));
            put_as_is(file, r.end_as_stored());
        } else {
            put(out, r.piece);
        }
    }
    // An empty line still held is the mailbox's separating line: left out.
    if (file.write_error || (out.lines ? !out.lines->finish() : !platform::dos_flush(file)))
        return copy_failed(texts, box.scan, file);
    return {};
}

}   // namespace
