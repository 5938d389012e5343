// The keyboard as the BIOS saw it: terminal input (or a scripted source in tests) is
// made into BIOS key words (scan code high byte, character low byte) with the shift
// flags of the moment, which the program then translates into its key codes.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// BIOS shift-flag bits (keyboard service 2).
constexpr uint8_t SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04,
                  SHIFT_ALT = 0x08, SHIFT_NUMLOCK = 0x20;

struct KeyEvent {
    uint16_t word = 0;     // scan code << 8 | character; 0xE0 bytes mark grey keys
    uint8_t shift = 0;     // shift flags while the key was pressed
    char32_t cp = 0;       // a typed character code page 437 lacks (word is 0 then)
};

// Non-blocking: true and the event when a key is waiting. An empty poll waits a
// fraction of a millisecond (so an idle program does not spin) and refreshes the
// screen first when it changed.
bool key_poll(KeyEvent& out);
// Blocking read of a single raw byte of the terminal in line mode (get_line before the
// screen exists); the same decoding as key_poll.
bool key_wait(KeyEvent& out);

// What ended an idle wait.
enum class Wake { key, notice, time };
// Sleeps, the screen shown first, until terminal input (or a hang-up) is waiting
// (key), the notice descriptor is readable (notice; -1: none) or timeout_ms passed
// (time; negative: no limit). A signal also ends it, as key, so that the caller looks
// at the keyboard again. With the scripted source it returns key at once.
Wake key_idle_wait(int notice_fd, long timeout_ms);

// Hang-up and termination while the program waits for keys: once watched, SIGHUP and
// SIGTERM only note that the terminal is gone (so the program can end through its
// exit procedure); a failed read of the terminal notes it as well.
void key_watch_hangup();
bool key_terminal_gone();

// True while the tests' scripted key source is in use (set up through the hooks of
// tests/support/test_hooks.h): key_poll then reads only the script and never waits.
bool key_script_active();

// Terminal input decoding: the bytes of one key (UTF-8 character, escape sequence,
// control byte) to its BIOS event. Returns the number of bytes used, 0 when more are
// needed; a lone ESC with nothing after it is Escape. Bytes that make no key (an
// unknown sequence) are used up with word 0; a character code page 437 lacks comes
// with word 0 and its code point in cp.
// The cursor block, Home/End, PgUp/PgDn and Ins/Del of a terminal are the grey keys
// (0xE0 in the low byte); the application-mode keypad gives the numeric block's keys.
int decode_terminal_key(std::string_view bytes, bool more_may_follow, KeyEvent& out);

// The byte the terminal's erase character is (read from the terminal when it is
// opened): when it is ^H, the Backspace key sends ^H, which is then Backspace rather
// than Ctrl+H. DEL is Backspace always.
void set_erase_byte(uint8_t byte);

// The BIOS event that gives a program key code (inverse of the translation), so that
// tests can script keys by the numbers the program uses.
KeyEvent event_for_code(int code);

}  // namespace platform
