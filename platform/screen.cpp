// Keeps the PC text screen in memory and writes into it: cells put directly, console
// output at the cursor inside the text window (wrap, scroll, controls), clearing,
// scrolling, saved rectangles and the text info. Nothing here touches the terminal;
// console.h routes the console writes there and rings the bell.
#include "platform/screen.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8text.h"

namespace platform {

namespace {

// The cells are sized here because a plain Screen says 25 by 80 but holds an empty vector;
// on_screen tests only rows and cols, so without these 2000 blanks an accepted position would
// index past the end.
Screen make_default_screen() {
    Screen s;
    s.cells.assign(static_cast<size_t>(s.rows) * s.cols, Cell{});
    return s;
}

bool on_screen(const Screen& s, int x, int y) {
    return x >= 1 && y >= 1 && x <= s.cols && y <= s.rows;
}

// No range check: a caller tests on_screen or clips first. Positions count from 1 and rows lie one
// after another, so column 3 of row 2 on 80 columns is index 1 * 80 + 2 = 82.
Cell& cell_ref(Screen& s, int x, int y) {
    return s.cells[static_cast<size_t>(y - 1) * s.cols + (x - 1)];
}

// Counts the cell but leaves generation alone, so that a caller storing many cells raises it once,
// through changed(), when it is done.
void store(Screen& s, int x, int y, Cell c) {
    cell_ref(s, x, y) = c;
    ++s.cell_writes;
}

void changed() { ++screen().generation; }

// The window clipped to the screen (settextinfo may hand in anything).
struct Rect { int left, top, right, bottom; };

// The result can be empty, with left > right or top > bottom: a window starting at column 90 on 80
// columns gives left 90, right 80. Callers test for that, or rely on fill looping zero times.
Rect clip(const Screen& s, int left, int top, int right, int bottom) {
    return {std::max(left, 1), std::max(top, 1), std::min(right, s.cols), std::min(bottom, s.rows)};
}

Rect window_rect() {
    const Screen& s = screen();
    return clip(s, s.info.win_left, s.info.win_top, s.info.win_right, s.info.win_bottom);
}

void fill(Screen& s, int left, int top, int right, int bottom, Cell c) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) store(s, x, y, c);
}

}  // namespace

// Built on the first call and changed in place afterwards, so a Screen reference outlives
// screen_init and screen_resize; a reference to one of its cells does not, as both may replace the
// storage.
Screen& screen() {
    static Screen s = make_default_screen();
    return s;
}

// The current attribute, the cursor shape and the cell_writes count survive; the blanks assigned
// here are not counted as writes.
void screen_init(int rows, int cols) {
    Screen& s = screen();
    s.rows = std::max(rows, 1);
    s.cols = std::max(cols, 1);
    s.cells.assign(static_cast<size_t>(s.rows) * s.cols, Cell{});
    s.info.win_left = 1;
    s.info.win_top = 1;
    s.info.win_right = s.cols;
    s.info.win_bottom = s.rows;
    s.info.cur_x = 1;
    s.info.cur_y = 1;
    s.bells = 0;
    changed();
}

void screen_resize(int rows, int cols) {
    Screen& s = screen();
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    std::vector<Cell> cells(static_cast<size_t>(rows) * cols, Cell{});
    // The same cell has a different index in each size: the second cell of the second row is 81 at
    // 80 columns and 133 at 132. The copy therefore needs the old s.cols and has to come before
    // the new size is stored.
    for (int y = 0; y < std::min(rows, s.rows); ++y)
        for (int x = 0; x < std::min(cols, s.cols); ++x)
            cells[static_cast<size_t>(y) * cols + x] = s.cells[static_cast<size_t>(y) * s.cols + x];
    TextInfo& t = s.info;
    // Has to be decided while s.rows and s.cols still hold the old size.
    const bool whole = t.win_left == 1 && t.win_top == 1 && t.win_right == s.cols && t.win_bottom == s.rows;
    s.rows = rows;
    s.cols = cols;
    s.cells = std::move(cells);
    if (whole) {
        t.win_right = cols;
        t.win_bottom = rows;
    }
    // Right and bottom come in first, then left and top are held to them, and the cursor last,
    // since std::clamp needs low <= high. A window over columns 60 to 70 cut to 50 columns ends as
    // column 50 alone, with the cursor in it.
    t.win_right = std::min(t.win_right, cols);
    t.win_bottom = std::min(t.win_bottom, rows);
    t.win_left = std::min(t.win_left, t.win_right);
    t.win_top = std::min(t.win_top, t.win_bottom);
    t.cur_x = std::clamp(t.cur_x, t.win_left, t.win_right);
    t.cur_y = std::clamp(t.cur_y, t.win_top, t.win_bottom);
    changed();
}

void put_cell(int x, int y, uint8_t ch, uint8_t attr) {
    Screen& s = screen();
    if (!on_screen(s, x, y)) return;
    store(s, x, y, Cell{ch, attr});
    changed();
}

void put_cell(int x, int y, Cell cell) {
    Screen& s = screen();
    if (!on_screen(s, x, y)) return;
    store(s, x, y, cell);
    changed();
}

void put_cells(int x, int y, std::string_view text, uint8_t attr) {
    Screen& s = screen();
    if (x < 1 || y < 1 || x > s.cols) return;
    const int64_t total = static_cast<int64_t>(s.rows) * s.cols;
    // Only x is tested against the right edge; a y below the screen gives an index of at least
    // total, which the loop refuses. At column 79 of row 25 on 80 by 25, "abc" starts at 1998: a
    // and b are stored and c is dropped.
    int64_t at = static_cast<int64_t>(y - 1) * s.cols + (x - 1);
    for (unsigned char ch : text) {
        if (at >= total) break;
        s.cells[static_cast<size_t>(at++)] = Cell{ch, attr};
        ++s.cell_writes;
    }
    changed();
}

Cell cell_at(int x, int y) {
    Screen& s = screen();
    if (!on_screen(s, x, y)) return Cell{};
    return cell_ref(s, x, y);
}

// One byte of console output on the cells, as the runtime's console writer did:
// \n is a line feed only (the column stays), \r returns to the window's left edge.
// One byte at the cursor; with controls obeyed, \a \b \n \r act instead of showing.
// A code point (cp) goes into the cell with ch as its fallback.
bool screen_putc(uint8_t ch, bool obey_controls, char32_t cp) {
    Screen& s = screen();
    Rect w = window_rect();
    if (w.left > w.right || w.top > w.bottom) return false;
    TextInfo& t = s.info;
    // settextinfo can leave the cursor anywhere, and store does not check, so it is brought into
    // the clipped window before use.
    t.cur_x = std::clamp(t.cur_x, w.left, w.right);
    t.cur_y = std::clamp(t.cur_y, w.top, w.bottom);
    // 0x100 matches no byte, so with controls not obeyed even \n and \a reach default and show as
    // glyphs.
    switch (obey_controls ? ch : 0x100) {
    case '\a':
        return true;
    case '\b':
        if (t.cur_x > w.left) --t.cur_x;
        break;
    case '\n':
        ++t.cur_y;
        break;
    case '\r':
        t.cur_x = w.left;
        break;
    default:
        store(s, t.cur_x, t.cur_y, Cell{ch, t.attr, cp});
        ++t.cur_x;
        break;
    }
    // The wrap happens as soon as the last column is filled, not at the next character;
    // compose_with_last_cell counts on this when it looks for the cell before the cursor.
    if (t.cur_x > w.right) {
        t.cur_x = w.left;
        ++t.cur_y;
    }
    if (t.cur_y > w.bottom) {
        scroll_window(w.left, w.top, w.right, w.bottom, 1, t.attr);
        t.cur_y = w.bottom;
    }
    changed();
    return false;
}

namespace {

// A combining mark after a letter that has a precomposed form: the cell written last
// shows that form (its fallback byte too); other zero-width characters take no cell.
void compose_with_last_cell(char32_t mark) {
    Screen& s = screen();
    const Rect w = window_rect();
    const TextInfo& t = s.info;
    // The cell before the cursor; at the window's left edge that is the right edge of the row
    // above. With a window over columns 1 to 80 and the cursor at column 1 of row 5, it is column
    // 80 of row 4.
    const int x = t.cur_x > w.left ? t.cur_x - 1 : w.right;
    const int y = t.cur_x > w.left ? t.cur_y : t.cur_y - 1;
    if (!on_screen(s, x, y) || y < w.top) return;
    Cell& cell = cell_ref(s, x, y);
    // A byte of 0x80 or more without a code point gives no base letter, so the mark is dropped, as
    // it is after the right half of a wide character.
    const char32_t base = cell.cp != 0 ? cell.cp : (cell.ch < 0x80 ? char32_t(cell.ch) : 0);
    const char32_t letter = base != 0 && base != WIDE_RIGHT ? composed(base, mark) : 0;
    if (letter == 0) return;
    const int byte = unicode_to_cp437(letter);
    store(s, x, y, Cell{byte > 0 ? static_cast<uint8_t>(byte) : static_cast<uint8_t>('?'), cell.attr, letter});
    changed();
}

}  // namespace

void screen_write_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const TextChar c = next_text_char(text.substr(i));
        i += c.size;
        if (c.columns == 0) {
            compose_with_last_cell(c.cp);
            continue;
        }
        // cp is 0 for ASCII and for bytes that do not decode; both show as the glyph of the byte,
        // line feeds included.
        if (c.cp == 0 || c.cp < 0x80) {
            screen_putc(c.byte, false);
            continue;
        }
        if (c.columns == 2) {
            // Both halves on one row: at the window's last column a blank goes first.
            const Rect w = window_rect();
            // A window one column wide can never hold both halves, so the character is left out.
            if (w.right <= w.left) continue;
            // With the cursor on column 80 of 80, the blank fills it and wraps, and the halves
            // land in columns 1 and 2 of the next row.
            if (screen().info.cur_x >= w.right) screen_putc(' ', false);
            screen_putc(c.byte, false, c.cp);
            screen_putc(' ', false, WIDE_RIGHT);
            continue;
        }
        screen_putc(c.byte, false, c.cp);
    }
}

void gotoxy(int x, int y) {
    Screen& s = screen();
    TextInfo& t = s.info;
    // Measured on the window as stored, not clipped. In a window over columns 10 to 20, x = 3
    // becomes column 12 and x = 12 is ignored.
    int width = t.win_right - t.win_left + 1, height = t.win_bottom - t.win_top + 1;
    if (x < 1 || y < 1 || x > width || y > height) return;
    t.cur_x = t.win_left + x - 1;
    t.cur_y = t.win_top + y - 1;
    changed();
}

int wherex() { return screen().info.cur_x - screen().info.win_left + 1; }
int wherey() { return screen().info.cur_y - screen().info.win_top + 1; }

void window(int left, int top, int right, int bottom) {
    Screen& s = screen();
    if (left < 1 || top < 1 || right > s.cols || bottom > s.rows || left > right || top > bottom) return;
    TextInfo& t = s.info;
    t.win_left = left;
    t.win_top = top;
    t.win_right = right;
    t.win_bottom = bottom;
    t.cur_x = left;
    t.cur_y = top;
    changed();
}

void textattr(uint8_t attr) {
    screen().info.attr = attr;
    changed();
}

void textcolor(int fg) {
    uint8_t& a = screen().info.attr;
    a = static_cast<uint8_t>((a & 0xF0) | (fg & 0x0F));
    changed();
}

void textbackground(int bg) {
    uint8_t& a = screen().info.attr;
    // 0x8F keeps the foreground and bit 7. Attribute 0x07 with bg 1 becomes 0x17, and bg 9 gives
    // the same, since only three bits count.
    a = static_cast<uint8_t>((a & 0x8F) | ((bg & 0x07) << 4));
    changed();
}

void clrscr() {
    Screen& s = screen();
    Rect w = window_rect();
    if (w.left > w.right || w.top > w.bottom) return;
    fill(s, w.left, w.top, w.right, w.bottom, Cell{' ', s.info.attr});
    s.info.cur_x = w.left;
    s.info.cur_y = w.top;
    changed();
}

void clreol() {
    Screen& s = screen();
    Rect w = window_rect();
    const TextInfo& t = s.info;
    if (t.cur_y < w.top || t.cur_y > w.bottom) return;
    fill(s, std::max(t.cur_x, w.left), t.cur_y, w.right, t.cur_y, Cell{' ', t.attr});
    changed();
}

void scroll_window(int left, int top, int right, int bottom, int lines, uint8_t attr) {
    Screen& s = screen();
    Rect r = clip(s, left, top, right, bottom);
    if (r.left > r.right || r.top > r.bottom) return;
    const int height = r.bottom - r.top + 1;
    const Cell blank{' ', attr};
    if (lines == 0 || lines >= height || -lines >= height) {
        fill(s, r.left, r.top, r.right, r.bottom, blank);
    } else if (lines > 0) {
        // Runs from the top so that each source row is read before it is overwritten; scrolling
        // down runs from the bottom for the same reason. Of five rows scrolled up by 2, rows 1 to
        // 3 take 3 to 5, and 4 and 5 go blank.
        for (int y = r.top; y <= r.bottom - lines; ++y)
            for (int x = r.left; x <= r.right; ++x) store(s, x, y, cell_ref(s, x, y + lines));
        fill(s, r.left, r.bottom - lines + 1, r.right, r.bottom, blank);
    } else {
        const int n = -lines;
        for (int y = r.bottom; y >= r.top + n; --y)
            for (int x = r.left; x <= r.right; ++x) store(s, x, y, cell_ref(s, x, y - n));
        fill(s, r.left, r.top, r.right, r.top + n - 1, blank);
    }
    changed();
}

void set_cursor_shape(int first, int last) {
    Screen& s = screen();
    s.cursor_first = first;
    s.cursor_last = last;
    changed();
}

TextInfo gettextinfo() { return screen().info; }

void settextinfo(const TextInfo& info) {
    // Stored unchecked; the drawing functions clip the window when they use it.
    screen().info = info;
    changed();
}

std::vector<Cell> save_rect(int left, int top, int right, int bottom) {
    std::vector<Cell> out;
    // Positions off the screen yield default cells rather than being skipped, so the list keeps
    // the rectangle's full shape and restore_rect, which counts them too, stays in step.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) out.push_back(cell_at(x, y));
    return out;
}

void restore_rect(int left, int top, int right, int bottom, const std::vector<Cell>& saved) {
    Screen& s = screen();
    size_t i = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x, ++i) {
            // Leaves only the inner loop, but i stays at the end of the list, so the remaining
            // rows stop at once too.
            if (i >= saved.size()) break;
            if (on_screen(s, x, y)) store(s, x, y, saved[i]);
        }
    changed();
}

std::string row_text(int y) {
    Screen& s = screen();
    std::string out;
    if (y < 1 || y > s.rows) return out;
    // Takes the fallback byte even where a Unicode character is set, so the text has exactly one
    // byte per column.
    for (int x = 1; x <= s.cols; ++x) out.push_back(static_cast<char>(cell_ref(s, x, y).ch));
    return out;
}

}  // namespace platform
