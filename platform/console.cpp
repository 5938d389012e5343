// The presenter of the in-memory screen on the controlling terminal (ncursesw on
// /dev/tty, code page 437 glyphs, PC attributes as colours, only changed cells drawn),
// the line-mode writer for standard output, and the console writes that go to one or
// the other.
#include "platform/console.h"

#include <algorithm>
#include <bitset>
#include <cstdarg>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <curses.h>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/keyboard.h"
#include "platform/lock.h"
#include "platform/screen.h"
#include "platform/utf8text.h"

namespace platform {

namespace {

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey) to the ANSI/curses order (red = 1, blue = 4).
constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};


ConsoleMode g_mode = ConsoleMode::line;

// How colours reach the terminal.
enum class Palette { none, eight, sixteen };

struct Terminal {
    SCREEN* term = nullptr;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    Palette palette = Palette::none;
    std::bitset<129> pairs_made;   // the colour pairs given to curses so far
    std::vector<Cell> shown;       // what the terminal shows, to draw only changes
    uint64_t drawn_generation = ~uint64_t{0};
    int cursor_visibility = -1;
    bool suspended = false;
    bool resized = false;          // the size changed since console_take_resize
};

constexpr int MIN_ROWS = 24, MIN_COLS = 80;

Terminal g_term;
bool g_hold_after_child = false;   // the next child leaves its output on the terminal
void write_terminal_text(std::FILE* to, std::string_view bytes, uint8_t attr);

// The curses colour pair of a PC attribute. A pair is set up the first time a cell
// needs it, so that a start sets up the few its screen shows rather than all 128.
int pair_of(uint8_t attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    int pair = 0, fore = 0;
    switch (g_term.palette) {
    case Palette::sixteen:
        pair = 1 + bg * 16 + fg;
        fore = pc_to_ansi[fg & 7] + (fg & 8);
        break;
    // Pair 0 is the terminal's own colours: give it light grey on black (0x07).
    case Palette::eight:
        pair = (bg * 8 + (fg & 7)) ^ 7;
        fore = pc_to_ansi[fg & 7];
        break;
    case Palette::none: return 0;
    }
    if (pair != 0 && !g_term.pairs_made[size_t(pair)]) {
        init_pair(static_cast<short>(pair), static_cast<short>(fore), static_cast<short>(pc_to_ansi[bg]));
        g_term.pairs_made[size_t(pair)] = true;
    }
    return pair;
}

attr_t video_of(uint8_t attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    if (g_term.palette != Palette::sixteen && fg >= 8) a |= A_BOLD;
    if (g_term.palette == Palette::none && bg != 0) a |= A_REVERSE;
    return a;
}

// Which colours the terminal has; the pairs follow as cells need them (pair_of).
void init_palette() {
    g_term.palette = Palette::none;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) g_term.palette = Palette::sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) g_term.palette = Palette::eight;
}

// What a cell shows: its Unicode character when the terminal gives it the columns the
// screen model does (one, or two for the left half of a wide pair), else the glyph
// of its fallback byte; an orphaned right half shows a blank.
wchar_t shown_char(Cell c, bool pair) {
    if (c.cp == WIDE_RIGHT) return L' ';
    if (c.cp != 0 && ::wcwidth(static_cast<wchar_t>(c.cp)) == (pair ? 2 : 1) && char_columns(c.cp) == (pair ? 2 : 1))
        return static_cast<wchar_t>(c.cp);
    return static_cast<wchar_t>(c.ch == 0 ? U' ' : cp437_to_unicode(c.ch));
}

// A wide character and its right half, drawn as one.
bool is_pair(const Screen& s, int x, size_t i) {
    return s.cells[i].cp != 0 && s.cells[i].cp != WIDE_RIGHT && x < s.cols && s.cells[i + 1].cp == WIDE_RIGHT &&
           char_columns(s.cells[i].cp) == 2;
}

void draw_cell(int x, int y, Cell c, bool pair = false) {
    wchar_t wc[2] = {shown_char(c, pair), 0};
    cchar_t cc;
    setcchar(&cc, wc, video_of(c.attr), static_cast<short>(pair_of(c.attr)), nullptr);
    mvadd_wch(y - 1, x - 1, &cc);
}

// Underline-sized cursors (two or three scan lines) show as the normal cursor, taller
// ones as the block; a start line with bit 5 set hides it, as on the BIOS.
int visibility_of(const Screen& s) {
    if (s.cursor_first & 0x20) return 0;
    if (s.cursor_first > s.cursor_last) return 0;
    return s.cursor_last - s.cursor_first >= 3 ? 2 : 1;
}

void close_at_exit() { console_close_screen(); }

bool size_fits(int rows, int cols) { return rows >= MIN_ROWS && cols >= MIN_COLS; }

// The terminal shows nothing that is known: the next refresh draws every cell.
void forget_shown() {
    g_term.shown.assign(screen().cells.size(), Cell{0, 0xFF});
    g_term.drawn_generation = ~uint64_t{0};
}

// ---- a change of the terminal's size (SIGWINCH) ----

volatile sig_atomic_t g_winch = 0;
std::string (*g_too_small_text)(const void* state, int cols, int rows) = nullptr;
const void* g_too_small_state = nullptr;

void note_winch(int) { g_winch = 1; }

// The handler ends the key wait (poll returns early after a signal even with
// SA_RESTART), so the refresh that follows sees the new size at once; other system
// calls go on undisturbed.
void watch_resize() {
    struct sigaction sa {};
    sa.sa_handler = note_winch;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
}

bool terminal_size(int& rows, int& cols) {
    winsize ws{};
    if (::ioctl(fileno(g_term.out), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void show_too_small(int rows, int cols) {
    std::string text = g_too_small_text ? g_too_small_text(g_too_small_state, cols, rows) : "80 x 24";
    erase();
    mvaddnstr(0, 0, text.c_str(), cols);
    refresh();
}

// The new size goes into the screen model and the whole terminal is drawn again;
// below 80 x 24 the program says so and waits until the terminal is large enough.
void follow_resize() {
    int rows = 0, cols = 0;
    for (;;) {
        g_winch = 0;
        if (!terminal_size(rows, cols)) return;
        resize_term(rows, cols);
        if (size_fits(rows, cols)) break;
        show_too_small(rows, cols);
        while (!g_winch && !key_terminal_gone()) ::poll(nullptr, 0, 250);
        if (key_terminal_gone()) return;
    }
    screen_resize(rows, cols);
    clearok(curscr, TRUE);
    forget_shown();
    g_term.cursor_visibility = -1;
    g_term.resized = true;
}

void use_utf8_locale() {
    if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// SGR parameters for a PC attribute on a line-mode terminal.
std::string sgr_of(uint8_t attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    std::string s = "\x1b[0;";
    s += std::to_string((fg & 8 ? 90 : 30) + pc_to_ansi[fg & 7]);
    s += ';';
    s += std::to_string(40 + pc_to_ansi[bg]);
    s += 'm';
    return s;
}

bool is_line_control(unsigned char c) {
    return c == '\a' || c == '\b' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

namespace {

// Around a child process (dos.cpp): the full screen steps aside, and comes back after
// it unless the child's output is to stay readable.
bool screen_steps_aside() {
    if (g_mode != ConsoleMode::screen) return false;
    console_suspend();
    return true;
}

void screen_comes_back(bool stepped_aside) {
    const bool hold = console_take_hold();
    if (stepped_aside && !hold) console_resume();
}

void set_mode(ConsoleMode mode) {
    g_mode = mode;
    set_child_screen_hooks({screen_steps_aside, screen_comes_back});
}

}  // namespace

ConsoleMode console_mode() { return g_mode; }
void console_set_mode(ConsoleMode mode) { set_mode(mode); }

int console_input_fd() {
    if (!g_term.term || !g_term.in) return -1;
    return fileno(g_term.in);
}

ScreenOpen console_open_screen() {
    if (g_term.term) return {};
    std::fflush(stdout);
    std::FILE* out = std::fopen("/dev/tty", "w");
    const int open_error = errno;
    std::FILE* in = out ? std::fopen("/dev/tty", "r") : nullptr;
    if (!out || !in) {
        const int error = out ? errno : open_error;
        if (out) std::fclose(out);
        return {ScreenProblem::no_terminal, error};
    }
    use_utf8_locale();
    if (termios mode{}; ::tcgetattr(fileno(in), &mode) == 0) set_erase_byte(mode.c_cc[VERASE]);
    SCREEN* term = newterm(nullptr, out, in);
    auto give_up = [&](ScreenOpen why) {
        if (term) {
            endwin();
            delscreen(term);
        }
        std::fclose(out);
        std::fclose(in);
        return why;
    };
    if (!term) return give_up({ScreenProblem::unknown_type});
    set_term(term);
    // A terminal that cannot place the cursor (TERM=dumb) would show nothing usable.
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (!cup || cup == reinterpret_cast<char*>(-1)) return give_up({ScreenProblem::no_cursor_addressing});
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (!size_fits(rows, cols)) return give_up({ScreenProblem::too_small, 0, rows, cols});
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    typeahead(-1);   // never cut a refresh short: it only comes again on the next change
    g_term.term = term;
    g_term.out = out;
    g_term.in = in;
    init_palette();
    static bool registered = false;
    if (!registered) {
        std::atexit(close_at_exit);
        registered = true;
    }
    watch_resize();
    screen_init(rows, cols);
    forget_shown();
    g_term.cursor_visibility = -1;
    g_term.suspended = false;
    set_mode(ConsoleMode::screen);
    console_refresh();
    return {};
}

void console_close_screen(bool repeat_last_row) {
    if (!g_term.term) {
        g_mode = ConsoleMode::line;
        return;
    }
    // The terminal's own screen comes back; the row the cursor stood on (the program's
    // last words, as a PC screen would have kept them) is written again below.
    std::string last = repeat_last_row ? row_text(screen().info.cur_y) : std::string();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!g_term.suspended) {
        curs_set(1);
        endwin();
    }
    delscreen(g_term.term);
    if (!last.empty()) write_terminal_text(g_term.out, last + "\r\n", 0x07);
    std::fclose(g_term.out);
    std::fclose(g_term.in);
    g_term = Terminal{};
    g_mode = ConsoleMode::line;
}

void console_refresh() {
    if (!g_term.term || g_term.suspended) return;
    if (g_winch) follow_resize();
    const Screen& s = screen();
    if (s.generation == g_term.drawn_generation) return;
    const int rows = std::min(s.rows, LINES), cols = std::min(s.cols, COLS);
    if (g_term.shown.size() != s.cells.size()) g_term.shown.assign(s.cells.size(), Cell{0, 0xFF});
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= cols; ++x) {
            const size_t i = static_cast<size_t>(y - 1) * s.cols + (x - 1);
            const bool pair = x < cols && is_pair(s, x, i);
            const bool wide_left = s.cells[i].cp != 0 && s.cells[i].cp != WIDE_RIGHT && char_columns(s.cells[i].cp) == 2;
            // A wide character's neighbour decides how it is drawn, so a change of
            // either draws both.
            const bool right_changed = wide_left && x < cols && s.cells[i + 1] != g_term.shown[i + 1];
            if (s.cells[i] == g_term.shown[i] && !right_changed) continue;
            draw_cell(x, y, s.cells[i], pair);
            g_term.shown[i] = s.cells[i];
            if (pair && shown_char(s.cells[i], true) == static_cast<wchar_t>(s.cells[i].cp)) {
                g_term.shown[i + 1] = s.cells[i + 1];   // drawn with the left half
                ++x;
            }
        }
    int vis = visibility_of(s);
    const int cx = s.info.cur_x, cy = s.info.cur_y;
    if (cx < 1 || cy < 1 || cx > cols || cy > rows) vis = 0;
    else move(cy - 1, cx - 1);
    if (vis != g_term.cursor_visibility) {
        curs_set(vis);
        g_term.cursor_visibility = vis;
    }
    refresh();
    g_term.drawn_generation = s.generation;
}

void console_suspend() {
    std::fflush(stdout);
    if (!g_term.term || g_term.suspended) return;
    def_prog_mode();
    endwin();
    // A child whose output is to stay readable starts on a clear terminal, as the
    // command processor did on the cleared PC screen.
    if (g_hold_after_child) {
        const char* clear = tigetstr(const_cast<char*>("clear"));
        if (clear && clear != reinterpret_cast<char*>(-1)) std::fputs(clear, g_term.out);
    }
    std::fflush(g_term.out);
    g_term.suspended = true;
}

void console_resume() {
    if (!g_term.term || !g_term.suspended) return;
    reset_prog_mode();
    g_term.suspended = false;
    g_term.cursor_visibility = -1;
    clearok(curscr, TRUE);
    g_term.drawn_generation = ~uint64_t{0};
    console_refresh();
}

void console_repaint() {
    if (!g_term.term) return;
    clearok(curscr, TRUE);   // the next refresh clears the terminal and draws it all
    forget_shown();
}

bool console_take_resize() {
    const bool resized = g_term.resized;
    g_term.resized = false;
    return resized;
}

void console_set_too_small_text(std::string (*text)(const void* state, int cols, int rows), const void* state) {
    g_too_small_text = text;
    g_too_small_state = state;
}

void console_bell() {
    ++screen().bells;
    if (g_term.term && !g_term.suspended) {
        beep();
        return;
    }
    // Line mode (and a suspended screen): the bell byte on the terminal that shows
    // the text; into a file or pipe it would only add a byte.
    std::FILE* to = g_term.term ? g_term.out : stdout;
    if (::isatty(fileno(to))) {
        std::fputc('\a', to);
        std::fflush(to);
    }
}

namespace {

// Text for a terminal: the glyphs as UTF-8 and the colours as SGR; control bytes other
// than the console's own are shown as their glyphs, so text never drives the terminal.
void write_terminal_text(std::FILE* to, std::string_view bytes, uint8_t attr) {
    const bool coloured = attr != 0x07;
    std::string out;
    bool in_colour = false;
    for (unsigned char c : bytes) {
        if (is_line_control(c)) {
            if (in_colour) out += "\x1b[0m";
            in_colour = false;
            out += static_cast<char>(c);
            continue;
        }
        if (coloured && !in_colour) {
            out += sgr_of(attr);
            in_colour = true;
        }
        append_utf8(out, c == 0 ? U' ' : cp437_to_unicode(c));
    }
    if (in_colour) out += "\x1b[0m";
    // One write for the whole text: through the line-buffered stream of a terminal
    // each line would be a write of its own.
    std::fflush(to);
    write_all(fileno(to), out.data(), out.size());
}

}  // namespace

void line_write(std::string_view bytes, uint8_t attr) {
    if (!::isatty(STDOUT_FILENO)) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return;
    }
    write_terminal_text(stdout, bytes, attr);
}

void con_putc(uint8_t ch) {
    if (console_mode() == ConsoleMode::line) {
        char c = static_cast<char>(ch);
        line_write(std::string_view(&c, 1), screen().info.attr);
        return;
    }
    if (screen_putc(ch)) console_bell();
}

void con_write(std::string_view text) {
    if (console_mode() == ConsoleMode::line) {
        line_write(text, screen().info.attr);
        return;
    }
    for (unsigned char ch : text)
        if (screen_putc(ch)) console_bell();
}

void con_write_glyphs(std::string_view text) {
    if (console_mode() == ConsoleMode::line) {
        line_write(text, screen().info.attr);
        return;
    }
    for (unsigned char ch : text) screen_putc(ch, false);
}

void con_write_utf8(std::string_view text) {
    if (console_mode() == ConsoleMode::line) {
        line_write(text, screen().info.attr);
        return;
    }
    screen_write_utf8(text);
}

void con_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    vformat(text, fmt, ap);
    va_end(ap);
    if (!text.empty()) con_write(text);
}

void console_hold_after_child() { g_hold_after_child = true; }

bool console_take_hold() {
    bool held = g_hold_after_child;
    g_hold_after_child = false;
    return held;
}

bool console_suspended() { return g_term.term && g_term.suspended; }

void console_write_suspended(std::string_view bytes, uint8_t attr) {
    if (!console_suspended()) return;
    write_terminal_text(g_term.out, bytes, attr);
}

}  // namespace platform
