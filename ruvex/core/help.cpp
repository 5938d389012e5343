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
    {1, 146, false},
    {3, 147, false},  {4, 148, false},  {5, 149, false},  {6, 150, false},
    {7, 176, false},
    {8, 151, false},  {9, 152, false},  {10, 153, false}, {11, 154, false}, {12, 155, false},
    {13, 177, false},
    {14, 207, false},
    {16, 156, true},  {17, 157, true},  {18, 158, true},  {19, 159, true},  {20, 160, true},
    {22, 247, false},
};

// The notice of the information screen on rows 9 to 21; 0 leaves the row empty.
constexpr int notice_texts[] = {248, 249, 0, 250, 251, 252, 0, 253, 254, 0, 255, 256, 0};
constexpr int NOTICE_FIRST_ROW = 9;

}  // namespace

void show_banner() {
    // Standard output before the screen is prepared; on the screen a line feed keeps
    // its column, so the line ends there carry a carriage return.
    std::string eol = platform::console_mode() == platform::ConsoleMode::screen ? "\r\n" : "\n";
    platform::con_write(eol + std::string(27, ' ') + VERSION_TEXT + eol + eol + BANNER_TAIL + eol + eol);
}

void draw_help_screen() {
    const ColourSet& c = settings().colours;
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(c.normal);
    platform::clrscr();
    for (const HelpRow& line : help_rows) {
        if (line.centred)
            show_centered(line.row, c.normal, msg_text(line.text));
        else
            put_text(1, line.row, c.normal, msg_text(line.text));
    }
}

void draw_about_screen() {
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(settings().colours.normal);
    platform::clrscr();
    show_banner();
    int row = NOTICE_FIRST_ROW;
    for (int text : notice_texts) {
        platform::gotoxy(1, row++);
        if (text != 0) platform::con_write(msg_text(text));
    }
}

void help_screen() {
    draw_help_screen();
    wait_for_continue();
}

void about_screen() {
    draw_about_screen();
    wait_for_continue();
}
