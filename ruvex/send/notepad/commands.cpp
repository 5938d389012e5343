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
#include "ruvex/mailbox/instr.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr int BOX_X = 15, BOX_Y = 17;
constexpr int NUMBER_WIDTH = 3;

int current_width(Editor ed) { return line_width(ed.settings, *ed.state.current); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The first byte of the character at a column (from 1), or a blank beyond the end.
char char_at(Editor ed, int column) {
    if (column < 1) return ' ';
    const LineNode& line = *ed.state.current;
    const ColumnChar c = char_at_column(ed.settings, line, column);
    return c.size > 0 ? line.text[c.offset] : ' ';
}

void mark_modified(EditorState& s) {
    s.modified = true;
    ++s.changes;
}

// Moves the cursor to the line after (or before) the current one.
void to_next_line(EditorState& s) {
    s.current = s.current->next;
    ++s.cursor_line;
}
void to_previous_line(EditorState& s) {
    s.current = s.current->prev;
    --s.cursor_line;
}

// The characters from the column on form a new line after the current one, which
// ends the file line there; the cursor goes to the new line at the left margin.
// indent blanks go before the moved characters (as many as fit). False (nothing
// changed) without memory; the caller keeps the indent within the line's capacity.
bool split_line(Editor ed, int column, int indent = 0) {
    EditorState& s = ed.state;
    LineNode* line = s.current;
    LineNode* rest = insert_line_after(ed, line);
    if (!rest) return false;
    const int at = int(std::min(char_at_column(ed.settings, *line, column).offset, size_t(line->length)));
    const int moved = line->length - at;
    char* text = line_room(rest, indent + moved);
    std::memset(text, ' ', size_t(indent));
    if (moved > 0) std::memcpy(text + indent, line->text + at, size_t(moved));
    rest->length = indent + moved;
    rest->joins_next = line->joins_next;
    line->joins_next = false;
    line->length = at;
    to_next_line(s);
    s.cursor_column = s.left_margin;
    mark_modified(s);
    draw_text_area(ed);
    return true;
}

// Wraps the line after the character typed in column c. The word it ends, from the
// blank before it, goes with whatever follows it onto a new line below, which starts
// at the left margin; a word without a blank before it stays where it is and the
// rest of the line from the cursor goes below. The next line is never touched.
void wrap(Editor ed, int c) {
    EditorState& s = ed.state;
    const int cursor = s.cursor_column;
    int b = c;
    while (b > 1 && !is_blank(char_at(ed, b))) --b;
    if (b <= 1) b = cursor - 1;
    const int moved = std::max(0, current_width(ed) - b);
    const int indent = std::clamp(s.left_margin - 1, 0, LINE_CAPACITY - moved);
    if (split_line(ed, b + 1, indent)) s.cursor_column = cursor - b + indent;
}

// A number dialog: the value (one of the state's) changes only to a whole decimal
// number in the range.
void ask_number(Editor ed, int& value, CatalogueText title, int low, int high) {
    std::string answer = std::to_string(value);
    ask_in_box(BOX_X, BOX_Y, NUMBER_WIDTH, ed.settings.colours.input, answer, msg_text(ed.texts, title));
    size_t first = answer.find_first_not_of(' ');
    if (first != std::string::npos) {
        size_t last = answer.find_last_not_of(' ');
        int number = 0;
        const char* begin = answer.data() + first;
        const char* end = answer.data() + last + 1;
        auto [ptr, ec] = std::from_chars(begin, end, number);
        if (ec == std::errc() && ptr == end && number >= low && number <= high) value = number;
    }
    draw_ruler(ed);
}

}  // namespace

void reset_typing_state(TypingState& typing) { typing.typed_into_last_column = false; }

bool type_character(Editor ed, int ch) {
    if (!utf8_text(ed.settings) || ch < 0x80) {
        const char byte = char(ch);
        return type_text(ed, std::string_view(&byte, 1), 1);
    }
    const char32_t cp = platform::cp437_to_unicode(uint8_t(ch));
    std::string bytes;
    platform::append_utf8(bytes, cp);
    return type_text(ed, bytes, platform::char_columns(cp));
}

bool type_text(Editor ed, std::string_view bytes, int width) {
    EditorState& s = ed.state;
    bool& typed_into_last_column = ed.typing.typed_into_last_column;
    LineNode* line = s.current;
    const int column = s.cursor_column;
    const ColumnChar at = char_at_column(ed.settings, *line, column);
    const int line_columns = line_width(ed.settings, *line);
    const bool inside = at.size > 0;
    const bool replaces = inside && !s.insert_mode;
    const int grows = !inside ? column + width - 1 - line_columns : replaces ? width - at.width : width;
    // A full line takes no more characters, and the last column takes no second one
    // in a row: either would push a character out.
    if ((grows > 0 && line_columns + grows > LINE_CAPACITY) || column + width - 1 > LINE_CAPACITY ||
        (typed_into_last_column && column >= LINE_CAPACITY)) {
        beep();
        return false;
    }
    mark_modified(s);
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
    typed_into_last_column = column + width - 1 >= LINE_CAPACITY;
    s.cursor_column = column + width;
    draw_current_row(ed);
    if (s.word_wrap && s.cursor_column > s.right_margin + 2) {
        typed_into_last_column = false;   // the cursor goes on in the next line
        wrap(ed, column);
    }
    return true;
}

void new_line(Editor ed) {
    EditorState& s = ed.state;
    const bool last = s.cursor_line >= s.line_count;
    if (!s.insert_mode && !last) {
        down_key(ed);
        home_key(ed);
        return;
    }
    if (last) end_key(ed);
    split_line(ed, s.cursor_column);
}

void backspace_key(Editor ed) {
    EditorState& s = ed.state;
    if (s.cursor_column > 1) {
        left_key(ed);
        delete_key(ed);
        return;
    }
    if (s.cursor_line == 1) return;
    // Join: as much of the line as the previous one can hold goes onto its end; a
    // rest that does not fit stays as the line below, so nothing is lost.
    LineNode* line = s.current;
    LineNode* above = line->prev;
    const int above_width = line_width(ed.settings, *above);
    const int moved = int(bytes_within(ed.settings, line_view(*line), LINE_CAPACITY - above_width));
    if (moved == 0 && line->length > 0) {
        beep();
        return;
    }
    const int join_column = above_width + 1;
    std::memcpy(line_room(above, above->length + moved) + above->length, line->text, size_t(moved));
    above->length += moved;
    if (moved == line->length) {
        above->joins_next = line->joins_next;
        remove_line(ed, line);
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
    mark_modified(s);
    draw_text_area(ed);
}

void delete_key(Editor ed) {
    EditorState& s = ed.state;
    LineNode* line = s.current;
    const ColumnChar at = char_at_column(ed.settings, *line, s.cursor_column);
    if (at.size > 0) {
        char* text = line_room(line, line->length);
        std::memmove(text + at.offset, text + at.offset + at.size, size_t(line->length) - at.offset - at.size);
        line->length -= int(at.size);
    }
    mark_modified(s);
    draw_current_row(ed);
}

void tab_key(Editor ed) {
    EditorState& s = ed.state;
    if (s.insert_mode) {
        do {
            if (!type_character(ed, ' ')) break;
        } while (s.cursor_column % s.tab_width != 0 && s.cursor_column < LINE_CAPACITY);
        return;
    }
    do ++s.cursor_column;
    while (s.cursor_column % s.tab_width != 0 && s.cursor_column < LINE_CAPACITY);
}

void home_key(Editor ed) { ed.state.cursor_column = ed.state.left_margin; }
void end_key(Editor ed) { ed.state.cursor_column = current_width(ed) + 1; }
// By characters: a wide one is passed over whole.
void left_key(Editor ed) {
    EditorState& s = ed.state;
    if (s.cursor_column > 1) s.cursor_column = char_at_column(ed.settings, *s.current, s.cursor_column - 1).column;
}
void right_key(Editor ed) {
    EditorState& s = ed.state;
    const ColumnChar at = char_at_column(ed.settings, *s.current, s.cursor_column);
    s.cursor_column = at.column + at.width;
}

void up_key(Editor ed) {
    if (ed.state.cursor_line > 1) to_previous_line(ed.state);
}

void down_key(Editor ed) {
    if (ed.state.cursor_line < ed.state.line_count) to_next_line(ed.state);
}

void page_up(Editor ed) {
    for (int i = 0; i < screen_rows() - 5; ++i) up_key(ed);
    draw_text_area(ed);
}

void page_down(Editor ed) {
    EditorState& s = ed.state;
    const int rows = screen_rows();
    for (int i = 0; i < rows - 4 && s.cursor_line < s.line_count; ++i) {
        if (s.cursor_line - s.top_line >= rows - 4) ++s.top_line;
        to_next_line(s);
    }
    draw_text_area(ed);
}

void first_page(Editor ed) {
    EditorState& s = ed.state;
    s.cursor_line = s.top_line = 1;
    s.current = s.first;
    draw_text_area(ed);
}

// As PgDn until the last line: the cursor goes there, the view follows it down.
void last_page(Editor ed) {
    EditorState& s = ed.state;
    s.cursor_line = s.line_count;
    s.current = s.first->prev;
    if (s.cursor_line - s.top_line > screen_rows() - 4) s.top_line = s.cursor_line - (screen_rows() - 4);
    draw_text_area(ed);
}

void word_right(Editor ed) {
    EditorState& s = ed.state;
    const int length = current_width(ed);
    int c = s.cursor_column;
    while (c <= length && !is_blank(char_at(ed, c))) ++c;
    while (c <= length && is_blank(char_at(ed, c))) ++c;
    s.cursor_column = std::min(c, length + 1);
}

void word_left(Editor ed) {
    EditorState& s = ed.state;
    int c = std::max(1, s.cursor_column - 1);
    while (c > 1 && is_blank(char_at(ed, c))) --c;
    while (c > 1 && !is_blank(char_at(ed, c))) --c;
    if (c > 1 && is_blank(char_at(ed, c))) ++c;
    s.cursor_column = c;
}

void insert_key(Editor ed) {
    EditorState& s = ed.state;
    s.insert_mode = !s.insert_mode;
    if (s.insert_mode) insert_cursor();
    else normal_cursor();
}

void switch_word_wrap(Editor ed) {
    ed.state.word_wrap = !ed.state.word_wrap;
    draw_ruler(ed);
}

void ask_left_margin(Editor ed) { ask_number(ed, ed.state.left_margin, MSG_EDITOR_LEFT_MARGIN, 1, 39); }
void ask_right_margin(Editor ed) { ask_number(ed, ed.state.right_margin, MSG_EDITOR_RIGHT_MARGIN, 31, 159); }
void ask_tab_width(Editor ed) { ask_number(ed, ed.state.tab_width, MSG_EDITOR_TAB_WIDTH, 3, 19); }

void delete_line(Editor ed) {
    EditorState& s = ed.state;
    if (s.line_count <= 1) return;
    LineNode* line = s.current;
    LineNode* after = line->next;
    const bool was_last = s.cursor_line == s.line_count;
    remove_line(ed, line);
    if (was_last) {
        s.cursor_line = s.line_count;
        s.current = s.first->prev;
    } else {
        s.current = after;
    }
    mark_modified(s);
    draw_text_area(ed);
}

void insert_empty_line(Editor ed) {
    EditorState& s = ed.state;
    LineNode* line = insert_line_before(ed, s.current);
    if (!line) return;
    s.current = line;
    mark_modified(s);
    draw_text_area(ed);
}

void find_text(Editor ed) {
    EditorState& s = ed.state;
    std::string answer = s.search_text;
    ask_in_box(BOX_X, BOX_Y, SEARCH_TEXT_LIMIT, ed.settings.colours.input, answer, msg_text(ed.texts, MSG_EDITOR_FIND));
    if (answer.empty()) {
        beep();
        return;
    }
    s.search_text = cut_to_limit(answer, SEARCH_TEXT_LIMIT);
    // Typed in code page 437; under charset utf-8 the lines are searched as UTF-8.
    std::string converted;
    std::string& pattern =
        utf8_text(ed.settings) ? (converted = platform::cp437_to_utf8(s.search_text)) : s.search_text;
    LineNode* line = s.current;
    for (int number = s.cursor_line; number <= s.line_count; ++number, line = line->next) {
        int pos = find_pattern(0, line_string(*line), pattern);
        if (pos >= 0) {
            s.current = line;
            s.cursor_line = number;
            s.cursor_column = column_of_offset(ed.settings, *line, size_t(pos));
            return;
        }
    }
    beep();
}

void save_and_leave(Editor ed) { ed.state.quit = true; }

void leave_without_saving(Editor ed) {
    EditorState& s = ed.state;
    if (!s.modified) {
        s.quit = true;
        return;
    }
    std::string answer = msg_text(ed.texts, MSG_NO);
    ask_in_box(BOX_X, BOX_Y, NUMBER_WIDTH, ed.settings.colours.input, answer, msg_text(ed.texts, MSG_EDITOR_DISCARD));
    if (!answer.empty() && starts_with_nocase(msg_text(ed.texts, MSG_YES), answer)) {
        s.modified = false;
        s.quit = true;
    }
}

void editor_help(Editor ed) {
    const int cols = screen_cols(), rows = screen_rows();
    const platform::TextInfo cursor = platform::gettextinfo();
    std::vector<platform::Cell> saved = platform::save_rect(1, 1, cols, rows);
    if (saved.empty()) {
        platform::con_write(msg_text(ed.texts, MSG_SCREEN_NOT_SAVED));
        wait_seconds(ed.console, 1);
    }
    const uint8_t normal = ed.settings.colours.normal;
    platform::textattr(normal);
    platform::clrscr();
    for (int n = MSG_EDITOR_HELP_1; n <= MSG_EDITOR_HELP_20; ++n)
        put_text(ed.settings, 1, 2 + n - MSG_EDITOR_HELP_1, normal, msg_text(ed.texts, n));
    // The keys beyond the description's table, below its twenty rows.
    for (int n = MSG_EDITOR_HELP_UNDO; n <= MSG_EDITOR_HELP_PASTE; ++n)
        put_text(ed.settings, 1, 22 + n - MSG_EDITOR_HELP_UNDO, normal, msg_text(ed.texts, n));
    wait_for_continue(ed.settings, ed.texts);
    if (!saved.empty()) {
        platform::restore_rect(1, 1, cols, rows, saved);
        platform::settextinfo(cursor);
    }
}
