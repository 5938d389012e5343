// The video memory and console state of a PC text screen, held in memory: cells of a
// code page 437 byte and an attribute (optionally a Unicode character for UTF-8 mail
// text), the text window, cursor, attribute and cursor shape. Pure memory; the
// terminal presenter shows it, tests read it directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A cell shows the glyph of ch, or, when cp is set, that Unicode character (ch then
// holds its code page 437 fallback, so code reading bytes keeps working). A wide
// character takes its cell and the next, marked WIDE_RIGHT.
constexpr char32_t WIDE_RIGHT = 0x110000;
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    char32_t cp = 0;
    bool operator==(const Cell&) const = default;
};

// Window, attribute and cursor: what the console's text info holds. Window and
// cursor are absolute screen positions, columns and rows counted from 1.
struct TextInfo {
    int win_left = 1, win_top = 1, win_right = 80, win_bottom = 25;
    uint8_t attr = 0x07;
    int cur_x = 1, cur_y = 1;
    bool operator==(const TextInfo&) const = default;
};

struct Screen {
    int rows = 25, cols = 80;
    std::vector<Cell> cells;           // rows * cols, row-major
    TextInfo info;
    int cursor_first = 6, cursor_last = 7;  // cursor shape in scan lines
    uint64_t cell_writes = 0;          // every cell stored, for redraw-cost tests
    uint64_t generation = 0;           // raised on every change; the presenter compares
    uint64_t bells = 0;                // bells rung (\a on the console, beeps); tests count them
};

Screen& screen();                      // the one screen of the process
void screen_init(int rows, int cols);  // resize and clear; window = whole screen; bells 0
// A new size that keeps the cells both sizes share (new cells blank): a window over
// the whole screen grows or shrinks with it, others and the cursor are kept inside.
void screen_resize(int rows, int cols);

// Direct cell writes (video memory): no cursor movement, text runs on into the next row.
void put_cell(int x, int y, uint8_t ch, uint8_t attr);
void put_cell(int x, int y, Cell cell);   // with its Unicode character, if any
void put_cells(int x, int y, std::string_view text, uint8_t attr);
Cell cell_at(int x, int y);

// One byte of console output at the cursor, inside the window, in the current
// attribute: with controls obeyed \r \n \b act (otherwise every byte shows as its
// glyph), text wraps at the window's right edge and scrolls it; a code point (cp)
// goes into the cell with ch as its fallback. True for the bell byte, which the
// caller rings (con_putc and friends in console.h route the console writes here).
bool screen_putc(uint8_t ch, bool obey_controls = true, char32_t cp = 0);
// Text read as UTF-8 at the cursor: valid characters shown as such in the columns
// they take (a wide one never split at the window's edge, zero-width ones left out),
// other bytes as their glyphs.
void screen_write_utf8(std::string_view text);

// Cursor positions relative to the window, as the console functions count them.
// Positions outside the window are ignored, as are windows that do not fit the screen;
// a new window puts the cursor at its top left.
void gotoxy(int x, int y);
int wherex();
int wherey();
void window(int left, int top, int right, int bottom);   // absolute, from 1
void textattr(uint8_t attr);
void textcolor(int fg);          // foreground, low four bits
void textbackground(int bg);     // background, bits 4 to 6
void clrscr();                   // clear the window, cursor to its top left
void clreol();                   // clear from the cursor to the window's right edge
// Scroll a rectangle (absolute, inclusive) as the BIOS does: lines > 0 up, < 0 down;
// the rows that come free are blanks in attr; 0 or a count of at least the height
// clears the whole rectangle.
void scroll_window(int left, int top, int right, int bottom, int lines, uint8_t attr);
void set_cursor_shape(int first, int last);

TextInfo gettextinfo();
void settextinfo(const TextInfo& info);

// Save and restore a rectangle of cells (absolute, inclusive).
std::vector<Cell> save_rect(int left, int top, int right, int bottom);
void restore_rect(int left, int top, int right, int bottom, const std::vector<Cell>& saved);

// Text of one row as bytes (tests, screen dumps).
std::string row_text(int y);

}  // namespace platform
