// The editor's frame: edit_file loads the file, draws the screen, hands each key to
// the key table or types it, and saves on leaving. A save that fails says so and
// keeps the editor open with the text, to try again or leave without saving.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/texts.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

namespace {

void start_editing(EditorState& s, const std::string* title) {
    s.title.clear();
    if (title) s.title = title->substr(0, title->find_first_of("\r\n"));
    s.left_margin = 1;
    s.right_margin = 65;
    s.tab_width = 4;
    s.word_wrap = true;
}

// The whole editor screen for the terminal's size as it is now.
void draw_editor(Editor ed) {
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(ed.settings.colours.normal);
    platform::clrscr();
    if (ed.state.insert_mode) insert_cursor();
    draw_status_line(ed);
    draw_ruler(ed);
    draw_text_area(ed);
    place_cursor(ed);
}

void show_editor(Editor ed) {
    EditorState& s = ed.state;
    s.cursor_line = s.cursor_column = s.top_line = s.left_column = 1;
    s.current = s.first;
    s.search_text.clear();
    s.modified = s.quit = false;
    reset_typing_state(ed.typing);
    draw_editor(ed);
}

// The terminal changed its size: the rows and columns of the text follow it, the
// cursor stays on its line and column (the text scrolls to keep it in sight).
void follow_resize(Editor ed) {
    draw_editor(ed);
    place_cursor(ed);
    draw_status_line(ed);
}

// Keys until a quit command. Ended input (no terminal any more) leaves as Alt+Q
// does, so the text is saved; false then.
bool edit_loop(Editor ed) {
    EditorState& s = ed.state;
    while (!s.quit) {
        const int key = wait_for_key_or_resize(s.unicode_keys ? &s.typed : nullptr);
        if (key == KEY_RESIZED) {
            follow_resize(ed);
            continue;
        }
        if (key == KEY_NONE) {
            s.quit = true;
            return false;
        }
        edit_key(ed, key);
        place_cursor(ed);
        draw_status_line(ed);
    }
    return true;
}

}  // namespace

bool edit_file(Editor ed, const std::string& path, const std::string* title) {
    EditorState& s = ed.state;
    // Started from the command line there is no full screen yet: the editor opens
    // one for its time and gives the terminal back to line mode afterwards.
    const bool own_screen = platform::console_mode() == platform::ConsoleMode::line && !platform::key_script_active();
    if (own_screen && !platform::console_open_screen()) return false;
    start_editing(s, title);
    // The first screen is shown before the rest of a large file is made into lines;
    // keys typed meanwhile wait in the terminal's input.
    if (!load_text_start(ed, path, screen_rows())) {
        free_text(ed);
        if (own_screen) platform::console_close_screen();
        return false;
    }
    show_editor(ed);
    platform::console_refresh();
    finish_load(ed);
    // Under charset utf-8 every character can be typed, also those code page 437 lacks.
    s.unicode_keys = utf8_text(ed.settings);
    for (;;) {
        const bool input_open = edit_loop(ed);
        if (!s.modified || save_text(ed, path)) break;
        const int error = errno;
        show_message(ed.settings, ed.console, msg_format(ed.texts, MSG_EDITOR_NOT_SAVED, std::strerror(error)));
        if (!input_open) break;
        s.quit = false;
        place_cursor(ed);
    }
    s.unicode_keys = false;
    free_text(ed);
    normal_cursor();
    if (own_screen) platform::console_close_screen();
    return true;
}
