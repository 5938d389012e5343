// The editor's commands: cursor movement, typing with insert and overwrite, word
// wrap at the right margin, splitting and joining lines, line commands, find, the
// margin and tab dialogs, the help screen and the two ways of leaving. A character
// is never lost: a full line refuses what it cannot hold, with a beep.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/utf8text.h"
#include "ruvex/core/klingel.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/mailbox/current.h"
#include "ruvex/mailbox/instr.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr int BOX_X = 15, BOX_Y = 17;
constexpr int NUMBER_WIDTH = 3;

bool& typed_into_last_column() { return current_mail.typing->typed_into_last_column; }

EditorState& st() { return editor_state(); }
int current_width() { return line_width(*st().current); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The first byte of the character at a column (from 1), or a blank beyond the end.
char char_at(int column) {
    if (column < 1) return ' ';
    const ColumnChar c = char_at_column(*st().current, column);
    return c.size > 0 ? st().current->text[c.offset] : ' ';
}

void mark_modified() {
    st().modified = true;
    ++st().changes;
}

// Moves the cursor to the line after (or before) the current one.
void to_next_line() {
    st().current = st().current->next;
    ++st().cursor_line;
}
void to_previous_line() {
    st().current = st().current->prev;
    --st().cursor_line;
}

// The characters from the column on form a new line after the current one, which
// ends the file line there; the cursor goes to the new line at the left margin.
// indent blanks go before the moved characters (as many as fit). False (nothing
// changed) without memory; the caller keeps the indent within the line's capacity.
bool split_line(int column, int indent = 0) {
    LineNode* line = st().current;
    LineNode* rest = insert_line_after(line);
    if (!rest) return false;
    const int at = int(std::min(char_at_column(*line, column).offset, size_t(line->length)));
    const int moved = line->length - at;
    char* text = line_room(rest, indent + moved);
    std::memset(text, ' ', size_t(indent));
    if (moved > 0) std::memcpy(text + indent, line->text + at, size_t(moved));
    rest->length = indent + moved;
    rest->joins_next = line->joins_next;
    line->joins_next = false;
    line->length = at;
    to_next_line();
    st().cursor_column = st().left_margin;
    mark_modified();
    draw_text_area();
    return true;
}

// Wraps the line after the character typed in column c. The word it ends, from the
// blank before it, goes with whatever follows it onto a new line below, which starts
// at the left margin; a word without a blank before it stays where it is and the
// rest of the line from the cursor goes below. The next line is never touched.
void wrap(int c) {
    const int cursor = st().cursor_column;
    int b = c;
    while (b > 1 && !is_blank(char_at(b))) --b;
    if (b <= 1) b = cursor - 1;
    const int moved = std::max(0, current_width() - b);
    const int indent = std::clamp(st().left_margin - 1, 0, LINE_CAPACITY - moved);
    if (split_line(b + 1, indent)) st().cursor_column = cursor - b + indent;
}

// A number dialog: the value changes only to a whole decimal number in the range.
void ask_number(int& value, CatalogueText title, int low, int high) {
    std::string answer = std::to_string(value);
    ask_in_box(BOX_X, BOX_Y, NUMBER_WIDTH, settings().colours.input, answer, msg_text(title));
    size_t first = answer.find_first_not_of(' ');
    if (first != std::string::npos) {
        size_t last = answer.find_last_not_of(' ');
        int number = 0;
        const char* begin = answer.data() + first;
        const char* end = answer.data() + last + 1;
        auto [ptr, ec] = std::from_chars(begin, end, number);
        if (ec == std::errc() && ptr == end && number >= low && number <= high) value = number;
    }
    draw_ruler();
}

}  // namespace

void reset_typing_state() { typed_into_last_column() = false; }

bool type_character(int ch) {
    if (!utf8_text() || ch < 0x80) {
        const char byte = char(ch);
        return type_text(std::string_view(&byte, 1), 1);
    }
    const char32_t cp = platform::cp437_to_unicode(uint8_t(ch));
    std::string bytes;
    platform::append_utf8(bytes, cp);
    return type_text(bytes, platform::char_columns(cp));
}

bool type_text(std::string_view bytes, int width) {
    EditorState& s = st();
    LineNode* line = s.current;
    const int column = s.cursor_column;
    const ColumnChar at = char_at_column(*line, column);
    const int line_columns = line_width(*line);
    const bool inside = at.size > 0;
    const bool replaces = inside && !s.insert_mode;
    const int grows = !inside ? column + width - 1 - line_columns : replaces ? width - at.width : width;
    // A full line takes no more characters, and the last column takes no second one
    // in a row: either would push a character out.
    if ((grows > 0 && line_columns + grows > LINE_CAPACITY) || column + width - 1 > LINE_CAPACITY ||
        (typed_into_last_column() && column >= LINE_CAPACITY)) {
        beep();
        return false;
    }
    mark_modified();
    const int pad = std::max(0, column - 1 - line_columns);
    char* text = line_room(line, line->length + pad + int(bytes.size()));
    if (pad > 0) {
        std::memset(text + line->length, ' ', size_t(pad));
        line->length += pad;
    }
    const size_t offset = std::min(at.offset, size_t(line->length));
    const size_t removed = replaces ? at.size : 0;
    std::memmove(text + offset + bytes.size(), text + offset + removed, size_t(line->length) - offset - removed);
    bytes.copy(text + offset, bytes.size());
    line->length += int(bytes.size()) - int(removed);
    typed_into_last_column() = column + width - 1 >= LINE_CAPACITY;
    s.cursor_column = column + width;
    draw_current_row();
    if (s.word_wrap && s.cursor_column > s.right_margin + 2) {
        typed_into_last_column() = false;   // the cursor goes on in the next line
        wrap(column);
    }
    return true;
}

void new_line() {
    EditorState& s = st();
    const bool last = s.cursor_line >= s.line_count;
    if (!s.insert_mode && !last) {
        down_key();
        home_key();
        return;
    }
    if (last) end_key();
    split_line(s.cursor_column);
}

void backspace_key() {
    EditorState& s = st();
    if (s.cursor_column > 1) {
        left_key();
        delete_key();
        return;
    }
    if (s.cursor_line == 1) return;
    // Join: as much of the line as the previous one can hold goes onto its end; a
    // rest that does not fit stays as the line below, so nothing is lost.
    LineNode* line = s.current;
    LineNode* above = line->prev;
    const int above_width = line_width(*above);
    const int moved = int(bytes_within(line_view(*line), LINE_CAPACITY - above_width));
    if (moved == 0 && line->length > 0) {
        beep();
        return;
    }
    const int join_column = above_width + 1;
    std::memcpy(line_room(above, above->length + moved) + above->length, line->text, size_t(moved));
    above->length += moved;
    if (moved == line->length) {
        above->joins_next = line->joins_next;
        remove_line(line);
    } else {
        // The rest stays below, of the one file line the user asked for.
        char* rest = line_room(line, line->length);
        std::memmove(rest, rest + moved, size_t(line->length - moved));
        line->length -= moved;
        above->joins_next = true;
    }
    s.current = above;
    --s.cursor_line;
    s.cursor_column = join_column;
    mark_modified();
    draw_text_area();
}

void delete_key() {
    LineNode* line = st().current;
    const ColumnChar at = char_at_column(*line, st().cursor_column);
    if (at.size > 0) {
        char* text = line_room(line, line->length);
        std::memmove(text + at.offset, text + at.offset + at.size, size_t(line->length) - at.offset - at.size);
        line->length -= int(at.size);
    }
    mark_modified();
    draw_current_row();
}

void tab_key() {
    EditorState& s = st();
    if (s.insert_mode) {
        do {
            if (!type_character(' ')) break;
        } while (s.cursor_column % s.tab_width != 0 && s.cursor_column < LINE_CAPACITY);
        return;
    }
    do ++s.cursor_column;
    while (s.cursor_column % s.tab_width != 0 && s.cursor_column < LINE_CAPACITY);
}

void home_key() { st().cursor_column = st().left_margin; }
void end_key() { st().cursor_column = current_width() + 1; }
// By characters: a wide one is passed over whole.
void left_key() {
    if (st().cursor_column > 1) st().cursor_column = char_at_column(*st().current, st().cursor_column - 1).column;
}
void right_key() {
    const ColumnChar at = char_at_column(*st().current, st().cursor_column);
    st().cursor_column = at.column + at.width;
}

void up_key() {
    if (st().cursor_line > 1) to_previous_line();
}

void down_key() {
    if (st().cursor_line < st().line_count) to_next_line();
}

void page_up() {
    for (int i = 0; i < screen_rows() - 5; ++i) up_key();
    draw_text_area();
}

void page_down() {
    EditorState& s = st();
    const int rows = screen_rows();
    for (int i = 0; i < rows - 4 && s.cursor_line < s.line_count; ++i) {
        if (s.cursor_line - s.top_line >= rows - 4) ++s.top_line;
        to_next_line();
    }
    draw_text_area();
}

void first_page() {
    st().cursor_line = st().top_line = 1;
    st().current = st().first;
    draw_text_area();
}

// As PgDn until the last line: the cursor goes there, the view follows it down.
void last_page() {
    EditorState& s = st();
    s.cursor_line = s.line_count;
    s.current = s.first->prev;
    if (s.cursor_line - s.top_line > screen_rows() - 4) s.top_line = s.cursor_line - (screen_rows() - 4);
    draw_text_area();
}

void word_right() {
    EditorState& s = st();
    const int length = current_width();
    int c = s.cursor_column;
    while (c <= length && !is_blank(char_at(c))) ++c;
    while (c <= length && is_blank(char_at(c))) ++c;
    s.cursor_column = std::min(c, length + 1);
}

void word_left() {
    EditorState& s = st();
    int c = std::max(1, s.cursor_column - 1);
    while (c > 1 && is_blank(char_at(c))) --c;
    while (c > 1 && !is_blank(char_at(c))) --c;
    if (c > 1 && is_blank(char_at(c))) ++c;
    s.cursor_column = c;
}

void insert_key() {
    st().insert_mode = !st().insert_mode;
    if (st().insert_mode) insert_cursor();
    else normal_cursor();
}

void switch_word_wrap() {
    st().word_wrap = !st().word_wrap;
    draw_ruler();
}

void ask_left_margin() { ask_number(st().left_margin, MSG_EDITOR_LEFT_MARGIN, 1, 39); }
void ask_right_margin() { ask_number(st().right_margin, MSG_EDITOR_RIGHT_MARGIN, 31, 159); }
void ask_tab_width() { ask_number(st().tab_width, MSG_EDITOR_TAB_WIDTH, 3, 19); }

void delete_line() {
    EditorState& s = st();
    if (s.line_count <= 1) return;
    LineNode* line = s.current;
    LineNode* after = line->next;
    const bool was_last = s.cursor_line == s.line_count;
    remove_line(line);
    if (was_last) {
        s.cursor_line = s.line_count;
        s.current = s.first->prev;
    } else {
        s.current = after;
    }
    mark_modified();
    draw_text_area();
}

void insert_empty_line() {
    LineNode* line = insert_line_before(st().current);
    if (!line) return;
    st().current = line;
    mark_modified();
    draw_text_area();
}

void find_text() {
    EditorState& s = st();
    std::string answer = s.search_text;
    ask_in_box(BOX_X, BOX_Y, SEARCH_TEXT_LIMIT, settings().colours.input, answer, msg_text(MSG_EDITOR_FIND));
    if (answer.empty()) {
        beep();
        return;
    }
    s.search_text = cut_to_limit(answer, SEARCH_TEXT_LIMIT);
    // Typed in code page 437; under charset utf-8 the lines are searched as UTF-8.
    std::string converted;
    std::string& pattern = utf8_text() ? (converted = platform::cp437_to_utf8(s.search_text)) : s.search_text;
    LineNode* line = s.current;
    for (int number = s.cursor_line; number <= s.line_count; ++number, line = line->next) {
        int pos = find_pattern(0, line_string(*line), pattern);
        if (pos >= 0) {
            s.current = line;
            s.cursor_line = number;
            s.cursor_column = column_of_offset(*line, size_t(pos));
            return;
        }
    }
    beep();
}

void save_and_leave() { st().quit = true; }

void leave_without_saving() {
    EditorState& s = st();
    if (!s.modified) {
        s.quit = true;
        return;
    }
    std::string answer = msg_text(MSG_NO);
    ask_in_box(BOX_X, BOX_Y, NUMBER_WIDTH, settings().colours.input, answer, msg_text(MSG_EDITOR_DISCARD));
    if (!answer.empty() && starts_with_nocase(msg_text(MSG_YES), answer)) {
        s.modified = false;
        s.quit = true;
    }
}

void editor_help() {
    const int cols = screen_cols(), rows = screen_rows();
    const platform::TextInfo cursor = platform::gettextinfo();
    std::vector<platform::Cell> saved = platform::save_rect(1, 1, cols, rows);
    if (saved.empty()) {
        platform::con_write(msg_text(MSG_SCREEN_NOT_SAVED));
        wait_seconds(1);
    }
    const uint8_t normal = settings().colours.normal;
    platform::textattr(normal);
    platform::clrscr();
    for (int n = MSG_EDITOR_HELP_1; n <= MSG_EDITOR_HELP_20; ++n)
        put_text(1, 2 + n - MSG_EDITOR_HELP_1, normal, msg_text(n));
    // The keys beyond the description's table, below its twenty rows.
    for (int n = MSG_EDITOR_HELP_UNDO; n <= MSG_EDITOR_HELP_PASTE; ++n)
        put_text(1, 22 + n - MSG_EDITOR_HELP_UNDO, normal, msg_text(n));
    wait_for_continue();
    if (!saved.empty()) {
        platform::restore_rect(1, 1, cols, rows, saved);
        platform::settextinfo(cursor);
    }
}
