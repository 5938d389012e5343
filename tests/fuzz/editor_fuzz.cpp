// Fuzz target for the built-in editor: the first bytes choose the mode, word wrap,
// the margins and a small line budget; the rest are keys (characters and the cursor,
// line and wrap commands). After every key the line list must be whole and in order,
// no line longer than 160, and cursor and view inside their ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

namespace {

// The program's state, one for the run: each input resets what it uses.
Context& fuzz_context() {
    static Context context;
    return context;
}

}   // namespace

namespace {

using fuzz::check;

constexpr int ALT = KEY_ALT_FLAG, CTRL = KEY_CTRL_FLAG, GREY = KEY_GREY_FLAG;
// Keys that need no answer from a dialog, chosen by the control bytes.
constexpr int command_keys[] = {
    KEY_ENTER, KEY_BACKSPACE, KEY_DELETE, KEY_TAB, KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT,
    KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, 0x184 + CTRL, 0x176 + CTRL, 0x173 + CTRL, 0x174 + CTRL,
    KEY_INSERT, 0x111 + ALT, 0x120 + ALT, 0x131 + ALT, KEY_LEFT + GREY, KEY_DOWN + GREY,
    KEY_UP + KEY_SHIFT_FLAG, 0x110 + ALT, 0x10D,
};

void check_state(const EditorState& s) {
    check(s.line_count >= 1 && s.first);
    const LineNode* line = s.first;
    const LineNode* at_cursor = nullptr;
    for (int n = 1; n <= s.line_count; ++n, line = line->next) {
        check(line->next->prev == line);
        check(line->length >= 0 && line->length <= LINE_CAPACITY);
        if (n == s.cursor_line) at_cursor = line;
    }
    check(line == s.first);   // the circle closes after line_count lines
    check(s.current == at_cursor);
    check(s.cursor_column >= 1 && s.cursor_column <= LINE_CAPACITY);
    check(s.left_column >= 1 && (s.left_column - 1) % 10 == 0);
    check(s.cursor_column >= s.left_column && s.cursor_column - s.left_column < screen_cols() - 4);
    check(s.top_line >= 1 && s.cursor_line >= s.top_line && s.cursor_line - s.top_line <= screen_rows() - 4);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz_context();   // before anything reaches the program's state
    if (size < 4) return 0;
    static bool ready = [] {
        set_fast_waits(fuzz_context().console, true);
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
        return true;
    }();
    (void)ready;
    const Editor ed = editor_of(fuzz_context());
    EditorState& s = ed.state;
    s = EditorState{};
    s.insert_mode = data[0] & 1;
    s.word_wrap = data[0] & 2;
    s.left_margin = 1 + data[1] % 39;
    s.right_margin = 31 + data[2] % 129;
    s.tab_width = 3 + data[3] % 17;
    ed.text.memory_budget = int64_t(2 + data[0] / 4) * LINE_RECORD_SIZE;
    const std::string start[] = {"first line", "", std::string(150, 'w')};
    set_text_lines(ed, start, 3);
    s.current = s.first;
    s.cursor_line = s.cursor_column = s.top_line = s.left_column = 1;
    reset_typing_state(ed.typing);
    for (size_t i = 4; i < size; ++i) {
        const uint8_t b = data[i];
        const int key = b < 32 ? command_keys[b % std::size(command_keys)] : b;
        if (!dispatch_key(ed, key)) type_character(ed, key);
        s.quit = false;
        place_cursor(ed);
        draw_status_line(ed);
        check_state(s);
    }
    free_text(ed);
    return 0;
}
