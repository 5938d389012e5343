// Where console output goes: line mode (standard output as it comes, before the
// screen is prepared and in command-line mode) or the full screen on the terminal,
// and the presenter that shows the in-memory screen there (ncursesw).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"   // the character set of what the console shows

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
// The text shown while the terminal is too small (default: a built-in one), made by
// text from state (which must outlive the screen) and the terminal's size.
void console_set_too_small_text(std::string (*text)(const void* state, int cols, int rows), const void* state);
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

// Console writes at the cursor: in line mode to line_write, on the full screen into
// the screen memory (screen_putc) inside its window, in its attribute: \r \n \b are
// obeyed, \a rings the bell, text wraps at the window's right edge and scrolls it.
void con_putc(uint8_t ch);
void con_write(std::string_view text);
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text that must not drive the console (message text): every byte is shown as its
// glyph, control characters too, with the same wrapping and scrolling.
void con_write_glyphs(std::string_view text);
// The same for text read as UTF-8 (screen_write_utf8 on the full screen).
void con_write_utf8(std::string_view text);

}  // namespace platform
