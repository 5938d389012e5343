// Line input: get_line edits one line at the cursor (on the full screen or in line
// mode), ask_in_box shows it in a framed box with a title and explanation lines and
// puts back exactly what was under the box.
#include "ruvex/core/maxgets.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/klingel.h"
#include "ruvex/core/tcutil.h"

namespace {

constexpr uint8_t FRAME_TOP_LEFT = 0xDA, FRAME_TOP_RIGHT = 0xBF, FRAME_BOTTOM_LEFT = 0xC0,
                  FRAME_BOTTOM_RIGHT = 0xD9, FRAME_HORIZONTAL = 0xC4, FRAME_VERTICAL = 0xB3;
constexpr size_t MAX_EXPLANATION_LINES = 20;
constexpr size_t EXPLANATION_WIDTH = 77;
constexpr int BOX_RIGHT_LIMIT = 80;
constexpr int OVERFLOW_WIDTH = 80;

bool line_mode() { return platform::console_mode() == platform::ConsoleMode::line; }

void tab_to_next_stop() {
    if (line_mode()) {
        platform::con_putc('\t');
        return;
    }
    platform::gotoxy((platform::wherex() | 7) + 2, platform::wherey());
}

// The echo of the answer: where each character begins on the screen (window
// positions), so that Backspace and Escape take away exactly what was shown, also
// once the answer has wrapped onto the next row or the window has scrolled under it.
struct Echo {
    std::vector<std::pair<int, int>> at;

    void put(char ch) {
        const platform::TextInfo t = platform::gettextinfo();
        const int x = platform::wherex(), y = platform::wherey();
        at.emplace_back(x, y);
        if (ch == '\t')
            tab_to_next_stop();
        else
            platform::con_putc(static_cast<uint8_t>(ch));
        // A character in the window's last cell scrolls the window up one row.
        if (!line_mode() && ch != '\t' && x == t.win_right - t.win_left + 1 && y == t.win_bottom - t.win_top + 1)
            for (auto& p : at) --p.second;
    }

    void erase_last() {
        if (at.empty()) return;
        const auto [x, y] = at.back();
        at.pop_back();
        if (line_mode()) {
            platform::con_write("\b \b");
            return;
        }
        if (y < 1) return;   // scrolled out of the window
        // A blank in place of the character, the cursor on it; a cell write, so the
        // window's last cell does not scroll it.
        const platform::TextInfo t = platform::gettextinfo();
        platform::put_cell(t.win_left + x - 1, t.win_top + y - 1, ' ', t.attr);
        platform::gotoxy(x, y);
    }
};

}  // namespace

namespace {

// The editing loop; with screen_keys set, a key of ends and a change of the
// terminal's size end it too.
int edit_line(std::string& buffer, int width, bool screen_keys, std::initializer_list<int> ends) {
    Echo echo;
    for (char ch : buffer) echo.put(ch);
    for (;;) {
        int key = screen_keys ? wait_for_key_or_resize() : wait_for_key();
        if (key == KEY_NONE) return GET_LINE_ENDED;   // input ended: the line as it stands
        if (key == KEY_RESIZED) return GET_LINE_RESIZED;
        if (screen_keys && std::find(ends.begin(), ends.end(), key) != ends.end()) return key;
        if (key == KEY_ENTER || key == '\n') return 0;
        if (key == KEY_ESCAPE || key == 21) {
            while (!buffer.empty()) {
                echo.erase_last();
                buffer.pop_back();
            }
            continue;
        }
        if (key == KEY_BACKSPACE) {
            if (!buffer.empty()) {
                echo.erase_last();
                buffer.pop_back();
            }
            continue;
        }
        int ch = key == KEY_TAB ? '\t' : key;
        if (key == KEY_TAB || (key >= 32 && key <= 255)) {
            if (int64_t(buffer.size()) < width) {
                buffer.push_back(static_cast<char>(ch));
                echo.put(static_cast<char>(ch));
                continue;
            }
            if (width == OVERFLOW_WIDTH) {
                platform::con_putc('\r');
                return ch;
            }
        }
        beep();
    }
}

}  // namespace

int get_line(std::string& buffer, int width) { return edit_line(buffer, width, false, {}); }

int get_line_or_key(std::string& buffer, int width, std::initializer_list<int> ends) {
    return edit_line(buffer, width, true, ends);
}

void draw_box(int left, int top, int right, int bottom) {
    uint8_t attr = platform::gettextinfo().attr;
    int inner = std::max(0, right - left - 2);
    std::string top_line(1, char(FRAME_TOP_LEFT));
    top_line.append(size_t(inner), char(FRAME_HORIZONTAL));
    top_line.push_back(char(FRAME_TOP_RIGHT));
    std::string middle(1, char(FRAME_VERTICAL));
    middle.append(size_t(inner), ' ');
    middle.push_back(char(FRAME_VERTICAL));
    std::string bottom_line(1, char(FRAME_BOTTOM_LEFT));
    bottom_line.append(size_t(inner), char(FRAME_HORIZONTAL));
    bottom_line.push_back(char(FRAME_BOTTOM_RIGHT));

    int rows = screen_rows();
    auto row = [&](int y, const std::string& text) {
        if (y >= 1 && y <= rows) platform::put_cells(left, y, text, attr);
    };
    row(top, top_line);
    for (int y = top + 1; y < bottom; ++y) row(y, middle);
    if (bottom > top) row(bottom, bottom_line);
}

namespace {

// At most 20 explanation lines, each cut to 77 characters.
std::vector<std::string> explanation_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size() && i < MAX_EXPLANATION_LINES; ++i)
        out.push_back(lines[i].substr(0, EXPLANATION_WIDTH));
    return out;
}

}  // namespace

BoxGeometry box_geometry(int x, int y, int width, const std::string& title,
                         const std::vector<std::string>& lines) {
    std::vector<std::string> explanation = explanation_lines(lines);
    size_t longest = 0;
    for (const std::string& line : explanation) longest = std::max(longest, line.size());
    BoxGeometry g;
    g.width = width;
    g.left = std::max(1, x - 1);
    g.top = std::max(1, y - 1);
    g.bottom = g.top + int(explanation.size()) + 2;
    g.right = x + std::max(width, int(longest)) + 2;
    if (g.right - g.left < int(title.size()) + 7) g.right = g.left + int(title.size()) + 7;
    if (g.right > BOX_RIGHT_LIMIT) {
        g.right = BOX_RIGHT_LIMIT;
        g.width = BOX_RIGHT_LIMIT - 2 - x;
    }
    return g;
}

int ask_in_box(int x, int y, int width, uint8_t colour, std::string& buffer,
               const std::string& title, const std::vector<std::string>& lines) {
    std::vector<std::string> explanation = explanation_lines(lines);
    BoxGeometry g = box_geometry(x, y, width, title, lines);
    int left = g.left, top = g.top, right = g.right, bottom = g.bottom;
    width = g.width;

    // What lies under the box, clipped to the screen.
    int save_right = std::min(right, screen_cols());
    int save_bottom = std::min(bottom, screen_rows());
    std::vector<platform::Cell> under = platform::save_rect(left, top, save_right, save_bottom);
    platform::TextInfo saved = platform::gettextinfo();

    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(colour);
    draw_box(left, top, right, bottom);
    // Title and explanation stay on their rows and inside the saved area (a box cut
    // at column 80 on a wider screen, rows below the screen), so that closing the
    // box puts back everything it changed.
    size_t room = size_t(std::max(0, save_right - x));
    if (!title.empty())
        platform::put_cells(x + 1, top, ("[ " + title + " ]").substr(0, room), colour);
    for (size_t j = 0; j < explanation.size() && y + int(j) <= save_bottom; ++j) {
        platform::gotoxy(x, y + int(j));
        platform::con_write(std::string_view(explanation[j]).substr(0, room));
    }
    if (explanation.empty()) platform::gotoxy(x, y);
    get_line(buffer, width);

    platform::textattr(saved.attr);
    platform::restore_rect(left, top, save_right, save_bottom, under);
    platform::settextinfo(saved);
    return int(buffer.size());
}
