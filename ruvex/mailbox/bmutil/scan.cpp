// The mailbox scans: the mailbox is copied line by line into the working copy as it
// stands, with a "Status: U" line (in the transport's line end) where a header has
// none, and the message index is built on the way. A full scan starts afresh; an incremental scan appends
// what was added to the mailbox since the last one, going on where the last one
// stopped; a last line that a delivery is still writing is left for the next scan.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/mapping.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/copy_output.h"
#include "ruvex/mailbox/bmutil/index.h"
#include "ruvex/mailbox/bmutil/line_search.h"
#include "ruvex/mailbox/bmutil/rewrite.h"
#include "ruvex/mailbox/bmutil/scan_reader.h"
#include "ruvex/mailbox/header.h"

namespace scan_reader {
namespace {

// The buffers are page-aligned: the kernel copies between the page cache and a buffer
// that does not start on a page boundary in about 1.7 times the time.
constexpr size_t BUFFER_ALIGN = 4096;
// A line longer than this is classified and captured on its first part only; the
// whole of it still goes to the working copy.
constexpr size_t HEAD_MAX = size_t(1) << 20;
constexpr size_t DATE_LIMIT = 29;
constexpr std::string_view ADDED_STATUS = "Status: U";
// The header kinds that capture acts on; To:, Message-Id: and Sender: lines are left
// alone as every other line is, so they need not be told apart.
constexpr uint32_t CAPTURED_KINDS = 1u << HDR_FROM | 1u << HDR_DATE | 1u << HDR_SUBJECT | 1u << HDR_REPLY_TO |
                                    1u << HDR_STATUS | 1u << HDR_CONTENT_TYPE | 1u << HDR_ENCODING |
                                    1u << HDR_MIME_VERSION;

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};

// One mailbox line, its line end removed.
struct Line {
    std::string_view text;   // the line (its first HEAD_MAX characters when streamed)
    int64_t length = 0;      // length of the whole line
    bool streamed = false;   // too long to hold: already written to the working copy
    bool marker = false;     // streamed lines: the MMDF marker test over the whole line
    // The line end as the mailbox has it (LF or CR LF; a message keeps its bytes), or
    // the transport's for a last line that has none. It follows text where it lies
    // when both are in the mailbox's bytes.
    std::string_view end;
};

constexpr std::string_view LF = "\n", CR_LF = "\r\n";

// The caller's progress line, told of every 32nd message and the 100th on the way
// (which is all the line needs to look as if it were written for every message) and
// of the end of the scan.
void show_progress(Scan& s, bool last) {
    if (s.quiet || !s.progress) return;
    const int count = s.index.count;
    if (!last && count % 32 != 0 && count != 100) return;
    (*s.progress)(last ? ScanStep::end : ScanStep::message, count);
}

void hold_text(Scan& s, EntryText which, std::string_view text) {
    const size_t n = std::min(text.size(), ENTRY_TEXT_ROOM[which]);
    copy_short(s.pending.text[which], text.data(), n);
    s.pending.size[which] = n;
    s.pending.set |= 1u << which;
}

// A folded line of the Subject: its text joins the subject held, as RFC 5322 unfolds
// it (the line end goes, the blank or tab of the fold stays), up to the subject's room.
// A scan that goes on where another left off after a Subject (the mailbox's last
// piece after the parts, or mail read while it was delivered) takes that subject back
// from the record, so that the fold joins it as in one scan of the whole.
void unfold_subject(Scan& s, std::string_view text) {
    if (!(s.pending.set & (1u << TEXT_SUBJECT)))
        hold_text(s, TEXT_SUBJECT, entry_subject(s.index.texts, s.index.entries[size_t(s.current)]));
    size_t& size = s.pending.size[TEXT_SUBJECT];
    if (size == 0)   // the subject starts here: its blanks skipped as on the first line
        while (!text.empty() && static_cast<unsigned char>(text[0]) < 33) text.remove_prefix(1);
    const size_t room = std::min(s.subject_limit, ENTRY_TEXT_ROOM[TEXT_SUBJECT]);
    if (size >= room) return;
    const size_t n = std::min(text.size(), room - size);
    std::memcpy(s.pending.text[TEXT_SUBJECT] + size, text.data(), n);
    size += n;
}

}  // namespace

void flush_texts(Scan& s) {
    if (!s.pending.set) return;
    std::string_view texts[3];
    for (int i = 0; i < 3; ++i) texts[i] = std::string_view(s.pending.text[i], s.pending.size[i]);
    set_entry_texts(s.index.texts, s.index.entries[size_t(s.current)], s.pending.set, texts);
    s.pending.set = 0;
}

namespace {

// A mark for the line at pos; the marks that lie wholly in what is written, but the
// last of them, are let go now and then.
void add_mark(Scan& s, const Mark& m) {
    if (s.quiet) return;
    s.marks.push_back(m);
    if (s.marks.size() < s.prune_at || s.out.failed) return;
    auto after = std::upper_bound(s.marks.begin(), s.marks.end(), s.out.written,
                                  [](int64_t at, const Mark& k) { return at < k.copy; });
    if (after - s.marks.begin() > 1) s.marks.erase(s.marks.begin(), after - 1);
    s.prune_at = std::max<size_t>(1024, 2 * s.marks.size());
}

void index_full(Scan& s, int64_t pos, int64_t input_pos, const Mark& before) {
    MessageIndex& idx = s.index;
    add_mark(s, before);
    s.filled = true;
    if (idx.count > 0) idx.entries[idx.count - 1].size = pos - idx.entries[idx.count - 1].offset;
    idx.entries[idx.count].offset = pos;
    s.st.unscanned = input_pos;
}

// A separator line that may start a message; false when the index is full. before:
// the scan's state before that line.
bool start_message(Scan& s, int64_t pos, int64_t input_pos, const Mark& before) {
    if (s.st.after_separator) return true;   // a run of separators opens one message
    MessageIndex& idx = s.index;
    if (idx.count >= idx.capacity - 1) {
        index_full(s, pos, input_pos, before);
        return false;
    }
    add_mark(s, before);
    MessageEntry& e = idx.entries[idx.count];
    e.number = idx.count + 1;
    e.offset = pos;
    e.size = 0;
    e.status = 0;
    e.header_flags = 0;
    clear_entry_texts(s.index.texts, e);
    e.content_type_offset = e.encoding_offset = 0;
    e.status_offset = -1;
    if (idx.count == 0) s.st.first_message = input_pos;
    if (idx.count > 0) idx.entries[idx.count - 1].size = pos - s.previous_start;
    s.previous_start = pos;
    s.current = idx.count;
    ++idx.count;
    show_progress(s, false);
    s.st.after_separator = true;
    return true;
}

// Takes one header line into the current entry.
void capture(Scan& s, HeaderKind kind, std::string_view text, int64_t pos) {
    MessageEntry& e = s.index.entries[size_t(s.current)];
    switch (kind) {
    case HDR_FROM:
        hold_text(s, TEXT_FROM, text.substr(std::min<size_t>(6, text.size()), FROM_LIMIT));
        e.header_flags |= HAVE_FROM;
        break;
    case HDR_DATE:
        if (auto d = short_date(text)) {
            hold_text(s, TEXT_DATE, d->view().substr(0, DATE_LIMIT));
            e.header_flags |= HAVE_DATE;
        }
        break;
    case HDR_SUBJECT: {
        size_t i = std::min<size_t>(9, text.size());
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 33) ++i;
        // UTF-8 mode keeps room for encoded words, which are decoded for display.
        hold_text(s, TEXT_SUBJECT, text.substr(i, s.subject_limit));
        e.header_flags |= HAVE_SUBJECT;
        break;
    }
    case HDR_REPLY_TO:
        break;
    case HDR_STATUS: {
        size_t letter = status_letter_after_name(text);
        if (letter != std::string_view::npos) {
            if (text[letter] == 'R') e.status |= STATUS_READ;
            if (e.status_offset < 0) {
                e.status_offset = pos + int64_t(letter);
                e.status_letter = text[letter];
            }
        }
        ++s.status_seen;
        break;
    }
    case HDR_CONTENT_TYPE:
        e.content_type_offset = pos;
        e.header_flags |= HAVE_CONTENT_TYPE;
        break;
    case HDR_ENCODING:
        e.encoding_offset = pos;
        e.header_flags |= HAVE_ENCODING;
        break;
    case HDR_MIME_VERSION:
        e.header_flags |= HAVE_MIME_VERSION;
        break;
    default:
        return;   // To:, Message-Id:, Sender: and other lines leave everything alone
    }
    s.st.after_separator = false;
}

// The line and its line end into the working copy.
inline void put_line(Scan& s, const Line& line) {
    if (line.end.data() == line.text.data() + line.text.size()) {
        s.out.put_in_place(std::string_view(line.text.data(), line.text.size() + line.end.size()));
    } else {
        if (!line.streamed) s.out.put(line.text);
        s.out.put(line.end);
    }
    s.st.copy_length += line.length + int64_t(line.end.size());
}

// The end of a header: the texts go into the entry, and a header without a status
// line gets one, before the line that ends it.
void end_header(Scan& s) {
    s.in_header = false;
    s.subject_folds = false;
    s.st.after_separator = false;
    flush_texts(s);
    if (s.status_seen == 0) {
        MessageEntry& e = s.index.entries[size_t(s.current)];
        e.status_offset = s.st.copy_length + int64_t(ADDED_STATUS.size()) - 1;
        e.status_letter = ADDED_STATUS.back();
        s.out.put(s.status_line);
        s.st.copy_length += int64_t(s.status_line.size());
    }
    s.status_seen = 0;
}

// A separator line in a header (or one that just opened it: in_body, the scan was in
// a body before the line); false when the index is full.
bool separator_line(Scan& s, const Line& line, int64_t input_pos, bool in_body) {
    s.subject_folds = false;
    if (!s.st.after_separator) s.marker_run = s.mmdf && (line.streamed ? line.marker : is_mmdf_marker(line.text));
    const int64_t pos = s.st.copy_length;
    const Mark before{pos, input_pos, s.index.count, {!in_body, s.status_seen, s.current}, s.st.after_separator, false};
    put_line(s, line);
    flush_texts(s);
    if (!start_message(s, pos, input_pos, before)) return false;
    s.index.entries[size_t(s.current)].text_offset = s.st.copy_length;
    return true;
}

// MMDF markers come in runs only as a message's closing marker and the next one's
// opening marker, on lines in a row: any other line of a header ends a run that a
// marker began, so that the marker after a message of uncaptured header lines alone
// closes it (taken as part of the run, it made the message's text begin after its own
// closing marker, and the write-back then left the message out). A run of separator
// lines of text ("From ") goes on over such lines, as relays write them.
inline void end_marker_run(Scan& s) {
    if (!s.marker_run) return;
    s.marker_run = false;
    s.st.after_separator = false;
}

// A whole line (not streamed) in a header; false when the index is full. Inlined
// into the loop that takes header lines in a row.
[[gnu::always_inline]] inline bool header_line(Scan& s, const Line& line, int64_t input_pos) {
    if (is_header_end(line.text)) {
        end_header(s);
        put_line(s, line);
        return true;
    }
    const HeaderKind kind = s.kinds.of(line.text);
    if (kind == HDR_SEPARATOR) return separator_line(s, line, input_pos, false);
    end_marker_run(s);
    const int64_t pos = s.st.copy_length;
    put_line(s, line);
    if (s.subject_folds && kind == HDR_OTHER && is_continuation(line.text)) {
        unfold_subject(s, line.text);
        return true;
    }
    s.subject_folds = kind == HDR_SUBJECT;
    if (kind != HDR_OTHER) capture(s, kind, line.text, pos);   // other lines leave everything alone
    return true;
}

// One line of the mailbox; false when the index is full and the scan stops.
bool process_line(Scan& s, const Line& line, int64_t input_pos) {
    if (!s.in_header) {
        // In a body only the separator test matters.
        bool separator = line.streamed ? (s.mmdf && line.marker) || s.kinds.begins_with_separator(line.text)
                                       : s.kinds.separates(line.text);
        if (!separator) {
            put_line(s, line);
            return true;
        }
        s.in_header = true;
        // A separator line short enough to end the header it opens goes as a body line.
        if (!line.streamed && is_header_end(line.text)) {
            end_header(s);
            put_line(s, line);
            return true;
        }
        return separator_line(s, line, input_pos, true);
    }
    if (!line.streamed) return header_line(s, line, input_pos);
    const HeaderKind kind = s.mmdf && line.marker ? HDR_SEPARATOR : s.kinds.of_prefix(line.text);
    if (kind == HDR_SEPARATOR) return separator_line(s, line, input_pos, false);
    end_marker_run(s);
    s.subject_folds = false;   // a line this long fills any subject
    const int64_t pos = s.st.copy_length;
    put_line(s, line);
    capture(s, kind, line.text, pos);
    return true;
}

// A line that runs past the end of the read buffer. Up to HEAD_MAX characters it is
// collected whole; beyond that its first part is kept for classifying and the line is
// written through to the working copy as it comes (a carriage return at the end of a
// piece is held back until it is known not to be the one before the line feed, which
// goes with the line end).
struct LongLine {
    std::string head;
    int64_t length = 0;
    bool streaming = false;
    bool held_cr = false;
    MarkerScan marker;

    void stream(CopyOutput& out, std::string_view p) {
        if (p.empty()) return;
        if (held_cr) {
            out.put("\r");
            ++length;
            held_cr = false;
        }
        marker.feed(p);
        if (p.back() == '\r') {
            held_cr = true;
            p.remove_suffix(1);
        }
        out.put(p);
        length += int64_t(p.size());
    }
    void add(CopyOutput& out, std::string_view p) {
        if (!streaming) {
            if (head.size() + p.size() <= HEAD_MAX) {
                head.append(p);
                return;
            }
            streaming = true;
            std::string first;
            first.swap(head);
            stream(out, first);
            head.assign(first, 0, HEAD_MAX);
        }
        stream(out, p);
    }
    // The line as processed; at_line_feed: it ended with a line feed (not the file's
    // end, where the line gets the transport's line end, end_at_file_end).
    Line finish(CopyOutput& out, bool at_line_feed, std::string_view end_at_file_end) {
        Line line;
        line.end = at_line_feed ? LF : end_at_file_end;
        if (streaming) {
            if (held_cr && !at_line_feed) {   // no line feed: the CR is the line's own
                out.put("\r");
                ++length;
            }
            if (held_cr && at_line_feed) line.end = CR_LF;
            held_cr = false;
            line.text = head;
            line.length = length;
            line.streamed = true;
            line.marker = marker.is_marker();
        } else {
            if (at_line_feed && !head.empty() && head.back() == '\r') {
                head.pop_back();
                line.end = CR_LF;
            }
            line.text = head;
            line.length = int64_t(head.size());
        }
        return line;
    }
    void reset() {
        head.clear();
        if (head.capacity() > (size_t(1) << 16)) head.shrink_to_fit();
        length = 0;
        streaming = held_cr = false;
        marker = MarkerScan{};
    }
};

// Fills the first-byte table from the separator test itself: a byte is marked when a
// line beginning with it can pass the test (followed by the rest of the separator
// string, or by Ctrl-A characters for an MMDF marker).
void prepare_first_bytes(Scan& s) {
    std::string line = s.separator.empty() ? std::string(1, 'x') : s.separator;
    std::string marker = "x\x01\x01\x01";
    for (int c = 0; c < 256; ++c) {
        line[0] = marker[0] = char(c);
        s.may_separate[c] = is_separator_line(line, s.separator, false) || (s.mmdf && is_mmdf_marker(marker));
    }
    s.empty_separates = is_separator_line({}, s.separator, s.mmdf);
    s.only_first = -1;
    if (s.empty_separates) return;
    for (int c = 0; c < 256; ++c)
        if (s.may_separate[c]) {
            if (s.only_first >= 0) {
                s.only_first = -1;
                return;
            }
            s.only_first = c;
        }
}

}  // namespace

// The scan's rules from the settings: separator, line ends, what is captured.
void configure_scan(Scan& s, const Settings& set) {
    s.separator = set.separator();
    s.mmdf = set.mmdf[set.transport];
    s.kinds = LineKinds(s.separator, s.mmdf, CAPTURED_KINDS);
    s.crlf = set.transport == TRANSPORT_HAM;
    s.line_end = s.crlf ? std::string_view("\r\n") : std::string_view("\n");
    s.status_line = std::string(ADDED_STATUS) + std::string(s.line_end);
    s.subject_limit = set.charset == CHARSET_UTF8 ? FROM_LIMIT : SUBJECT_LIMIT;   // UTF-8 keeps room for encoded words
    prepare_first_bytes(s);
    s.path = set.mailbox_path;
}

bool body_separator(const Scan& s, std::string_view text) {
    if (text.empty()) return s.empty_separates;
    return s.may_separate[static_cast<unsigned char>(text[0])] && s.kinds.separates(text);
}

namespace {

// A last line without a line end is taken as it stands only when it ends a finished
// file: no delivery is at work on the mailbox and the file still ends where reading
// ended. Otherwise a delivery may be in the middle of that line.
bool tail_is_final(platform::DosFile& in, const std::string& path, int64_t end) {
    return platform::file_ends_quietly(platform::dos_fd(in), path, end);
}

}  // namespace

// Reads the mailbox from position start to its end, one line at a time.
ReadResult read_mailbox(Scan& s, MailboxInput& input, int64_t start) {
    const char* buf = nullptr;
    size_t begin = 0, end = 0;
    // Just after the last line feed of the piece, where body lines may be skipped in
    // bulk (null where they may not).
    const char* whole = nullptr;
    int64_t line_start = start;   // mailbox position of the line being read
    int64_t pending = 0;          // bytes of that line read so far (crossing lines)
    LongLine long_line;
    int64_t long_start = 0;       // working-copy position where that line goes
    LineEnds ends;
    for (;;) {
        if (begin == end) {
            // Empty after a failed write too: gone back over when the scan ends.
            std::string_view piece = next_piece(s, input);
            if (piece.empty()) break;
            buf = piece.data();
            begin = 0;
            end = piece.size();
            ends.start(buf + end);
            whole = nullptr;
            if (s.only_first >= 0) {
                const void* last = ::memrchr(buf, '\n', end);
                whole = last ? static_cast<const char*>(last) + 1 : buf;
            }
        }
        if (pending == 0 && !s.in_header) {
            // Body lines in a row: the loop that most of a mailbox goes through.
            const char* p = buf + begin;
            int64_t copied = 0;
            BodySearch search;
            for (;;) {
                if (whole && p < whole) {
                    const char* plain = plain_body_end(s, p, whole, search);
                    if (input.cut_now()) break;
                    if (plain > p) {
                        s.out.put_in_place(std::string_view(p, size_t(plain - p)));
                        copied += plain - p;
                        p = plain;
                    }
                }
                const char* nl = ends.next(p);
                if (!nl || input.cut_now()) break;
                size_t len = size_t(nl - p);
                std::string_view text(p, len);
                if (len > 0 && p[len - 1] == '\r') text.remove_suffix(1);
                if (body_separator(s, text)) break;
                s.out.put_in_place(std::string_view(p, len + 1));   // as it stands
                copied += int64_t(len) + 1;
                p += len + 1;
            }
            s.st.copy_length += copied;
            line_start += int64_t(p - (buf + begin));
            begin = size_t(p - buf);
            if (input.cut) break;
            if (begin == end) continue;
        }
        if (pending == 0 && s.in_header) {
            // Header lines in a row, each whole in the piece.
            const char* p = buf + begin;
            const char* nl;
            while (s.in_header && (nl = ends.next(p)) && !input.cut_now()) {
                const size_t len = size_t(nl - p);
                Line line;
                line.text = std::string_view(p, len);
                const bool cr = len > 0 && p[len - 1] == '\r';
                if (cr) line.text.remove_suffix(1);
                line.length = int64_t(line.text.size());
                line.end = std::string_view(p + line.text.size(), cr ? 2 : 1);
                if (!header_line(s, line, line_start)) return {line_start, true};
                line_start += int64_t(len) + 1;
                p = nl + 1;
            }
            begin = size_t(p - buf);
            if (input.cut) break;
            if (begin == end || !s.in_header) continue;
        }
        const char* p = buf + begin;
        const char* nl = ends.next(p);
        if (input.cut_now()) break;
        if (!nl) {
            if (pending == 0) long_start = s.out.end();
            long_line.add(s.out, std::string_view(p, end - begin));
            pending += int64_t(end - begin);
            begin = end;
            continue;
        }
        size_t len = size_t(nl - p);
        begin += len + 1;
        Line line;
        int64_t taken;
        if (pending == 0) {
            std::string_view text(p, len);
            bool cr = !text.empty() && text.back() == '\r';
            if (cr) text.remove_suffix(1);
            line.text = text;
            line.length = int64_t(text.size());
            line.end = std::string_view(p + text.size(), cr ? 2 : 1);
            taken = int64_t(len) + 1;
        } else {
            long_line.add(s.out, std::string_view(p, len));
            line = long_line.finish(s.out, true, s.line_end);
            taken = pending + int64_t(len) + 1;
        }
        if (!process_line(s, line, line_start)) return {line_start, true};
        line_start += taken;
        if (pending) {
            long_line.reset();
            pending = 0;
        }
    }
    s.out.spill();
    if (input.cut) return {line_start, false, true};
    if (s.out.failed) return {line_start, false};
    if (pending > 0) {   // a last line without a line end
        if (!tail_is_final(input.in, s.path, line_start + pending)) {
            // Still being written: the next scan reads it whole. A long line may have
            // gone out in part already.
            if (long_line.streaming && !s.out.cut(long_start)) s.out.file->write_error = true;
            return {line_start, false};
        }
        Line line = long_line.finish(s.out, false, s.line_end);
        if (!process_line(s, line, line_start)) return {line_start, true};
        line_start += pending;
    }
    return {line_start, false};
}

namespace {

// The mailbox was cut short under its mapping (it now ends at new_end): what was read
// from beyond that may be zeros. The working copy is taken back to the last message
// that starts before that end, as when it cannot be written there (roll_back).
void give_back_cut(Scan& s, int64_t new_end) {
    s.out.drain(false);   // the file then holds what lies before pos
    auto after = std::upper_bound(s.marks.begin(), s.marks.end(), new_end,
                                  [](int64_t at, const Mark& k) { return at < k.input; });
    const Mark& m = after == s.marks.begin() ? s.marks.front() : *(after - 1);
    const int64_t at = std::min(s.out.pos, m.copy);
    s.out.fail(at, EFAULT);
    if (s.out.fd >= 0 && !platform::set_file_length(s.out.fd, at)) s.out.file->write_error = true;
}

// The working copy could not be written whole (disk full, I/O error): the scan goes
// back to its last mark before the first byte missing and cuts the working copy
// there, so that the index holds only what the working copy holds and the rest of the
// mailbox stays unread for a later scan. A working copy that cannot be cut is marked
// damaged, which keeps the write-back from using it. Returns the mailbox position
// where the next scan starts.
int64_t roll_back(Scan& s) {
    MessageIndex& idx = s.index;
    auto after = std::upper_bound(s.marks.begin(), s.marks.end(), s.out.pos,
                                  [](int64_t at, const Mark& k) { return at < k.copy; });
    const Mark m = after == s.marks.begin() ? s.marks.front() : *(after - 1);
    // The texts written since the mark go with the records dropped (a scan-start
    // mark's record gets back the texts it had).
    if (m.scan_start) cut_entry_text_store(idx.texts, idx.texts.sealed);
    else if (m.count < idx.count) cut_entry_text_store(idx.texts, idx.entries[size_t(m.count)].texts);
    idx.count = m.count;
    s.st.copy_length = m.copy;
    s.in_header = m.place.in_header;
    s.status_seen = m.place.status_seen;
    s.current = m.place.current;
    s.subject_folds = m.place.subject_folds;
    s.st.after_separator = m.after_separator;
    if (m.scan_start) idx.entries[size_t(m.place.current)] = s.start_entry;
    if (idx.count == 0) s.st.first_message = -1;
    s.st.unscanned = -1;
    if (s.out.cut(m.copy))
        platform::dos_seek(*s.out.file, m.copy);
    else s.out.file->write_error = true;
    return m.input;
}

// The mailbox cannot be opened (error: why): one that is not there may be created
// (the text asks); one that is there but cannot be read (no permission, a directory in
// its place) says why.
Outcome<ScanStatus> unopened_mailbox(const Catalogue& texts, const std::string& path, int error) {
    if (error == ENODEV)
        return failed(ScanStatus::not_regular, msg_format(texts, MSG_NOT_REGULAR_FILE, path.c_str()), error);
    if (error != ENOENT && error != ENOTDIR)
        return failed(ScanStatus::unreadable,
                      msg_format(texts, MSG_MAILBOX_UNREADABLE, path.c_str(), std::strerror(error)), error);
    return failed(ScanStatus::missing, msg_format(texts, MSG_CREATE_MAILBOX, path.c_str()), error);
}

// The working copy from from to to holds marker lines and nothing else.
bool only_markers(int fd, int64_t from, int64_t to) {
    MarkerScan marker;
    char buf[65536];
    for (int64_t at = from; at < to && marker.clean;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(sizeof buf), to - at));
        if (platform::pread_full(fd, buf, n, at) != int64_t(n)) return false;
        marker.feed(std::string_view(buf, n));
        at += int64_t(n);
    }
    return marker.is_marker();
}

// An MMDF box ends with the marker that closes its last message, which opened an
// entry of its own with nothing after it. A marker is no message: that entry is left
// out of the count, its record kept as the end of the last message (which the
// write-back closes with a marker of its own). The next scan counts it again and goes
// on from it, as if it had never been left out.
bool leave_out_closing_marker(Scan& s) {
    ScanState& S = s.st;
    MessageIndex& idx = s.index;
    if (!s.mmdf || !s.in_header || idx.count < 2 || s.current != idx.count - 1) return false;
    if (!only_markers(platform::dos_fd(*S.working_copy), idx.entries[size_t(s.current)].offset, s.st.copy_length))
        return false;
    --idx.count;
    S.closing_marker_left_out = true;
    return true;
}

// After an index-full stop: the rest of the mailbox, from the separator line where
// the scan stopped (which the working copy holds from at on), goes into the working
// copy as it stands, so that a write-back takes it from there (a durable copy that
// its recovery record can point to) rather than carrying it itself. Returns the bytes
// copied; 0 when it could not be done (the write-back then reads the mailbox).
int64_t copy_rest(int mailbox_fd, int copy_fd, int64_t from, int64_t at) {
    if (copy_fd < 0 || !platform::set_file_length(copy_fd, at)) return 0;
    const int64_t size = platform::file_size(mailbox_fd);
    if (size <= from) return 0;
    const int64_t n = size - from;
    if (!platform::copy_file_part(mailbox_fd, from, copy_fd, at, n)) {
        (void)platform::set_file_length(copy_fd, at);   // what the index does not cover is not read
        return 0;
    }
    return n;
}

// A full scan starts afresh: an empty index and text store, and the scan's state as
// before the first scan (the working copy aside). keep_changed: the marks' flag stays.
void reset_for_full_scan(ScanState& st, MessageIndex& idx, MailboxFlags& flags, bool keep_changed) {
    st.copy_length = 0;
    if (!keep_changed) flags.mailbox_changed = false;
    st.after_separator = false;   // the file's first separator starts message 1
    st.index_stale = false;
    idx.count = 0;
    clear_entry_text_store(idx.texts);
    idx.tagged_count = 0;
    st.unscanned = -1;
    st.first_message = -1;
    st.place = ScanPlace{};
    st.closing_marker_left_out = false;
}

bool index_usable(const MessageIndex& idx) {
    return idx.capacity >= 2 && idx.entries.size() >= size_t(idx.capacity);
}

}  // namespace
}  // namespace scan_reader

using namespace scan_reader;

Outcome<ScanStatus> scan_mailbox(const Settings& set, const Catalogue& texts, MailboxState& box, bool incremental,
                                 const ScanProgress& progress) {
    ScanState& S = box.scan;
    MessageIndex& idx = box.index;
    // Nothing to append to: a full scan, which keeps the marks' flag as it stands (the
    // caller set it for the new mail this scan reads).
    const bool keep_changed = incremental && !S.working_copy;
    if (keep_changed) incremental = false;
    auto give_up = [&](Outcome<ScanStatus> r) {
        if (!incremental) idx.count = 0;
        return r;
    };
    if (!index_usable(idx) && !allocate_index(idx, set.maxlet))
        return give_up(failed(ScanStatus::no_memory, msg_text(texts, MSG_NO_MEMORY)));

    // A FIFO, a device or the like is refused: nothing is read or created.
    platform::DosFile in = platform::dos_open_regular(set.mailbox_path, "r", platform::LineMode::binary);
    if (!in) return give_up(unopened_mailbox(texts, set.mailbox_path, errno));
    const auto full = [&] { return failed(ScanStatus::index_full, msg_format(texts, MSG_INDEX_FULL, idx.capacity)); };
    if (incremental && S.unscanned >= 0) {
        // The index is full: what was appended stays in the mailbox with the rest that
        // the earlier stop left out.
        int64_t len = platform::dos_file_length(set.mailbox_path);
        if (len >= 0) S.scanned_length = len;
        return full();
    }
    std::unique_ptr<char, FreeBuffer> buffers(
        static_cast<char*>(std::aligned_alloc(BUFFER_ALIGN, READ_BLOCK + 2 * COPY_SIDE_BLOCK)));
    if (!buffers) return give_up(failed(ScanStatus::no_memory, msg_text(texts, MSG_NO_MEMORY)));
    std::setvbuf(in.fp, nullptr, _IONBF, 0);   // the scan reads in large blocks itself

    Scan s(idx, S);
    configure_scan(s, set);
    if (progress) s.progress = &progress;
    const int64_t copy_at_start = incremental ? S.copy_length : 0;
    int64_t start = incremental ? S.scanned_length : 0;
    bool copy_room = false;
    if (!incremental) {
        close_working_copy(S);
        if (Outcome<WorkFileStatus> made = open_temp_file(set, texts, *S.work_files, set.line_mode(), S.working_copy);
            !made.ok()) {
            platform::dos_close(in);
            return give_up(failed(ScanStatus::no_work_file, made.text, made.error));
        }
        // The copy will be about as long as the mailbox: its disk room taken at once.
        const int64_t size = platform::file_size(platform::dos_fd(in));
        copy_room = size >= 0 && platform::dos_reserve_room(*S.working_copy, size);
        reset_for_full_scan(S, idx, box.flags, keep_changed);
        if (scan_in_parts(set, s, box.scan_tuning, in, start) && s.progress) progress(ScanStep::parts_done, idx.count);
    } else {
        if (S.closing_marker_left_out) ++idx.count;   // read on from the marker
        S.closing_marker_left_out = false;
        if (S.place.current < 0 || S.place.current > idx.count) S.place = ScanPlace{true, 0, idx.count};
        if (idx.count > 0) s.previous_start = idx.entries[idx.count - 1].offset;
    }
    s.in_header = S.place.in_header;
    s.status_seen = S.place.status_seen;
    s.current = S.place.current;
    s.subject_folds = S.place.subject_folds;
    s.start_entry = idx.entries[size_t(s.current)];
    seal_entry_text_store(idx.texts);   // the copy keeps its texts
    s.out.start(S.working_copy, buffers.get() + READ_BLOCK, buffers.get() + READ_BLOCK + COPY_SIDE_BLOCK);

    s.marks.push_back({S.copy_length, start, idx.count, S.place, S.after_separator, true});
    int64_t length_now = platform::dos_file_length(set.mailbox_path);
    ReadResult r{start, false};
    MailboxInput input{in, buffers.get(), 0, 0, {}};
    if (length_now >= 0 && length_now < start) {
        r.stop = length_now;   // the mailbox became shorter: nothing new to read
    } else if (platform::dos_seek(in, start)) {
        choose_input(s, box.scan_tuning, input, start);
        r = read_mailbox(s, input, start);
        if (r.cut) {
            give_back_cut(s, std::max<int64_t>(platform::file_size(platform::dos_fd(in)), 0));
        }
    }
    flush_texts(s);
    s.out.finish();
    S.rest_copied = 0;
    if (r.stopped && !s.out.failed) {
        S.rest_copied = copy_rest(platform::dos_fd(in), s.out.fd, r.stop, idx.entries[size_t(idx.count)].offset);
        S.copy_length = idx.entries[size_t(idx.count)].offset;   // the indexed part's end
    }
    if (copy_room) platform::dos_release_room(*S.working_copy);
    write_out_in_background(s.out.fd, S.copy_length - copy_at_start + S.rest_copied);
    platform::unmap_window(input.window);
    show_progress(s, true);
    // A mailbox cut short under its mapping is no fault of the working copy: the scan
    // ends at the last message it could copy whole.
    const bool copy_failed = s.out.failed && !s.out.input_gone;
    if (s.out.failed) r = {roll_back(s), false};
    const bool marker_left_out = !s.out.failed && !r.stopped && leave_out_closing_marker(s);
    S.place = ScanPlace{s.in_header, s.status_seen, s.current, s.subject_folds};

    if (r.stopped) {
        // What lies beyond the stop is kept by the write-back, not reported as new mail.
        int64_t len = platform::dos_file_length(set.mailbox_path);
        S.scanned_length = std::max(r.stop, len);
    } else {
        // Where reading ended, so mail appended during the scan is not read twice.
        S.scanned_length = r.stop;
        if (marker_left_out) {
            idx.entries[idx.count - 1].size = idx.entries[idx.count].offset - idx.entries[idx.count - 1].offset;
        } else if (idx.count > 0) {
            idx.entries[idx.count - 1].size = S.copy_length - idx.entries[idx.count - 1].offset;
            idx.entries[idx.count].offset = S.copy_length + 1;
        }
    }
    platform::dos_close(in);
    if (copy_failed) return failed(ScanStatus::work_file_error, msg_text(texts, MSG_WORK_FILE_ERROR));
    if (s.filled) return full();
    return {};
}
