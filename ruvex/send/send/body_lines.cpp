// Body lines made from a source as they are written: the prepared reply text's rule and
// the given file's rule applied to text in blocks, with the count of lines and the look
// at their bytes that the header needs, so that the body file need not be read again.
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr size_t PIECE_LIMIT = 255;
constexpr char END_OF_FILE_MARK = 26;
// Lines are gathered into blocks of about this size before they are written.
constexpr size_t WRITE_BLOCK = size_t(1) << 20;

bool holds(std::string_view text, char c) { return !text.empty() && std::memchr(text.data(), c, text.size()); }

}   // namespace

BodyLines::BodyLines(const Settings& s, platform::DosFile& out_file, BodyRule r)
    : file(out_file), rule(r), quote(s.quote), eol(out_file.mode == platform::LineMode::text ? "\r\n" : "\n") {
    out.reserve(WRITE_BLOCK + 2 * PIECE_LIMIT + 4);
}

void BodyLines::write_out() {
    if (out.empty()) return;
    scan.feed(out);
    platform::dos_write_raw(file, out.data(), out.size());
    bytes += int64_t(out.size());
    out.clear();
}

void BodyLines::body_line(std::string_view l) {
    // A line holds no CR and no line feed by now (strip_newline of write_line). It
    // counts once for each piece of 255 (a quote prefix longer than that makes longer
    // lines).
    out.append(l);
    out.append(eol);
    lines += l.size() <= PIECE_LIMIT ? 1 : int((l.size() + PIECE_LIMIT - 1) / PIECE_LIMIT);
    if (out.size() >= WRITE_BLOCK) write_out();
}

void BodyLines::whole_line(std::string_view l) {
    if (rule == BodyRule::prepared_reply) {
        // Cut at its line end and at the end-of-file mark, then in lines of 255, each
        // after the first behind the quote prefix.
        l = up_to_newline(l);
        const size_t mark = l.find(END_OF_FILE_MARK);
        if (mark != std::string_view::npos) l = l.substr(0, mark);
        const std::string& prefix = quote;
        const size_t room = prefix.size() < PIECE_LIMIT ? PIECE_LIMIT - prefix.size() : 1;
        body_line(l.substr(0, PIECE_LIMIT));
        l.remove_prefix(std::min(l.size(), PIECE_LIMIT));
        while (!l.empty()) {
            const std::string more = prefix + std::string(l.substr(0, room));
            body_line(up_to_newline(more));
            l.remove_prefix(std::min(l.size(), room));
        }
        return;
    }
    // Pieces of at most 255 characters; a line end right behind a full piece belongs
    // to it, and so does a CR there, with the line feed behind it if there is one
    // (read_body_piece reading a file in binary mode).
    if (l.empty()) {
        body_line(l);
        return;
    }
    size_t at = 0;
    while (at < l.size()) {
        const size_t take = std::min(PIECE_LIMIT, l.size() - at);
        body_line(up_to_newline(l.substr(at, take)));
        at += take;
        if (take < PIECE_LIMIT || at == l.size()) break;
        if (l[at] == '\r') ++at;
    }
}

void BodyLines::text(std::string_view t) {
    while (!t.empty()) {
        const void* lf = std::memchr(t.data(), '\n', t.size());
        if (!lf) {
            partial.append(t);
            return;
        }
        const size_t n = size_t(static_cast<const char*>(lf) - t.data());
        if (partial.empty()) {
            whole_line(t.substr(0, n));
        } else {
            partial.append(t.substr(0, n));
            whole_line(partial);
            partial.clear();
        }
        t.remove_prefix(n + 1);
    }
}

bool BodyLines::plain(std::string_view part) const {
    return !holds(part, '\r') && (rule == BodyRule::given_file || !holds(part, END_OF_FILE_MARK));
}

bool BodyLines::plain_lead(std::string_view a) {
    // The lead is the quote prefix line after line: looked at once.
    if (a.data() != lead_seen.data() || a.size() != lead_seen.size()) {
        lead_seen = a;
        lead_plain = plain(a) && !holds(a, '\n');
    }
    return lead_plain;
}

void BodyLines::line(std::string_view a, std::string_view b) {
    if (plain(b)) plain_line(a, b);
    else joined_line(a, b);
}

void BodyLines::joined_line(std::string_view a, std::string_view b) {
    partial.append(a);
    partial.append(b);
    whole_line(partial);
    partial.clear();
}

void BodyLines::plain_line(std::string_view a, std::string_view b) {
    // The common line: short, nothing before it, nothing to cut.
    if (partial.empty() && a.size() + b.size() <= PIECE_LIMIT && (a.empty() || plain_lead(a))) {
        out.append(a);
        body_line(b);
        return;
    }
    joined_line(a, b);
}

bool BodyLines::finish() {
    if (!partial.empty()) {
        whole_line(partial);
        partial.clear();
    }
    write_out();
    return platform::dos_flush(file) && !file.write_error;
}

KnownBody known_from(const BodyLines& out) {
    KnownBody k;
    k.valid = out.file.fp && platform::own_regular_file(platform::dos_fd(out.file), k.id);
    k.mode = out.file.mode;
    k.bytes = out.bytes;
    k.lines = out.lines;
    k.scan = out.scan;
    return k;
}
