// Terminal input as BIOS key words: decoding of characters (UTF-8 to code page 437),
// control bytes and the escape sequences of xterm, VT, the Linux console, rxvt and
// tmux; the polling reader with its short idle wait; the scripted source for tests.
#include "platform/keyboard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace platform {

namespace {

// ---------------------------------------------------------------- key tables

// Scan codes of the main keyboard (US layout): each row is a scan code with the
// character it gives unshifted and shifted.
struct ScanRow { uint8_t scan; char plain, shifted; };
constexpr ScanRow scan_rows[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct AsciiKey { uint8_t scan = 0; bool shifted = false; };

const AsciiKey& ascii_key(unsigned char c) {
    static const auto table = [] {
        std::array<AsciiKey, 128> t{};
        for (const ScanRow& r : scan_rows) {
            t[static_cast<unsigned char>(r.shifted)] = {r.scan, r.shifted != r.plain};
            t[static_cast<unsigned char>(r.plain)] = {r.scan, false};
        }
        return t;
    }();
    static const AsciiKey none{};
    return c < 128 ? table[c] : none;
}

// Control bytes: the BIOS word of the key that gives them and its shift flags.
struct ControlKey { uint16_t word; uint8_t shift; };

uint8_t g_erase_byte = 0x7F;   // what the terminal's Backspace key sends

ControlKey control_key(unsigned char c) {
    if (c == 0x08 && g_erase_byte == 0x08) return {0x0E08, 0};   // Backspace sending ^H
    switch (c) {
    case 0x00: return {0x0300, SHIFT_CTRL};
    case 0x08: return {0x2308, SHIFT_CTRL};   // Ctrl+H; the Backspace key sends DEL
    case 0x09: return {0x0F09, 0};            // Tab
    case 0x0A: return {0x1C0D, 0};            // Enter, as a line feed
    case 0x0D: return {0x1C0D, 0};            // Enter
    case 0x1B: return {0x011B, 0};            // Escape
    case 0x1C: return {0x2B1C, SHIFT_CTRL};
    case 0x1D: return {0x1B1D, SHIFT_CTRL};
    case 0x1E: return {0x071E, SHIFT_CTRL};
    case 0x1F: return {0x0C1F, SHIFT_CTRL};
    case 0x7F: return {0x0E08, 0};            // Backspace
    default: break;
    }
    // Ctrl+A .. Ctrl+Z: the letter's scan code with the control character.
    const uint8_t scan = ascii_key(static_cast<unsigned char>('a' + c - 1)).scan;
    return {static_cast<uint16_t>(scan << 8 | c), SHIFT_CTRL};
}

// Keys without a character, in the forms the BIOS gives with no modifier, Shift, Ctrl
// and Alt. Words ending in E0 are keys of the grey cursor block.
struct KeyForms { uint16_t plain, shift, ctrl, alt; };

enum Key : int {
    K_UP, K_DOWN, K_RIGHT, K_LEFT, K_HOME, K_END, K_PGUP, K_PGDN, K_INS, K_DEL, K_CENTER,
    K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12, K_BACKTAB,
    KP_0, KP_1, KP_2, KP_3, KP_4, KP_5, KP_6, KP_7, KP_8, KP_9, KP_DOT,
    KP_STAR, KP_MINUS, KP_PLUS, KP_SLASH, KP_ENTER, KP_EQUAL, KP_COMMA, K_COUNT
};

constexpr KeyForms key_forms[K_COUNT] = {
    /* K_UP     */ {0x48E0, 0x48E0, 0x8DE0, 0x9800},
    /* K_DOWN   */ {0x50E0, 0x50E0, 0x91E0, 0xA000},
    /* K_RIGHT  */ {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    /* K_LEFT   */ {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    /* K_HOME   */ {0x47E0, 0x47E0, 0x77E0, 0x9700},
    /* K_END    */ {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    /* K_PGUP   */ {0x49E0, 0x49E0, 0x84E0, 0x9900},
    /* K_PGDN   */ {0x51E0, 0x51E0, 0x76E0, 0xA100},
    /* K_INS    */ {0x52E0, 0x52E0, 0x92E0, 0xA200},
    /* K_DEL    */ {0x53E0, 0x53E0, 0x93E0, 0xA300},
    /* K_CENTER */ {0x4C00, 0x4C00, 0x8F00, 0x4C00},
    /* K_F1     */ {0x3B00, 0x5400, 0x5E00, 0x6800},
    /* K_F2     */ {0x3C00, 0x5500, 0x5F00, 0x6900},
    /* K_F3     */ {0x3D00, 0x5600, 0x6000, 0x6A00},
    /* K_F4     */ {0x3E00, 0x5700, 0x6100, 0x6B00},
    /* K_F5     */ {0x3F00, 0x5800, 0x6200, 0x6C00},
    /* K_F6     */ {0x4000, 0x5900, 0x6300, 0x6D00},
    /* K_F7     */ {0x4100, 0x5A00, 0x6400, 0x6E00},
    /* K_F8     */ {0x4200, 0x5B00, 0x6500, 0x6F00},
    /* K_F9     */ {0x4300, 0x5C00, 0x6600, 0x7000},
    /* K_F10    */ {0x4400, 0x5D00, 0x6700, 0x7100},
    /* K_F11    */ {0x8500, 0x8700, 0x8900, 0x8B00},
    /* K_F12    */ {0x8600, 0x8800, 0x8A00, 0x8C00},
    /* K_BACKTAB*/ {0x0F00, 0x0F00, 0x9400, 0xA500},
    // The numeric keypad (application mode) with Num Lock off: its cursor meanings.
    /* KP_0     */ {0x5200, 0x5200, 0x9200, 0x5200},
    /* KP_1     */ {0x4F00, 0x4F00, 0x7500, 0x4F00},
    /* KP_2     */ {0x5000, 0x5000, 0x9100, 0x5000},
    /* KP_3     */ {0x5100, 0x5100, 0x7600, 0x5100},
    /* KP_4     */ {0x4B00, 0x4B00, 0x7300, 0x4B00},
    /* KP_5     */ {0x4C00, 0x4C00, 0x8F00, 0x4C00},
    /* KP_6     */ {0x4D00, 0x4D00, 0x7400, 0x4D00},
    /* KP_7     */ {0x4700, 0x4700, 0x7700, 0x4700},
    /* KP_8     */ {0x4800, 0x4800, 0x8D00, 0x4800},
    /* KP_9     */ {0x4900, 0x4900, 0x8400, 0x4900},
    /* KP_DOT   */ {0x5300, 0x5300, 0x9300, 0x5300},
    /* KP_STAR  */ {0x372A, 0x372A, 0x9600, 0x3700},
    /* KP_MINUS */ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    /* KP_PLUS  */ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    /* KP_SLASH */ {0xE02F, 0xE02F, 0x9500, 0xA400},
    /* KP_ENTER */ {0xE00D, 0xE00D, 0xE00A, 0xA600},
    /* KP_EQUAL */ {0x0D3D, 0x0D3D, 0x0D3D, 0x0D3D},
    /* KP_COMMA */ {0x332C, 0x332C, 0x332C, 0x332C},
};

// "ESC [ n ~" numbers (xterm, VT220, Linux console, rxvt, tmux).
struct TildeKey { int number; Key key; };
constexpr TildeKey tilde_keys[] = {
    {1, K_HOME}, {2, K_INS}, {3, K_DEL}, {4, K_END}, {5, K_PGUP}, {6, K_PGDN},
    {7, K_HOME}, {8, K_END}, {11, K_F1}, {12, K_F2}, {13, K_F3}, {14, K_F4},
    {15, K_F5}, {17, K_F6}, {18, K_F7}, {19, K_F8}, {20, K_F9}, {21, K_F10},
    {23, K_F11}, {24, K_F12},
};

// Final letters of "ESC [ ... x" and "ESC O x".
struct LetterKey { char final; Key key; uint8_t extra_shift; };
constexpr LetterKey csi_letters[] = {
    {'A', K_UP, 0}, {'B', K_DOWN, 0}, {'C', K_RIGHT, 0}, {'D', K_LEFT, 0},
    {'H', K_HOME, 0}, {'F', K_END, 0}, {'E', K_CENTER, 0}, {'G', K_CENTER, 0},
    {'P', K_F1, 0}, {'Q', K_F2, 0}, {'R', K_F3, 0}, {'S', K_F4, 0},
    {'Z', K_BACKTAB, SHIFT_LEFT},
    // rxvt: Shift with the cursor keys
    {'a', K_UP, SHIFT_LEFT}, {'b', K_DOWN, SHIFT_LEFT}, {'c', K_RIGHT, SHIFT_LEFT}, {'d', K_LEFT, SHIFT_LEFT},
};
constexpr LetterKey ss3_letters[] = {
    {'A', K_UP, 0}, {'B', K_DOWN, 0}, {'C', K_RIGHT, 0}, {'D', K_LEFT, 0},
    {'H', K_HOME, 0}, {'F', K_END, 0}, {'E', K_CENTER, 0},
    {'P', K_F1, 0}, {'Q', K_F2, 0}, {'R', K_F3, 0}, {'S', K_F4, 0},
    // rxvt: Ctrl with the cursor keys
    {'a', K_UP, SHIFT_CTRL}, {'b', K_DOWN, SHIFT_CTRL}, {'c', K_RIGHT, SHIFT_CTRL}, {'d', K_LEFT, SHIFT_CTRL},
    // keypad in application mode
    {'p', KP_0, 0}, {'q', KP_1, 0}, {'r', KP_2, 0}, {'s', KP_3, 0}, {'t', KP_4, 0},
    {'u', KP_5, 0}, {'v', KP_6, 0}, {'w', KP_7, 0}, {'x', KP_8, 0}, {'y', KP_9, 0},
    {'n', KP_DOT, 0}, {'j', KP_STAR, 0}, {'m', KP_MINUS, 0}, {'k', KP_PLUS, 0},
    {'o', KP_SLASH, 0}, {'M', KP_ENTER, 0}, {'X', KP_EQUAL, 0}, {'l', KP_COMMA, 0},
};
// Linux console "ESC [ [ x": F1 to F5.
constexpr LetterKey linux_letters[] = {
    {'A', K_F1, 0}, {'B', K_F2, 0}, {'C', K_F3, 0}, {'D', K_F4, 0}, {'E', K_F5, 0},
};

template <size_t N>
const LetterKey* find_letter(const LetterKey (&table)[N], char c) {
    for (const LetterKey& k : table)
        if (k.final == c) return &k;
    return nullptr;
}

// The event of a key without a character with the given shift flags.
KeyEvent key_event(Key k, uint8_t shift) {
    const KeyForms& f = key_forms[k];
    uint16_t word = f.plain;
    if (shift & SHIFT_ALT) word = f.alt;
    else if (shift & SHIFT_CTRL) word = f.ctrl;
    else if (shift & (SHIFT_LEFT | SHIFT_RIGHT)) word = f.shift;
    return {word, shift};
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t xterm_modifiers(int param) {
    if (param < 2) return 0;
    const int bits = param - 1;
    uint8_t s = 0;
    if (bits & 1) s |= SHIFT_LEFT;
    if (bits & (2 | 8)) s |= SHIFT_ALT;
    if (bits & 4) s |= SHIFT_CTRL;
    return s;
}

// A printable ASCII character as the BIOS gives it.
KeyEvent char_event(unsigned char c) {
    const AsciiKey& k = ascii_key(c);
    return {static_cast<uint16_t>(k.scan << 8 | c), static_cast<uint8_t>(k.shifted ? SHIFT_LEFT : 0)};
}

// Alt with a key of the main keyboard: its scan code and no character, as the BIOS
// reports it (Alt+1 .. Alt+= have scan codes of their own).
KeyEvent alt_event(unsigned char c) {
    if (c == ' ') return {0x3920, SHIFT_ALT};
    const AsciiKey& k = ascii_key(c);
    if (k.scan == 0) return {0, 0};
    uint8_t scan = k.scan;
    if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);   // Alt+1 = 0x78
    return {static_cast<uint16_t>(scan << 8), static_cast<uint8_t>(SHIFT_ALT | (k.shifted ? SHIFT_LEFT : 0))};
}

// A character typed as UTF-8 (or a stray byte, read as Latin-1) as its code page 437
// byte; word 0, with the character in cp, when code page 437 has no such character.
int decode_utf8(std::string_view b, bool more_may_follow, KeyEvent& out) {
    size_t used = 1;
    bool truncated = false;
    const char32_t cp = utf8_char(b, used, truncated);
    if (truncated && more_may_follow) return 0;
    const int byte = unicode_to_cp437(cp);
    out = {0, 0};
    if (byte >= 0x80) out.word = static_cast<uint16_t>(byte);            // no scan code, like Alt+keypad
    else if (byte >= 0x20 && byte < 0x7F) out = char_event(static_cast<unsigned char>(byte));
    else if (byte > 0) out.word = static_cast<uint16_t>(byte);            // a glyph of the lower range
    else if (cp >= 0xA0 && !truncated) out.cp = cp;
    return static_cast<int>(used);
}

// Escape sequences: "ESC [ params final", "ESC O [mod] final", "ESC [ [ letter".
int decode_escape(std::string_view b, bool more_may_follow, KeyEvent& out) {
    constexpr size_t longest = 32;
    const bool csi = b[1] == '[';
    size_t i = 2;
    if (csi && i < b.size() && b[i] == '[') {   // Linux console function keys
        if (i + 1 >= b.size()) {
            if (more_may_follow) return 0;
            out = {0, 0};
            return static_cast<int>(b.size());
        }
        const LetterKey* k = find_letter(linux_letters, b[i + 1]);
        out = k ? key_event(k->key, 0) : KeyEvent{0, 0};
        return static_cast<int>(i + 2);
    }
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    bool digits = false;
    for (; i < b.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c >= '0' && c <= '9') {
            if (count < 4) params[count] = std::min(params[count] * 10 + (c - '0'), 9999);
            digits = true;
        } else if (c == ';') {
            ++count;
        } else {
            break;
        }
    }
    if (i >= b.size()) {
        if (more_may_follow && i < longest) return 0;
        out = {0, 0};
        return static_cast<int>(b.size());
    }
    if (i >= longest) {
        out = {0, 0};
        return static_cast<int>(i);
    }
    const char final = b[i];
    const int used = static_cast<int>(i + 1);
    const int nparams = digits || count > 0 ? count + 1 : 0;
    out = {0, 0};
    if (!csi) {
        // "ESC O 5 A" (old xterm) and "ESC O 1;5A" carry the modifier as the last number.
        const uint8_t mods = nparams > 0 ? xterm_modifiers(params[nparams - 1]) : 0;
        if (const LetterKey* k = find_letter(ss3_letters, final)) out = key_event(k->key, k->extra_shift | mods);
        return used;
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        uint8_t mods = nparams > 1 ? xterm_modifiers(params[1]) : 0;
        if (final == '^') mods |= SHIFT_CTRL;                   // rxvt
        if (final == '$') mods |= SHIFT_LEFT;
        if (final == '@') mods |= SHIFT_CTRL | SHIFT_LEFT;
        for (const TildeKey& t : tilde_keys)
            if (t.number == params[0]) out = key_event(t.key, mods);
        return used;
    }
    if (const LetterKey* k = find_letter(csi_letters, final)) {
        const uint8_t mods = nparams > 1 ? xterm_modifiers(params[1]) : 0;
        out = key_event(k->key, k->extra_shift | mods);
    }
    return used;   // anything else (focus, mouse reports...) is consumed and ignored
}

// ---------------------------------------------------------------- reading

struct Script {
    bool active = false;
    std::deque<KeyEvent> events;
    int polls = 0;
};
Script g_script;

std::string g_pending;   // terminal bytes read but not yet decoded

// An empty poll waits this long for input: short enough that 32000 polls take a few
// seconds, long enough that an idle program sleeps rather than spins.
constexpr long idle_wait_us = 300;
// How long the rest of an escape sequence may take before ESC counts as Escape.
constexpr long escape_wait_us = 25000;

// The terminal in line mode: /dev/tty, opened on first use.
int line_tty_fd() {
    static int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return fd;
}

int input_fd() {
    if (console_mode() == ConsoleMode::screen) return console_input_fd();
    return line_tty_fd();
}

// Raw mode on the line-mode terminal while a key is read; output processing stays.
struct RawMode {
    int fd;
    bool active = false;
    termios saved{};
    explicit RawMode(int f) : fd(f) {
        if (fd < 0 || (console_input_fd() == fd && !console_suspended()) || ::tcgetattr(fd, &saved) != 0) return;
        set_erase_byte(saved.c_cc[VERASE]);
        termios raw = saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        if (active) ::tcsetattr(fd, TCSANOW, &saved);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
};

// Wait up to usec for input (negative: without limit) and add what comes to the
// pending bytes: 1 when bytes came, 0 when none, -1 when the terminal is gone.
volatile sig_atomic_t g_terminal_gone = 0;

void note_hangup(int) { g_terminal_gone = 1; }

int read_more(int fd, long usec) {
    if (g_terminal_gone) return -1;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{usec / 1000000, usec % 1000000};
    int r = ::select(fd + 1, &set, nullptr, nullptr, usec < 0 ? nullptr : &tv);
    if (r < 0) {
        if (errno == EINTR) return g_terminal_gone ? -1 : 0;
        return -1;
    }
    if (r == 0) return 0;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return g_terminal_gone ? -1 : 0;
    if (n <= 0) {
        g_terminal_gone = 1;   // end of file or an error: the terminal hung up
        return -1;
    }
    g_pending.append(buf, static_cast<size_t>(n));
    return 1;
}

// Takes the next key out of the pending bytes; waits for the rest of a sequence up
// to escape_wait_us. False when no whole key is there.
bool take_pending(int fd, KeyEvent& out) {
    while (!g_pending.empty()) {
        int used = decode_terminal_key(g_pending, true, out);
        if (used == 0) {
            if (fd >= 0 && read_more(fd, escape_wait_us) > 0) continue;
            used = decode_terminal_key(g_pending, false, out);
        }
        g_pending.erase(0, static_cast<size_t>(used));
        if (out.word != 0 || out.cp != 0) return true;
    }
    return false;
}

}  // namespace

int decode_terminal_key(std::string_view bytes, bool more_may_follow, KeyEvent& out) {
    out = {0, 0};
    if (bytes.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    if (c == 0x1B) {
        if (bytes.size() == 1) {
            if (more_may_follow) return 0;
            out = {0x011B, 0};
            return 1;
        }
        const unsigned char n = static_cast<unsigned char>(bytes[1]);
        if (n == '[' || n == 'O') {
            if (bytes.size() == 2 && !more_may_follow) {
                out = alt_event(n);
                return 2;
            }
            return decode_escape(bytes, more_may_follow, out);
        }
        // Escape twice, Escape before a character, or Escape before Enter, Backspace,
        // Tab or another control key: a user who clears a field with Escape and then
        // answers at once sends both in one go, and that must stay Escape.
        if (n == 0x1B || n >= 0x80 || n < 0x20 || n == 0x7F) {
            out = {0x011B, 0};
            return 1;
        }
        out = alt_event(n);
        if (out.word == 0) out = {0x011B, 0};
        return out.word == 0x011B ? 1 : 2;
    }
    if (c < 0x20 || c == 0x7F) {
        const ControlKey k = control_key(c);
        out = {k.word, k.shift};
        return 1;
    }
    if (c < 0x80) {
        out = char_event(c);
        return 1;
    }
    return decode_utf8(bytes, more_may_follow, out);
}

KeyEvent event_for_code(int code) {
    KeyEvent ev;
    if (code <= 0 || code > 0x1FFF) return ev;
    if (code < 0x100) {
        const unsigned char c = static_cast<unsigned char>(code);
        if (c == 0x08) return {0x2308, SHIFT_CTRL};   // Ctrl+H (Backspace is 270)
        if (c == 0x1B) return {0x011B, 0};
        if (c == 0x0D) return {0x1C0D, 0};
        if (c == 0x09) return {0x1709, SHIFT_CTRL};   // Ctrl+I (Tab is 271)
        if (c == 0x0A) return {0x240A, SHIFT_CTRL};   // Ctrl+J
        if (c < 0x20 || c == 0x7F) {
            if (c == 0x7F) return {0x0E7F, SHIFT_CTRL};
            const ControlKey k = control_key(c);
            return {k.word, k.shift};
        }
        if (c < 0x80) return char_event(c);
        return {static_cast<uint16_t>(c), 0};   // upper half: no scan code
    }
    const bool grey = code & 0x1000;
    const int scan = (code & ~0x1E00) - 0x100;
    if (scan < 0 || scan > 0xFF) return ev;
    if (code & 0x200) ev.shift |= SHIFT_LEFT;
    if (code & 0x400) ev.shift |= SHIFT_CTRL;
    if (code & 0x800) ev.shift |= SHIFT_ALT;
    if (!grey) ev.word = static_cast<uint16_t>(scan << 8);
    else if (scan == 0x0D || scan == 0x0A || scan == 0x2F || scan == 0) ev.word = static_cast<uint16_t>(0xE000 | scan);
    else ev.word = static_cast<uint16_t>(scan << 8 | 0xE0);
    return ev;
}

bool key_poll(KeyEvent& out) {
    if (g_script.active) {
        if (g_script.events.empty()) {
            ++g_script.polls;
            return false;
        }
        out = g_script.events.front();
        g_script.events.pop_front();
        return true;
    }
    if (console_mode() == ConsoleMode::screen) console_refresh();
    else std::fflush(stdout);
    const int fd = input_fd();
    if (fd < 0) {
        ::usleep(idle_wait_us);
        return false;
    }
    RawMode raw(fd);
    if (take_pending(fd, out)) return true;
    const int got = read_more(fd, idle_wait_us);
    if (got < 0) {
        ::usleep(idle_wait_us);   // a hung-up terminal must not turn polling into a spin
        return false;
    }
    return got > 0 && take_pending(fd, out);
}

Wake key_idle_wait(int notice_fd, long timeout_ms) {
    if (g_script.active || !g_pending.empty() || g_terminal_gone) return Wake::key;
    if (console_mode() == ConsoleMode::screen) console_refresh();
    else std::fflush(stdout);
    RawMode raw(input_fd());   // in line mode a key must not wait for a line end
    pollfd fds[2] = {{input_fd(), POLLIN, 0}, {notice_fd, POLLIN, 0}};
    int timeout = timeout_ms < 0 ? -1 : timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(timeout_ms);
    int r = ::poll(fds, 2, timeout);   // negative descriptors are left out by poll
    if (r < 0) return Wake::key;
    if (r == 0) return Wake::time;
    if (fds[0].revents) return Wake::key;
    return Wake::notice;
}

bool key_wait(KeyEvent& out) {
    if (g_script.active) return key_poll(out);
    if (console_mode() == ConsoleMode::screen) console_refresh();
    std::fflush(stdout);
    const int fd = input_fd();
    if (fd < 0) return false;
    RawMode raw(fd);
    for (;;) {
        if (take_pending(fd, out)) return true;
        if (read_more(fd, -1) < 0) return false;
    }
}

void set_erase_byte(uint8_t byte) { g_erase_byte = byte; }

void key_watch_hangup() {
    struct sigaction sa {};
    sa.sa_handler = note_hangup;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool key_terminal_gone() { return g_terminal_gone != 0; }

// The scripted key source; the setters are test hooks (tests/support/test_hooks.h).
void key_script_push(KeyEvent ev) {
    g_script.active = true;
    g_script.events.push_back(ev);
}

void key_script_bytes(std::string_view terminal_bytes) {
    g_script.active = true;
    while (!terminal_bytes.empty()) {
        KeyEvent ev;
        int used = decode_terminal_key(terminal_bytes, false, ev);
        if (used <= 0) break;
        if (ev.word != 0 || ev.cp != 0) g_script.events.push_back(ev);
        terminal_bytes.remove_prefix(static_cast<size_t>(used));
    }
}

void key_script_clear() { g_script = Script{}; }

bool key_script_active() { return g_script.active; }

int key_script_polls() { return g_script.polls; }

}  // namespace platform
