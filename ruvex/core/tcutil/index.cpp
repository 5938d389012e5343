// The message index on the main screen: one line per message from row 4, paged so
// that the selected message is always visible, with the selection bar in the message
// colour; moving within a page rewrites only the two lines that changed.
#include <cstdio>

#include "platform/screen.h"
#include "platform/utf8text.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/encoded_words.h"

namespace {

constexpr int INDEX_FIRST_ROW = 4;
constexpr size_t SENDER_LIMIT = 256;

bool is_blank(char c) { return c == ' '; }

// Position of the opening bracket that matches the closing one at `close`, walking
// backwards and ignoring brackets between double quotes; npos when there is none.
size_t matching_open(const std::string& text, size_t close, char open) {
    bool in_quotes = false;
    for (size_t i = close; i-- > 0;) {
        if (text[i] == '"')
            in_quotes = !in_quotes;
        else if (text[i] == open && !in_quotes)
            return i;
    }
    return std::string::npos;
}

// The console obeys these bytes instead of showing them; in an index line they
// would move the cursor or ring the bell, so they are shown as blanks.
void blank_console_controls(std::string& line) {
    for (char& c : line)
        if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
}

// Columns of the sender and most columns of the subject in an index line.
constexpr int NAME_COLUMNS = 27;
constexpr int SUBJECT_COLUMNS = 25;

// A stored field cut to its capacity may end inside a character: that end goes.
std::string whole_characters(const std::string& text) {
    return text.substr(0, text.size() - platform::incomplete_tail(text));
}

// The index line in UTF-8 mode: encoded words decoded, the sender and the subject
// cut by display columns, so that wide characters keep the columns of the line.
std::string utf8_index_line(const MessageEntry& e, const std::string& name, const std::string& date,
                            const std::string& subject) {
    char head[16];
    std::snprintf(head, sizeof head, "%c%c%c%3d ", (e.status & STATUS_TAGGED) ? 'T' : ' ',
                  (e.status & STATUS_DELETED) ? 'D' : ' ', (e.status & STATUS_READ) ? ' ' : 'N', e.number);
    char middle[48];
    std::snprintf(middle, sizeof middle, " %-12.12s %5ld ", date.c_str(), long(e.size));
    const std::string shown_subject = decode_encoded_words(whole_characters(subject));
    return head + platform::fit_columns(decode_encoded_words(whole_characters(name)), NAME_COLUMNS) + middle +
           shown_subject.substr(0, platform::columns_prefix(shown_subject, SUBJECT_COLUMNS));
}

void draw_line_at(const Settings& s, const Catalogue& texts, const MessageIndex& index, int position, int row) {
    platform::gotoxy(1, row);
    show_index_line(s, texts, index.texts, index.entries[size_t(position)]);
}

}  // namespace

int page_size(const Settings& s) {
    int rows = screen_rows();
    return s.help == 0 ? rows - 15 : rows - 9;
}

std::string sender_name(const std::string& from) {
    size_t last = from.size();
    while (last > 0 && is_blank(from[last - 1])) --last;
    std::string result = from;
    if (last > 0) {
        size_t close = last - 1;
        if (from[close] == ')') {
            size_t open = matching_open(from, close, '(');
            if (open != std::string::npos) result = from.substr(open + 1, close - open - 1);
        } else if (from[close] == '>') {
            size_t open = matching_open(from, close, '<');
            // Up to the character before the bracket, normally the blank between
            // name and address.
            if (open != std::string::npos && open > 0) result = from.substr(0, open - 1);
        }
    }
    return cut_to_limit(result, SENDER_LIMIT);
}

std::string strip_enclosing(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::string rest = text.substr(first);
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '<') &&
        (rest.back() == '"' || rest.back() == '>')) {
        rest.pop_back();
        if (!rest.empty()) rest.erase(0, 1);
    }
    return rest;
}

void show_index_line(const Settings& s, const Catalogue& texts, const EntryTexts& entry_texts, const MessageEntry& e) {
    std::string name = (e.header_flags & HAVE_FROM)
                           ? strip_enclosing(sender_name(std::string(entry_from(entry_texts, e))))
                           : msg_text(texts, MSG_UNKNOWN_SENDER);
    const std::string date = (e.header_flags & HAVE_DATE) ? std::string(entry_date(entry_texts, e)) : std::string();
    const std::string subject =
        (e.header_flags & HAVE_SUBJECT) ? std::string(entry_subject(entry_texts, e)) : std::string();
    const bool utf8 = s.charset == CHARSET_UTF8;
    std::string text;
    if (utf8) {
        text = utf8_index_line(e, name, date, subject);
    } else {
        char line[128];
        std::snprintf(line, sizeof line, "%c%c%c%3d %-27.27s %-12.12s %5ld %.25s",
                      (e.status & STATUS_TAGGED) ? 'T' : ' ', (e.status & STATUS_DELETED) ? 'D' : ' ',
                      (e.status & STATUS_READ) ? ' ' : 'N', e.number, name.c_str(), date.c_str(),
                      long(e.size), subject.c_str());
        text = line;
    }
    blank_console_controls(text);
    // Wide numbers (a size of a megabyte or more, message numbers from 10000) make the
    // line longer than the row; the rest would run into the next index row.
    const platform::TextInfo info = platform::gettextinfo();
    size_t room = info.win_right >= info.cur_x ? size_t(info.win_right - info.cur_x + 1) : 0;
    platform::clreol();
    if (utf8) {
        platform::con_write_utf8(text.substr(0, platform::columns_prefix(text, int(room))));
        return;
    }
    if (text.size() > room) text.resize(room);
    platform::con_write(text);
}

void show_index(const Settings& s, const Catalogue& texts, IndexView& v, ConsoleState& console,
                const MessageIndex& index, int current) {
    const ColourSet& colours = s.colours;
    int count = index.count;
    if (count < 1) {
        show_message(s, console, msg_text(texts, MSG_NO_MESSAGES));
        return;
    }
    if (current >= count) current = count - 1;
    if (current < 0) current = 0;
    int page = page_size(s);
    if (page < 1) page = 1;

    while (v.index_top + page <= current) v.index_top += page;
    while (current < v.index_top) v.index_top -= page;
    if (count - page < v.index_top) v.index_top = count - page;
    if (v.index_top < 0) v.index_top = 0;

    platform::textattr(colours.normal);
    if (v.index_top == v.drawn_top && console.screen_valid) {
        // Same page: only the old selection loses its bar.
        if (v.drawn_current >= v.index_top && v.drawn_current < v.index_top + page && v.drawn_current < count)
            draw_line_at(s, texts, index, v.drawn_current, v.drawn_current - v.index_top + INDEX_FIRST_ROW);
    } else {
        for (int r = 0; r < page; ++r) {
            platform::gotoxy(1, r + INDEX_FIRST_ROW);
            if (v.index_top + r < count) {
                show_index_line(s, texts, index.texts, index.entries[size_t(v.index_top + r)]);
                platform::textattr(colours.normal);
            } else {
                platform::clreol();
            }
        }
    }

    platform::textattr(colours.message);
    draw_line_at(s, texts, index, current, current - v.index_top + INDEX_FIRST_ROW);

    v.drawn_current = current;
    v.drawn_top = v.index_top;
    console.screen_valid = true;
    platform::textattr(colours.normal);
}
