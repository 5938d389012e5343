// Where console output goes: line mode (standard output as it comes, before the
// screen is prepared and in command-line mode) or the full screen on the terminal.
// Also the code page 437 <-> Unicode tables that both paths and the keyboard use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ConsoleMode { line, screen };
ConsoleMode console_mode();
// Switch the mode without a terminal: screen mode then writes the in-memory screen
// only (tests drive the console functions this way). console_open_screen and
// console_close_screen set the mode themselves.
void console_set_mode(ConsoleMode mode);
// The terminal's input descriptor while the full screen is open, else -1.
int console_input_fd();

// Why the full screen could not be opened; the program words the message.
enum class ScreenProblem { none, no_terminal, unknown_type, no_cursor_addressing, too_small };
struct ScreenOpen {
    ScreenProblem problem = ScreenProblem::none;
    int error = 0;            // no_terminal: the errno of opening /dev/tty
    int rows = 0, cols = 0;   // too_small: the terminal's size
    explicit operator bool() const { return problem == ScreenProblem::none; }
};
// Full screen on /dev/tty through ncursesw. Reads the terminal size into the screen
// (rows, columns). Fails when the terminal cannot be opened, its type is unknown, it
// cannot place the cursor (TERM=dumb) or it is smaller than 80 x 24.
ScreenOpen console_open_screen();
// Back to line mode, the terminal restored; the row the cursor stood on is written
// again on the terminal's own screen unless the caller has its own last words.
void console_close_screen(bool repeat_last_row = true);
// Show changed cells; called before waiting for a key. After a change of the
// terminal's size (SIGWINCH) the screen model takes the new size and the terminal is
// drawn anew; below 80 x 24 the refresh shows the too-small text and waits there
// until the terminal is large enough.
void console_refresh();
// The next refresh clears the terminal and draws every cell, whatever was written to
// the terminal behind the program's back.
void console_repaint();
// True once after the screen model took a new size: the program draws its screen anew.
bool console_take_resize();
// The text shown while the terminal is too small (default: a built-in one).
void console_set_too_small_text(std::string (*text)(int cols, int rows));
void console_suspend();           // around child processes: endwin ...
void console_resume();            // ... and back, with a full repaint
void console_bell();              // the terminal bell (the PC speaker)
// The next child process leaves the terminal suspended, so its output stays readable
// until the program resumes the screen itself (a continue prompt after a shell command).
void console_hold_after_child();
bool console_take_hold();         // the hold, cleared; used by the command processor
bool console_suspended();
// While suspended: text straight to the terminal, as line mode writes it.
void console_write_suspended(std::string_view bytes, uint8_t attr);

// In line mode, console writes (con_putc and friends) go to standard output; the
// attribute becomes SGR colours when standard output is a terminal.
void line_write(std::string_view bytes, uint8_t attr);

// Code page 437 byte to Unicode code point (the screen glyph: 0x01 is U+263A, 0x7F
// U+2302; 0x00 is U+0000), and the reverse (-1 when there is none; U+0000-U+007F map
// to themselves).
char32_t cp437_to_unicode(uint8_t byte);
int unicode_to_cp437(char32_t cp);
// Text in code page 437 as UTF-8: the upper half becomes its glyphs, the bytes below
// 0x80 (control characters included) stay as they are.
std::string cp437_to_utf8(std::string_view bytes);
// A code point (up to U+10FFFF) appended as UTF-8.
void append_utf8(std::string& out, char32_t cp);
// One UTF-8 character at the start of text (not empty): its code point, with the
// bytes it takes in used. A byte that starts no valid sequence is read as Latin-1
// (one byte); truncated is set when the text ends inside a sequence begun well.
char32_t utf8_char(std::string_view text, size_t& used, bool& truncated);
// Typed UTF-8 text to code page 437 bytes: a byte that starts no valid sequence is
// read as Latin-1, as the keyboard does; characters code page 437 lacks are dropped.
std::string utf8_to_cp437(std::string_view text);

}  // namespace platform
