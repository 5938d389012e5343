// The help screen (catalogue texts at fixed rows, the command keys highlighted by
// their toggle bytes), the information screen (banner and notice) and the banner.
#include <string>

#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/help.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/version.h"

namespace {

// Shown before the catalogue is loaded too, so built in.
constexpr const char* BANNER_TAIL = "          Mail for UUCP and packet radio: read, reply, compose, queue";

struct HelpRow {
    int row;
    int text;
    bool centred;
};

constexpr HelpRow help_rows[] = {
    {1, MSG_HELP_SCREEN_1, false},
    {3, MSG_HELP_SCREEN_2, false},
    {4, MSG_HELP_SCREEN_3, false},
    {5, MSG_HELP_SCREEN_4, false},
    {6, MSG_HELP_SCREEN_5, false},
    {7, MSG_HELP_SCREEN_6, false},
    {8, MSG_HELP_SCREEN_7, false},
    {9, MSG_HELP_SCREEN_8, false},
    {10, MSG_HELP_SCREEN_9, false},
    {11, MSG_HELP_SCREEN_10, false},
    {12, MSG_HELP_SCREEN_11, false},
    {13, MSG_HELP_SCREEN_12, false},
    {14, MSG_HELP_SCREEN_13, false},
    {16, MSG_HELP_SCREEN_14, true},
    {17, MSG_HELP_SCREEN_15, true},
    {18, MSG_HELP_SCREEN_16, true},
    {19, MSG_HELP_SCREEN_17, true},
    {20, MSG_HELP_SCREEN_18, true},
    {22, MSG_HELP_SCREEN_KEYS, false},
};

// The notice of the information screen on rows 9 to 21; 0 leaves the row empty.
constexpr int notice_texts[] = {MSG_NOTICE_1, MSG_NOTICE_2, 0,
                                MSG_NOTICE_3, MSG_NOTICE_4, MSG_NOTICE_5, 0,
                                MSG_NOTICE_6, MSG_NOTICE_7, 0,
                                MSG_NOTICE_8, MSG_NOTICE_9, 0};
constexpr int NOTICE_FIRST_ROW = 9;

}  // namespace

void show_banner() {
    // Standard output before the screen is prepared; on the screen a line feed keeps
    // its column, so the line ends there carry a carriage return.
    std::string eol = platform::console_mode() == platform::ConsoleMode::screen ? "\r\n" : "\n";
    platform::con_write(eol + std::string(27, ' ') + VERSION_TEXT + eol + eol + BANNER_TAIL + eol + eol);
}

void draw_help_screen(const Settings& s, const Catalogue& texts) {
    const ColourSet& c = s.colours;
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(c.normal);
    platform::clrscr();
    for (const HelpRow& line : help_rows) {
        if (line.centred) show_centered(s, line.row, c.normal, msg_text(texts, line.text));
        else put_text(s, 1, line.row, c.normal, msg_text(texts, line.text));
    }
}

void draw_about_screen(const Settings& s, const Catalogue& texts) {
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(s.colours.normal);
    platform::clrscr();
    show_banner();
    int row = NOTICE_FIRST_ROW;
    for (int text : notice_texts) {
        platform::gotoxy(1, row++);
        if (text != 0) platform::con_write(msg_text(texts, text));
    }
}

void help_screen(const Settings& s, const Catalogue& texts, ConsoleState& console) {
    console.screen_valid = false;
    draw_help_screen(s, texts);
    wait_for_continue(s, texts, [&s, &texts] { draw_help_screen(s, texts); });
}

void about_screen(const Settings& s, const Catalogue& texts, ConsoleState& console) {
    console.screen_valid = false;
    draw_about_screen(s, texts);
    wait_for_continue(s, texts, [&s, &texts] { draw_about_screen(s, texts); });
}
