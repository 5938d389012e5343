// Showing a message: the MIME choice box, the outside pager or viewer fed with a
// temporary copy of the message, and the built-in pager with its keys, its search and
// the weeding of header lines; and the window scroll the pager uses.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/utf8text.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/reading.h"
#include "ruvex/mailbox/encoded_words.h"
#include "ruvex/mailbox/header.h"
#include "ruvex/mailbox/instr.h"
#include "ruvex/send/send.h"

namespace {

constexpr size_t PAGER_PIECE = 2047;
constexpr size_t HEADER_VALUE_PIECE = 254;
constexpr size_t PATTERN_LIMIT = 60;
constexpr char DOUBLE_RULE = char(205);

void no_working_copy(const Settings& s, const Catalogue& texts) {
    put_colored(s, s.colours.highlight, msg_text(texts, MSG_NO_MESSAGES) + "\n");
}

// ---- the outside pager and viewer ----

// What follows the first colon of the header line at offset, its line end removed.
std::string header_value(platform::DosFile& wc, int64_t offset) {
    std::string line;
    platform::dos_flush(wc);
    if (!platform::dos_seek(wc, offset) || !platform::read_piece(wc, line, HEADER_VALUE_PIECE)) return {};
    size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    strip_newline(value);
    return value;
}

// Copies the message to a temporary file, runs the command made from the template
// with that file's name, and deletes the file once the command has ended.
void run_outside(const Settings& s, const Catalogue& texts, MailboxState& box, const std::string& templ, int n,
                 CopyMode mode, platform::LineMode line_mode) {
    platform::DosFile f = open_listed_work_file(s, "", line_mode);
    if (!f) {
        put_colored(s, s.colours.highlight, msg_text(texts, MSG_WORK_FILE_NOT_CREATED));
        return;
    }
    const std::string path = f.path;
    show_copy_outcome(s, copy_message(s, texts, box, n, f, mode));
    platform::dos_close(f);
    // A command that would be too long is not run.
    if (auto command = build_uucp_command(templ, path, "", ""))
        platform::dos_system(to_backslashes(*command));
    platform::dos_remove(path);
}

enum class MimeAnswer { text, nothing, viewer };

MimeAnswer ask_mime(const Settings& s, const Catalogue& texts, platform::DosFile& wc, const MessageEntry& e) {
    std::string type =
        (e.header_flags & HAVE_CONTENT_TYPE) ? header_value(wc, e.content_type_offset) : msg_text(texts, MSG_NONE);
    std::string encoding =
        (e.header_flags & HAVE_ENCODING) ? header_value(wc, e.encoding_offset) : msg_text(texts, MSG_NONE);
    const bool viewer = !s.multimedia.empty();
    const int choices = viewer ? 3 : 2;
    std::vector<std::string> lines = {
        msg_text(texts, MSG_MIME_DECLARES),   msg_format(texts, MSG_MIME_TYPE, type.c_str()),
        msg_text(texts, MSG_MIME_SENT_WITH),  msg_format(texts, MSG_MIME_ENCODING, encoding.c_str()),
        msg_text(texts, MSG_MIME_WHAT_TO_DO), msg_format(texts, MSG_MIME_CHOICE_COUNT, choices),
        msg_text(texts, MSG_MIME_SHOW_TEXT),  msg_text(texts, MSG_MIME_DO_NOT_SHOW)};
    if (viewer) {
        lines.push_back(msg_text(texts, MSG_MIME_VIEWER));
        lines.push_back(msg_format(texts, MSG_MIME_VIEWER_COMMAND, s.multimedia.c_str()));
    } else {
        lines.push_back(msg_text(texts, MSG_MIME_NO_VIEWER_1));
        lines.push_back(msg_text(texts, MSG_MIME_NO_VIEWER_2));
    }
    lines.push_back(msg_text(texts, MSG_MIME_FIELD_KEYS));
    lines.push_back(msg_format(texts, MSG_MIME_YOUR_CHOICE, choices));
    for (;;) {
        std::string answer = viewer ? "3" : "2";
        ask_in_box(3, 3, 1, s.colours.input, answer, msg_text(texts, MSG_MIME_TITLE), lines);
        if (answer == "1") return MimeAnswer::text;
        if (answer == "2") return MimeAnswer::nothing;
        if (answer == "3" && viewer) return MimeAnswer::viewer;
    }
}

// ---- the built-in pager ----

enum class PagerEnd { leave, restart };

struct Pager {
    Pager(const Catalogue& t, MailboxState& b) : texts(t), box(b) {}
    const Catalogue& texts;
    MailboxState& box;
    int n = 0;
    MessageRange range;
    bool weeding = true;
    bool in_header = true;
    bool previous_hidden = false;
    bool search_active = false;
    bool search_hit = false;
    bool skipping = false;   // the current line is hidden (its later pieces too)
    int column = 0;          // column of the current line, for the tab stops
    bool decoding = false;   // UTF-8 mode: the line is (part of) a From or Subject line
    std::string carry;       // UTF-8 mode: a character cut short at the end of a piece
    std::string pattern;
    std::string tail;        // end of the last piece, for a match across two pieces
    int prompt_row = 0;      // in the text window
};

int rows() { return screen_rows(); }
int cols() { return screen_cols(); }
void whole_screen() { platform::window(1, 1, cols(), rows()); }

bool utf8_mode(const Settings& s) { return s.charset == CHARSET_UTF8; }

// The title in UTF-8 mode: sender and subject decoded, and the precisions of the
// catalogue's %s conversions counted in display columns instead of bytes.
std::string utf8_title(const Catalogue& texts, int number, const std::string& from, const std::string& subject) {
    std::vector<int> precisions;
    const std::string format = string_precisions_removed(msg_text(texts, MSG_PAGER_TITLE), precisions);
    if (conversion_list(format) != expected_conversions(MSG_PAGER_TITLE) || precisions.size() != 2)
        return msg_format(texts, MSG_PAGER_TITLE, number, from.c_str(), subject.c_str());
    auto cut = [](const std::string& text, int columns) {
        // A stored field cut to its capacity may end inside a character: that end goes.
        std::string shown = decode_encoded_words(text.substr(0, text.size() - platform::incomplete_tail(text)));
        return columns < 0 ? shown : shown.substr(0, platform::columns_prefix(shown, columns));
    };
    std::string out;
    format_text(out, format.c_str(), number, cut(from, precisions[0]).c_str(), cut(subject, precisions[1]).c_str());
    return out;
}

// Clears the screen, writes the title and the rule, makes rows 3 on the text window.
void start_screen(const Settings& s, Pager& p) {
    const MessageEntry& e = p.box.index.entries[size_t(p.n)];
    whole_screen();
    platform::textattr(s.colours.normal);
    platform::clrscr();
    const std::string from = (e.header_flags & HAVE_FROM) ? std::string(entry_from(p.box.index.texts, e))
                                                          : msg_text(p.texts, MSG_UNKNOWN_SENDER);
    const std::string subject =
        (e.header_flags & HAVE_SUBJECT) ? std::string(entry_subject(p.box.index.texts, e)) : std::string();
    if (utf8_mode(s)) {
        // Cut before the last column, so that the cursor stays on the title row.
        const std::string title = utf8_title(p.texts, e.number, from, subject);
        platform::gotoxy(1, 1);
        platform::con_write_utf8(title.substr(0, platform::columns_prefix(title, cols() - 1)));
        platform::clreol();
    } else {
        put_text(s, 1, 1, s.colours.normal,
                 msg_format(p.texts, MSG_PAGER_TITLE, e.number, from.c_str(), subject.c_str()));
    }
    put_text(s, 1, 2, s.colours.message, fill_chars(cols(), DOUBLE_RULE));
    platform::window(1, 3, cols(), rows());
    platform::textattr(s.colours.normal);
    p.prompt_row = rows() - 2;
}

// The piece with every tab made blanks up to the next multiple of 8.
std::string expand_tabs(const Settings& s, Pager& p, const std::string& piece) {
    std::string out;
    out.reserve(piece.size());
    const bool utf8 = utf8_mode(s);
    for (char c : piece) {
        if (c == '\t') {
            do {
                out += ' ';
                ++p.column;
            } while (p.column % 8 != 0);
        } else {
            out += c;
            // In UTF-8 mode a continuation byte adds no column of its own.
            if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++p.column;
        }
    }
    return out;
}

// UTF-8 mode: the text of a piece with a character cut short at its end kept back
// for the next piece of the line, and encoded words of From and Subject decoded.
std::string utf8_piece_text(Pager& p, const std::string& text, bool line_end) {
    std::string whole = p.carry + text;
    p.carry.clear();
    if (!line_end) {
        const size_t keep = platform::incomplete_tail(whole);
        p.carry = whole.substr(whole.size() - keep);
        whole.resize(whole.size() - keep);
    }
    return p.decoding ? decode_encoded_words(whole) : whole;
}

// Writes one piece; a line end takes the cursor to column 1 of the next row.
void show_piece(const Settings& s, Pager& p, const std::string& piece) {
    const ColourSet& c = s.colours;
    bool line_end = !piece.empty() && piece.back() == '\n';
    std::string text = expand_tabs(s, p, line_end ? piece.substr(0, piece.size() - 1) : piece);
    platform::textattr(p.search_hit ? c.message : c.normal);
    // A CR, BS or BEL in the text must not hide what it says: shown as glyphs.
    if (utf8_mode(s))
        platform::con_write_utf8(utf8_piece_text(p, text, line_end));
    else
        platform::con_write_glyphs(text);
    platform::textattr(c.normal);
    if (line_end) platform::con_write("\n\r");
}

// Whether the line of this piece matches the search pattern; a long line comes in
// several pieces, and a match may run across the boundary of two of them.
void search_piece(Pager& p, const PieceReader& r) {
    std::string text = r.line_start ? r.piece : p.tail + r.piece;
    if (r.line_start || !p.search_hit) p.search_hit = find_pattern(0, text, p.pattern) != -1;
    size_t keep = std::min(text.size(), p.pattern.empty() ? 0 : p.pattern.size() - 1);
    p.tail = text.substr(text.size() - keep);
}

// Shows lines up to the next stop. False when the message ended first.
bool show_until_stop(const Settings& s, Pager& p, PieceReader& r) {
    const bool mmdf = s.mmdf[s.transport];
    while (r.next()) {
        if (r.line_start) {
            p.skipping = false;
            p.column = 0;
            p.carry.clear();
            if (p.in_header) {
                const HeaderKind kind = classify_line(s, r.piece);
                const bool folded = !r.piece.empty() && (r.piece[0] == ' ' || r.piece[0] == '\t');
                p.decoding = kind == HDR_FROM || kind == HDR_SUBJECT || (folded && p.decoding);
            } else {
                p.decoding = false;
            }
            if (p.in_header) {
                if (mmdf && classify_line(s, r.piece) == HDR_SEPARATOR) {
                    p.skipping = true;
                } else if (is_header_end(r.piece)) {
                    p.in_header = false;
                    p.previous_hidden = false;
                } else if (p.weeding && weedout_hides(r.piece, s.weedout, p.previous_hidden)) {
                    p.skipping = true;
                }
            }
        }
        if (p.skipping) continue;
        if (p.search_active) search_piece(p, r);
        show_piece(s, p, r.piece);
        // Stops come at line ends: a long line is shown whole.
        if (!r.ends_line() && r.piece.size() >= PAGER_PIECE) continue;
        if (p.search_hit) return true;
        if (!p.search_active && platform::wherey() == p.prompt_row) return true;
    }
    return false;
}

void clear_prompt_row(const Settings& s, const Pager& p) {
    platform::gotoxy(1, p.prompt_row);
    platform::textattr(s.colours.normal);
    platform::clreol();
}

// A text on the prompt row, the rest of the row cleared; never scrolls the window.
void write_prompt(const Settings& s, const Pager& p, uint8_t colour, const std::string& text) {
    platform::gotoxy(1, p.prompt_row);
    platform::textattr(colour);
    platform::con_write(text.substr(0, size_t(cols() - 1)));
    platform::textattr(s.colours.normal);
    platform::clreol();
}

// The terminal changed its size while the pager waited: the text window, the rule
// and the prompt row follow the new size; the text shown stays where it is.
void follow_resize(const Settings& s, Pager& p) {
    if (!platform::console_take_resize()) return;
    if (p.prompt_row + 2 <= rows()) clear_prompt_row(s, p);   // a larger screen: text now
    put_text(s, 1, 2, s.colours.message, fill_chars(cols(), DOUBLE_RULE));
    platform::window(1, 3, cols(), rows());
    p.prompt_row = rows() - 2;
    platform::gotoxy(1, p.prompt_row);
}

long percentage_read(const Pager& p, int64_t position) {
    const int64_t size = p.box.index.entries[size_t(p.n)].size;
    if (size <= 0) return 99;
    int64_t percent = 100 - (p.range.end - position) * 100 / size;
    if (percent > 99) percent = 99;
    if (percent < 0) percent = 0;
    return long(percent);
}

void search_command(const Settings& s, Pager& p) {
    const ColourSet& c = s.colours;
    write_prompt(s, p, c.message, msg_text(p.texts, MSG_SEARCH_PROMPT));
    platform::textattr(c.message);
    std::string input;
    get_line(input, int(PATTERN_LIMIT));
    if (input.size() > PATTERN_LIMIT) input.resize(PATTERN_LIMIT);
    // The keyboard gives code page 437 bytes; UTF-8 text is searched in UTF-8.
    if (!input.empty()) p.pattern = utf8_mode(s) ? platform::cp437_to_utf8(input) : input;
    clear_prompt_row(s, p);
    p.search_active = !p.pattern.empty();
    p.tail.clear();
    if (p.search_active) {
        scroll_window(1);
        platform::gotoxy(1, p.prompt_row - 1);
    } else {
        scroll_window(0);
        platform::gotoxy(1, 1);
    }
}

PagerEnd show_message_pages(const Settings& s, Pager& p) {
    const ColourSet& c = s.colours;
    MessageEntry& e = p.box.index.entries[size_t(p.n)];
    p.in_header = true;
    p.previous_hidden = false;
    p.skipping = false;
    mark_read(p.box.flags, e);
    start_screen(s, p);
    p.search_hit = p.search_active = false;
    p.pattern.clear();
    platform::dos_flush(*p.box.scan.working_copy);
    PieceReader r(*p.box.scan.working_copy, p.range.start, p.range.end, PAGER_PIECE);

    for (;;) {
        bool stopped = show_until_stop(s, p, r);
        int64_t position = r.position();
        if (stopped) {
            char prompt[512];
            std::snprintf(prompt, sizeof prompt, "%s (%2ld%%) ",
                          msg_text(p.texts, p.search_hit ? MSG_PAGER_FOUND : MSG_PAGER_MORE).c_str(),
                          percentage_read(p, position));
            write_prompt(s, p, c.input, prompt);
        } else {
            write_prompt(s, p, c.input, msg_text(p.texts, MSG_PAGER_END));
        }
        int key = wait_for_key();
        follow_resize(s, p);
        p.search_hit = false;
        const bool more = stopped && position < p.range.end - 1;
        switch (key) {
        case KEY_NONE:   // input has ended
            return PagerEnd::leave;
        case KEY_ENTER:
            if (more) {
                clear_prompt_row(s, p);
                scroll_window(1);
                platform::gotoxy(1, p.prompt_row - 1);
                p.search_active = false;
            }
            break;
        case '/':
            search_command(s, p);
            break;
        case '?':
        case KEY_F1:
            write_prompt(s, p, c.message, msg_text(p.texts, MSG_PAGER_HELP));
            wait_for_key();
            clear_prompt_row(s, p);
            break;
        case 'a':
            return PagerEnd::restart;
        case 'h':
            p.weeding = !p.weeding;
            return PagerEnd::restart;
        case 'i':
        case 'q':
            return PagerEnd::leave;
        default:
            if (!more) return PagerEnd::leave;
            platform::textattr(c.normal);
            platform::clrscr();
            p.search_active = false;
            break;
        }
    }
}

}  // namespace

void scroll_window(int n) {
    platform::TextInfo t = platform::gettextinfo();
    platform::scroll_window(t.win_left, t.win_top, t.win_right, t.win_bottom, n, t.attr);
}

void page_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n) {
    if (!box.scan.working_copy) {
        no_working_copy(s, texts);
        return;
    }
    Pager p(texts, box);
    p.n = n;
    if (!message_range(box.index, n, p.range)) return;
    p.weeding = true;
    for (;;) {
        PagerEnd end = show_message_pages(s, p);
        whole_screen();
        if (end == PagerEnd::leave) return;
    }
}

void read_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n) {
    const MessageIndex& idx = box.index;
    if (n < 0 || n >= idx.count) return;
    const MessageEntry& e = idx.entries[size_t(n)];
    if ((e.header_flags & HAVE_MIME_VERSION) && s.enablemime) {
        if (!box.scan.working_copy) {
            no_working_copy(s, texts);
            return;
        }
        switch (ask_mime(s, texts, *box.scan.working_copy, e)) {
        case MimeAnswer::text:
            break;
        case MimeAnswer::nothing:
            return;
        case MimeAnswer::viewer:
            run_outside(s, texts, box, s.multimedia, n, COPY_WHOLE, platform::LineMode::binary);
            return;
        }
    }
    if (s.pager.empty()) {
        page_message(s, texts, box, n);
        return;
    }
    if (!box.scan.working_copy) {
        no_working_copy(s, texts);
        return;
    }
    run_outside(s, texts, box, s.pager, n, COPY_WEEDED, s.line_mode());
}

void show_copy_outcome(const Settings& s, const Outcome<CopyStatus>& r) {
    switch (r.status) {
    case CopyStatus::done:
        return;
    case CopyStatus::no_messages:
        put_colored(s, s.colours.highlight, r.text + "\n");
        return;
    case CopyStatus::write_failed:
        break;
    }
    exit_ruvex(1, r.text);
}
