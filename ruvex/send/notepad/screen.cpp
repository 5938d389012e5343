// The editor's screen: the status line (position, title, scroll mark, flags), the
// ruler with tab stops, tens digits and margin marks, the text rows with their end
// markers, and the cursor placement that scrolls the view. Only cells that change
// are stored, so typing costs a row and a cursor key a few status cells.
#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/screen.h"
#include "platform/utf8text.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr uint8_t SCROLL_MARK = 174;
constexpr uint8_t RULER_TAB_STOP = 209;
constexpr uint8_t RULER_FIVE = 207;
constexpr uint8_t RULER_LINE = 205;
constexpr uint8_t RULER_LEFT_MARGIN = 16;
constexpr uint8_t RULER_RIGHT_MARGIN = 17;
// Rows 1 and 2 hold the status line and the ruler. Text rows end at screen_rows() - 1, so 25 rows
// leave rows 3 to 24, which is 22 lines.
constexpr int TEXT_TOP_ROW = 3;

std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* fmt, ...) {
    std::string out;
    va_list ap;
    va_start(ap, fmt);
    platform::vformat(out, fmt, ap);
    va_end(ap);
    return out;
}

// Writes a whole row, storing only the cells that differ from what is shown.
void put_row(int y, std::string_view text, uint8_t attr) {
    // Cells past the end of text keep what they show, so a caller with a shorter row clears the
    // rest itself, as draw_ruler does.
    for (int x = 1; x <= int(text.size()); ++x) {
        const uint8_t ch = static_cast<uint8_t>(text[size_t(x - 1)]);
        if (platform::cell_at(x, y) != platform::Cell{ch, attr}) platform::put_cell(x, y, ch, attr);
    }
}

void put_cells_row(int y, const std::vector<platform::Cell>& cells) {
    for (int x = 1; x <= int(cells.size()); ++x)
        if (platform::cell_at(x, y) != cells[size_t(x - 1)]) platform::put_cell(x, y, cells[size_t(x - 1)]);
}

// The cells of one line as shown: C-2 columns from the left column, the end marker
// over the last of them, blanks after. Under charset utf-8 the characters are shown
// as themselves (a wide one in two cells, never cut at either edge; a combining mark
// joined to its letter where a precomposed one exists).
std::vector<platform::Cell> text_cells(const Settings& settings, const EditorState& st, const LineNode* line) {
    const uint8_t attr = settings.colours.normal;
    const int cols = screen_cols();
    const int width = cols - 2;
    std::vector<platform::Cell> row(size_t(cols), platform::Cell{' ', attr});
    if (!line) return row;
    const std::string_view text = line_view(*line);
    const bool utf8 = utf8_text(settings);
    int column = 1;
    for (size_t offset = 0; offset < text.size();) {
        platform::TextChar c;
        if (utf8) {
            c = platform::next_text_char(text.substr(offset));
        } else {
            c.byte = static_cast<uint8_t>(text[offset]);
        }
        offset += c.size;
        const int w = c.columns == 0 ? 1 : c.columns;
        platform::Cell cell{c.byte, attr, c.cp >= 0x80 ? c.cp : 0};
        // Combining marks that follow go with the character.
        while (utf8 && offset < text.size()) {
            const platform::TextChar mark = platform::next_text_char(text.substr(offset));
            if (mark.columns != 0) break;
            offset += mark.size;
            const char32_t letter =
                cell.cp || cell.ch < 0x80 ? platform::composed(cell.cp ? cell.cp : cell.ch, mark.cp) : 0;
            if (letter) {
                const int byte = platform::unicode_to_cp437(letter);
                cell.cp = letter;
                cell.ch = byte > 0 ? static_cast<uint8_t>(byte) : '?';
            }
        }
        const int s = column - st.left_column;   // screen column, from 0
        if (s >= 0 && s + w <= width) {
            row[size_t(s)] = cell;
            if (w == 2) row[size_t(s + 1)] = platform::Cell{' ', attr, platform::WIDE_RIGHT};
        } else if (s + w > 0 && s < width) {
            for (int i = std::max(s, 0); i < std::min(s + w, width); ++i) row[size_t(i)] = platform::Cell{' ', attr};
        }
        column += w;
    }
    const int line_columns = column - 1;
    if (line_columns > 0) {
        platform::Cell& mark = row[size_t(width - 1)];
        if (mark.cp == platform::WIDE_RIGHT) row[size_t(width - 2)] = platform::Cell{' ', attr};
        mark = platform::Cell{static_cast<uint8_t>(line_columns == width ? '+' : '<'), attr};
    }
    return row;
}

}  // namespace

void draw_status_line(Editor ed) {
    const EditorState& st = ed.state;
    const int cols = screen_cols();
    std::string row(size_t(cols), ' ');
    const int title_width = cols - 30;
    std::string head = format_text("%4d/%3d      %-*.*s", st.cursor_line, st.cursor_column, title_width,
                                   title_width, st.title.c_str());
    row.replace(0, std::min(head.size(), row.size()), head.substr(0, row.size()));
    if (st.left_column > 1) {
        std::string mark = char(SCROLL_MARK) + format_text("%3d", st.left_column - 1) + char(SCROLL_MARK);
        row.replace(9, mark.size(), mark);
    }
    row[size_t(cols - 5)] = st.word_wrap ? 'W' : ' ';
    row[size_t(cols - 4)] = st.insert_mode ? 'I' : ' ';
    row[size_t(cols - 3)] = st.modified ? '*' : ' ';
    put_row(1, row, ed.settings.colours.normal);
}

void draw_ruler(Editor ed) {
    const EditorState& st = ed.state;
    const int cols = screen_cols();
    std::string ruler(size_t(cols - 2), ' ');
    for (int s = 1; s <= cols - 2; ++s) {
        const int t = s + st.left_column - 1;
        char& c = ruler[size_t(s - 1)];
        if (t % st.tab_width == 0) c = char(RULER_TAB_STOP);
        else if (s % 5 == 0) c = char(RULER_FIVE);
        else c = char(RULER_LINE);
        if (s % 10 == 0) c = char('0' + (t / 10) % 10);
    }
    if (st.word_wrap) {
        const int lm = st.left_margin - st.left_column + 1;
        const int rm = st.right_margin - st.left_column + 1;
        if (lm >= 1 && lm <= cols - 2) ruler[size_t(lm - 1)] = char(RULER_LEFT_MARGIN);
        if (rm >= 1 && rm <= cols - 2) ruler[size_t(rm - 1)] = char(RULER_RIGHT_MARGIN);
    }
    const ColourSet& colours = ed.settings.colours;
    put_row(2, ruler, colours.message);
    for (int x = cols - 1; x <= cols; ++x)
        if (platform::cell_at(x, 2) != platform::Cell{' ', colours.normal})
            platform::put_cell(x, 2, ' ', colours.normal);
}

void draw_text_area(Editor ed) {
    EditorState& st = ed.state;
    // Finds the current line again on the way (and its length with it).
    st.current = line_at(st, st.cursor_line);
    const LineNode* line = line_at(st, st.top_line);
    int number = st.top_line;
    for (int y = TEXT_TOP_ROW; y <= screen_rows(); ++y) {
        const bool shown = y < screen_rows() && number <= st.line_count;
        put_cells_row(y, text_cells(ed.settings, st, shown ? line : nullptr));
        if (shown) {
            line = line->next;
            ++number;
        }
    }
}

void draw_current_row(Editor ed) {
    const EditorState& st = ed.state;
    const int y = st.cursor_line - st.top_line + TEXT_TOP_ROW;
    if (y >= TEXT_TOP_ROW && y < screen_rows()) put_cells_row(y, text_cells(ed.settings, st, st.current));
}

void place_cursor(Editor ed) {
    EditorState& st = ed.state;
    if (st.cursor_line < 1) {
        st.cursor_line = 1;
        st.current = st.first;
    }
    if (st.cursor_line > st.line_count) {
        st.cursor_line = st.line_count;
        st.current = st.first->prev;
    }
    if (!st.current) st.current = line_at(st, st.cursor_line);
    if (st.cursor_column < 1) st.cursor_column = 1;
    if (st.cursor_column > LINE_CAPACITY) st.cursor_column = LINE_CAPACITY;
    // On a character, never inside a wide one.
    st.cursor_column = char_at_column(ed.settings, *st.current, st.cursor_column).column;

    bool scrolled = false;
    const int cols = screen_cols();
    if (st.cursor_column > cols + st.left_column - 5) {
        st.left_column = (st.cursor_column / 10) * 10 - 59;
        scrolled = true;
    }
    if (st.cursor_column < st.left_column) {
        st.left_column = ((st.cursor_column - 10) / 10) * 10 + 1;
        scrolled = true;
    }
    const int rows = screen_rows();
    if (st.cursor_line < st.top_line) {
        st.top_line = st.cursor_line;
        scrolled = true;
    }
    if (st.cursor_line > st.top_line + rows - 4) {
        st.top_line = st.cursor_line - (rows - 4);
        scrolled = true;
    }
    if (scrolled) {
        draw_ruler(ed);
        draw_text_area(ed);
    }
    platform::gotoxy(st.cursor_column - st.left_column + 1, st.cursor_line - st.top_line + TEXT_TOP_ROW);
}
