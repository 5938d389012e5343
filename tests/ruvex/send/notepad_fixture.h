// Test fixture for the built-in editor: an in-memory screen of a chosen size, the
// shipped catalogue, a temporary directory, a text set line by line, and keys pressed
// as the editor's loop presses them (dispatch, else type; then place the cursor).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"
#include "support/files.h"
#include "support/fresh_context.h"
#include "support/test_hooks.h"

namespace fs = std::filesystem;

// Key codes of the editor's commands.
constexpr int alt(int scan) { return 0x100 + scan + KEY_ALT_FLAG; }
constexpr int ALT_W = alt(0x11), ALT_L = alt(0x26), ALT_R = alt(0x13), ALT_T = alt(0x14), ALT_D = alt(0x20),
              ALT_N = alt(0x31), ALT_F = alt(0x21), ALT_Q = alt(0x10), ALT_X = alt(0x2D), ALT_U = alt(0x16),
              ALT_K = alt(0x25), ALT_P = alt(0x19);
constexpr int CTRL_LEFT = 0x173 + KEY_CTRL_FLAG, CTRL_RIGHT = 0x174 + KEY_CTRL_FLAG,
              CTRL_PGUP = 0x184 + KEY_CTRL_FLAG, CTRL_PGDN = 0x176 + KEY_CTRL_FLAG;

class EditorTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = make_temp_dir("ruvex-notepad-");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg").ok());
        test_context().settings.transport = TRANSPORT_UUCP;
        set_fast_waits(test_context().console, true);
        platform::key_script_clear();
        use_screen(25, 80);
    }
    void TearDown() override {
        free_text(ed());
        platform::console_set_mode(platform::ConsoleMode::line);
        platform::key_script_clear();
        remove_tree(dir.string());
    }
    static void use_screen(int rows, int cols) {
        platform::screen_init(rows, cols);
        set_colour_set(test_context().settings, true);
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    }
    // The editor of the test's Context, and its lines and cursor.
    static Editor ed() { return editor_of(test_context()); }
    static EditorState& state() { return test_context().editor; }
    static const Catalogue& texts() { return test_context().catalogue; }
    // A fresh editing of the given lines with the cursor at (line, column).
    static void text(const std::vector<std::string>& lines, int line = 1, int column = 1) {
        set_text_lines(ed(), lines.data(), lines.size());
        EditorState& s = state();
        s.current = line_at(s, line);
        s.cursor_line = line;
        s.cursor_column = column;
        s.search_text.clear();
        s.top_line = s.left_column = 1;
        s.modified = s.quit = false;
        reset_typing_state(ed().typing);
        draw_status_line(ed());
        draw_ruler(ed());
        draw_text_area(ed());
        place_cursor(ed());
    }
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        const EditorState& s = state();
        const LineNode* line = s.first;
        for (int i = 0; i < s.line_count; ++i, line = line->next) out.push_back(line_string(*line));
        return out;
    }
    static void press(int key) {
        edit_key(ed(), key);
        place_cursor(ed());
        draw_status_line(ed());
    }
    static void press(std::initializer_list<int> keys) {
        for (int k : keys) press(k);
    }
    static void type(const std::string& chars) {
        for (unsigned char c : chars) press(int(c));
    }
    // Keys waiting for a dialog (ask_in_box reads them from the script).
    static void script(const std::string& chars) {
        for (unsigned char c : chars) platform::key_script_push(platform::event_for_code(c));
    }
    static void script_keys(std::initializer_list<int> codes) {
        for (int c : codes) platform::key_script_push(platform::event_for_code(c));
    }
    static int column() { return state().cursor_column; }
    static int line_number() { return state().cursor_line; }
    static std::string row(int y) { return platform::row_text(y); }
    static uint8_t ch(int x, int y) { return platform::cell_at(x, y).ch; }
};
