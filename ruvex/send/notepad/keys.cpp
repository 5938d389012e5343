// The editor's key table: each key code, with exactly its modifiers, names one
// command. The cursor block and the numeric keypad give the same commands. Undo, cut
// and paste take Alt keys that the table of the description leaves free.
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr int ALT = KEY_ALT_FLAG, CTRL = KEY_CTRL_FLAG;
constexpr int KEY_KEYPAD_ENTER = 0x100 + 13;   // with the grey flag taken off
// Alt with a letter: the letter's scan code.
constexpr int alt_key(int scan) { return 0x100 + scan + ALT; }
// Ctrl with a cursor key: the BIOS's own scan codes for the pair.
constexpr int ctrl_key(int scan) { return 0x100 + scan + CTRL; }

struct KeyCommand {
    int key;
    void (*run)(Editor);
};

constexpr KeyCommand key_table[] = {
    {KEY_ENTER, new_line},
    {KEY_KEYPAD_ENTER, new_line},
    {KEY_BACKSPACE, backspace_key},
    {KEY_DELETE, delete_key},
    {KEY_TAB, tab_key},
    {KEY_F1, editor_help},
    {KEY_HOME, home_key},
    {KEY_END, end_key},
    {KEY_LEFT, left_key},
    {KEY_RIGHT, right_key},
    {KEY_UP, up_key},
    {KEY_DOWN, down_key},
    {KEY_PGUP, page_up},
    {KEY_PGDN, page_down},
    {ctrl_key(0x84), first_page},
    {ctrl_key(0x76), last_page},
    {ctrl_key(0x73), word_left},
    {ctrl_key(0x74), word_right},
    {KEY_INSERT, insert_key},
    {alt_key(0x11), switch_word_wrap},       // W
    {alt_key(0x26), ask_left_margin},        // L
    {alt_key(0x13), ask_right_margin},       // R
    {alt_key(0x14), ask_tab_width},          // T
    {alt_key(0x20), delete_line},            // D
    {alt_key(0x31), insert_empty_line},      // N
    {alt_key(0x21), find_text},              // F
    {alt_key(0x10), save_and_leave},         // Q
    {alt_key(0x2D), leave_without_saving},   // X
    {alt_key(0x16), undo_last_change},       // U
    {alt_key(0x25), cut_line},               // K
    {alt_key(0x19), paste_lines},            // P
};

}  // namespace

bool dispatch_key(Editor ed, int key) {
    const int plain = key & ~KEY_GREY_FLAG;
    for (const KeyCommand& entry : key_table)
        if (entry.key == plain) {
            reset_typing_state(ed.typing);
            entry.run(ed);
            return true;
        }
    return !(key >= 32 && key <= 255);
}
