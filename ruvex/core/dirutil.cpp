// The folder list: the files of a pattern in name order, each cut at its first "."
// and highlighted, behind catalogue text 2 on the last two rows of the screen; a
// list too long for them gets a screen of its own, in columns and pages.
#include "ruvex/core/dirutil.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/pages.h"

namespace {

// The folder screen as shown, for drawing it again at a new size.
struct FolderScreen {
    std::vector<std::string> names;
    ListPages pages;
};

// The screen of the names at page page: the columns as wide as the longest name.
FolderScreen folder_screen(std::vector<std::string> names, int page) {
    size_t longest = 1;
    for (const std::string& name : names) longest = std::max(longest, name.size());
    FolderScreen screen{std::move(names), ListPages{}};
    screen.pages.width = int(std::min(longest + 2, size_t(screen_cols())));
    screen.pages.page = page;
    return screen;
}

// Row 1 the heading, from row 3 the names in columns, the page on the message line,
// the continue prompt on the bottom row.
void draw_folder_screen(const Settings& s, const Catalogue& texts, FolderScreen& shown) {
    const ColourSet& c = s.colours;
    const int rows = screen_rows();
    platform::window(1, 1, screen_cols(), rows);
    platform::textattr(c.normal);
    platform::clrscr();
    put_text(s, 1, 1, c.normal, msg_text(texts, MSG_FOLDER_LIST));
    ListPages& p = shown.pages;
    p.first_row = 3;
    p.last_row = rows - 3;
    draw_list_page(p, shown.names, c.highlight);
    if (page_count(p, shown.names.size()) > 1)
        show_centered(s, rows - 1, c.normal, page_line(texts, p, shown.names.size()));
    put_text(s, 1, rows, c.input, msg_text(texts, MSG_PRESS_TO_GO_ON));
    platform::gotoxy(31, rows);
}

void show_folder_screen(const Settings& s, const Catalogue& texts, ConsoleState& console,
                        std::vector<std::string> names) {
    FolderScreen shown = folder_screen(std::move(names), 0);
    draw_folder_screen(s, texts, shown);
    for (;;) {
        int key = wait_for_key_or_resize();
        if (key == KEY_NONE || key == KEY_ENTER || key == ' ' || key == KEY_ESCAPE) break;
        if (key == KEY_RESIZED || turn_page(shown.pages, key, shown.names.size())) draw_folder_screen(s, texts, shown);
    }
    platform::textattr(s.colours.normal);
    platform::clrscr();
    console.screen_valid = false;
}

}  // namespace

void draw_folder_page(const Settings& s, const Catalogue& texts, std::vector<std::string> names, int page) {
    FolderScreen shown = folder_screen(std::move(names), page);
    draw_folder_screen(s, texts, shown);
}

void list_folders(const Settings& s, const Catalogue& texts, ConsoleState& console, std::string& pattern) {
    const ColourSet& c = s.colours;
    std::vector<std::string> names = platform::dos_find(pattern);
    if (names.empty()) {
        pattern = msg_text(texts, MSG_NO_FOLDER_MATCHES);
        return;
    }
    size_t length = msg_text(texts, MSG_FOLDER_LIST).size();
    for (std::string& name : names) {
        name = name.substr(0, name.find('.'));
        length += name.size() + 1;
    }
    pattern.clear();
    // Only what fits the message line and the row below it stays there, so that
    // the index above stays as it is; a longer list has a screen of its own.
    if (length >= size_t(2 * screen_cols())) {
        show_folder_screen(s, texts, console, std::move(names));
        return;
    }
    platform::TextInfo saved = platform::gettextinfo();
    platform::window(1, screen_rows() - 1, screen_cols(), screen_rows());
    platform::textattr(c.normal);
    platform::con_write(msg_text(texts, MSG_FOLDER_LIST));
    for (const std::string& name : names) put_colored(s, c.highlight, name + " ");
    platform::settextinfo(saved);
}
