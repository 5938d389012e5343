// Keys and screen output of the main screen: BIOS words to key codes, the colour
// sets, text at a position with highlight toggles (direct cells or console writes),
// centred lines, clearing, the continue prompt, cursor shapes and waits.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

namespace {

constexpr uint8_t HIGHLIGHT_TOGGLE = 2;

// BIOS words whose character is dropped: Backspace, Tab, keypad asterisk and the
// keypad keys that give a character.
constexpr uint16_t characterless_words[] = {
    0x0E08, 0x0F09, 0x372A, 0x4737, 0x4838, 0x4939, 0x4A2D, 0x4B34,
    0x4C35, 0x4D36, 0x4E2B, 0x4F31, 0x5032, 0x5133, 0x5230, 0x532E,
};

struct ColourColumn {
    uint8_t normal, highlight, input, message;
};
constexpr ColourColumn colour_display = {0x70, 0x7F, 0x2F, 0x4F};
constexpr ColourColumn monochrome_display = {0x07, 0x0F, 0x70, 0x70};

}  // namespace

int translate_key(uint16_t word, uint8_t shift) {
    int grey = 0;
    if (word >> 8) {
        if ((word >> 8) == 0xE0) {
            word = static_cast<uint16_t>(word << 8);
            grey = KEY_GREY_FLAG;
        }
        if ((word & 0xFF) == 0xE0) {
            word &= 0xFF00;
            grey = KEY_GREY_FLAG;
        }
    }
    if (word & 0xFF) {
        for (uint16_t w : characterless_words)
            if (word == w) {
                word &= 0xFF00;
                break;
            }
    }
    if (word & 0xFF) return word & 0xFF;
    int code = 0x100 + (word >> 8) + grey;
    if (shift & (platform::SHIFT_LEFT | platform::SHIFT_RIGHT))
        code += KEY_SHIFT_FLAG;
    else if ((shift & platform::SHIFT_NUMLOCK) && code >= 0x147 && code <= 0x153 && code != 0x14A &&
             code != 0x14E)
        code += KEY_SHIFT_FLAG;
    if (shift & platform::SHIFT_CTRL) code += KEY_CTRL_FLAG;
    if (shift & platform::SHIFT_ALT) code += KEY_ALT_FLAG;
    return code;
}

namespace {

// A key of the terminal in line mode; characters code page 437 lacks are passed over.
bool wait_key_event(platform::KeyEvent& ev) {
    while (platform::key_wait(ev))
        if (ev.word != 0) return true;
    return false;
}

}  // namespace

int read_key(char32_t* unicode) {
    platform::KeyEvent ev;
    while (platform::key_poll(ev)) {
        if (ev.word != 0) return translate_key(ev.word, ev.shift);
        if (unicode) {
            *unicode = ev.cp;
            return KEY_UNICODE;
        }
    }
    // The terminal of the full screen hung up (or ruvex was told to end): nobody can
    // answer any more, so the program ends through its exit procedure, which
    // deletes the work files. The mailbox is left as it is.
    if (platform::key_terminal_gone() && platform::console_mode() == platform::ConsoleMode::screen)
        exit_ruvex(1);
    return KEY_NONE;
}

bool is_yes_key(const Catalogue& texts, int key) {
    const std::string& yes = msg_text(texts, MSG_YES);
    if (yes.empty() || key <= 0 || key >= 256) return false;
    const char typed = char(key);
    return equals_nocase(std::string_view(&typed, 1), std::string_view(yes).substr(0, 1));
}

namespace {

// The key wait of both: a change of size during it calls on_resize and waits on, or,
// without one, ends the wait with KEY_RESIZED when resize_ends is set.
int wait_key(const std::function<void()>& on_resize, bool resize_ends, char32_t* unicode) {
    if (platform::console_mode() == platform::ConsoleMode::screen || platform::key_script_active()) {
        for (;;) {
            int key = read_key(unicode);
            if (key != KEY_NONE) return key;
            // A script is the only source once it is set up: dry means ended.
            if (platform::key_script_active()) return KEY_NONE;
            if (on_resize || resize_ends) {
                platform::console_refresh();   // takes in a change of size that is waiting
                if (platform::console_take_resize()) {
                    if (!on_resize) return KEY_RESIZED;
                    on_resize();
                    continue;
                }
            }
            platform::key_idle_wait(-1, -1);   // asleep until the terminal has input
        }
    }
    std::fflush(stdout);
    platform::KeyEvent ev;
    if (!wait_key_event(ev)) return KEY_NONE;
    return translate_key(ev.word, ev.shift);
}

}  // namespace

int wait_for_key(const std::function<void()>& on_resize) { return wait_key(on_resize, false, nullptr); }
int wait_for_key_or_resize(char32_t* unicode) { return wait_key({}, true, unicode); }

int screen_rows() { return platform::screen().rows; }
int screen_cols() { return platform::screen().cols; }

void set_colour_set(Settings& s, bool colour) {
    const ColourColumn& c = colour ? colour_display : monochrome_display;
    ColourSet& set = s.colours;
    set.normal = c.normal;
    set.highlight = c.highlight;
    set.input = c.input;
    set.message = c.message;
}

void put_text(const Settings& s, int x, int y, uint8_t colour, std::string_view text) {
    const ColourSet& set = s.colours;
    bool highlighted = false;
    if (s.video) {
        // Direct cells: row-major from (x, y), running on into the next row.
        int cols = screen_cols();
        int64_t pos = int64_t(y - 1) * cols + (x - 1);
        int64_t end = int64_t(screen_rows()) * cols;
        for (unsigned char ch : text) {
            if (ch == HIGHLIGHT_TOGGLE) {
                highlighted = !highlighted;
                colour = highlighted ? set.highlight : set.normal;
                continue;
            }
            if (pos >= 0 && pos < end)
                platform::put_cell(int(pos % cols) + 1, int(pos / cols) + 1, ch, colour);
            ++pos;
        }
        return;
    }
    platform::TextInfo saved = platform::gettextinfo();
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::gotoxy(x, y);
    platform::textattr(colour);
    for (unsigned char ch : text) {
        if (ch == HIGHLIGHT_TOGGLE) {
            highlighted = !highlighted;
            platform::textattr(highlighted ? set.highlight : set.normal);
            continue;
        }
        platform::con_putc(ch);
    }
    platform::settextinfo(saved);
}

void show_centered(const Settings& s, int row, uint8_t colour, std::string_view text) {
    int cols = screen_cols();
    put_text(s, 1, row, s.colours.normal, std::string(size_t(cols), ' '));
    if (text.empty()) return;
    int64_t length = int64_t(text.size());
    int64_t controls = 0;
    for (unsigned char ch : text)
        if (ch < 32) ++controls;
    int64_t start = cols / 2 - length / 2 + controls / 2;
    if (start < 1) start = 1;
    put_text(s, int(start), row, colour, text);
}

void show_message(const Settings& s, ConsoleState& console, std::string_view text) {
    console.said_message = text;
    show_centered(s, screen_rows() - 1, s.colours.message, text);
}

void say_colored(const Settings& s, ConsoleState& console, uint8_t colour, std::string_view text) {
    put_colored(s, colour, text);
    console.said_message = text;
}

std::string take_said_message(ConsoleState& console) {
    std::string text;
    text.swap(console.said_message);
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void put_colored(const Settings& s, uint8_t colour, std::string_view text) {
    platform::textcolor(colour & 0x0F);
    platform::con_write(text);
    platform::textcolor(s.colours.normal & 0x0F);
}

void clear_to_end() {
    platform::TextInfo saved = platform::gettextinfo();
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::gotoxy(saved.cur_x, saved.cur_y);
    platform::clreol();
    for (int row = saved.cur_y + 1; row <= screen_rows(); ++row) {
        platform::gotoxy(1, row);
        platform::clreol();
    }
    platform::settextinfo(saved);
}

void wait_for_continue(const Settings& s, const Catalogue& texts, const std::function<void()>& redraw) {
    int rows = screen_rows();
    if (platform::console_suspended()) {
        // A child's output is still on the terminal: ask below it, then take the screen back.
        platform::console_write_suspended("\r\n" + msg_text(texts, MSG_PRESS_TO_GO_ON), s.colours.input);
        for (;;) {
            platform::KeyEvent ev;
            if (!wait_key_event(ev)) break;
            int key = translate_key(ev.word, ev.shift);
            if (key == KEY_ENTER || key == ' ') break;
        }
        // The prompt's line is ended, so that what the terminal shows next (another
        // child's output, the last words at exit) starts below it.
        platform::console_write_suspended("\r\n", s.colours.normal);
        platform::console_resume();
        platform::textattr(s.colours.normal);
        platform::clrscr();
        return;
    }
    put_text(s, 1, rows, s.colours.input, msg_text(texts, MSG_PRESS_TO_GO_ON));
    platform::gotoxy(31, rows);
    for (;;) {
        int key = redraw ? wait_for_key_or_resize() : wait_for_key();
        if (key == KEY_RESIZED) {
            // The screen at its new size, the prompt on its new bottom row.
            redraw();
            rows = screen_rows();
            put_text(s, 1, rows, s.colours.input, msg_text(texts, MSG_PRESS_TO_GO_ON));
            platform::gotoxy(31, rows);
            continue;
        }
        if (key == KEY_NONE || key == KEY_ENTER || key == ' ') break;
    }
    platform::textattr(s.colours.normal);
    platform::clrscr();
}

std::string fill_chars(int n, char ch) {
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    return std::string(size_t(n), ch);
}

void normal_cursor() { platform::set_cursor_shape(6, 7); }
void insert_cursor() { platform::set_cursor_shape(5, 12); }

void restore_text_info(const platform::TextInfo& saved) { platform::settextinfo(saved); }

void set_fast_waits(ConsoleState& console, bool on) { console.forced_fast = on ? 1 : 0; }

bool fast_waits(const ConsoleState& console) {
    if (console.forced_fast >= 0) return console.forced_fast == 1;
    return std::getenv("RUVEX_TEST_FAST") != nullptr;
}

void wait_ms(const ConsoleState& console, int ms) {
    if (ms <= 0 || fast_waits(console)) return;
    platform::dos_sleep_ms(ms);
}

void wait_seconds(const ConsoleState& console, int seconds) {
    // What was written must be seen during the wait.
    if (platform::console_mode() == platform::ConsoleMode::screen)
        platform::console_refresh();
    else
        std::fflush(stdout);
    if (seconds <= 0 || fast_waits(console)) return;
    // The wait only holds a message on the screen: a key ends it at once and stays
    // for whatever reads keys next, so a user who has read the message goes on.
    platform::key_idle_wait(-1, seconds * 1000L);
}
