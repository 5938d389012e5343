// The help and information screens of the main loop, and the start-up banner that the
// information screen repeats. Both screens end with the continue prompt and leave the
// main screen to be redrawn.
#pragma once

struct Catalogue;
struct ConsoleState;
struct Settings;

void show_banner();     // a line end, 27 blanks and the version text, then the banner lines
void help_screen(const Settings& s, const Catalogue& texts, ConsoleState& console);
void about_screen(const Settings& s, const Catalogue& texts, ConsoleState& console);
// What the two screens show before their continue prompt.
void draw_help_screen(const Settings& s, const Catalogue& texts);
void draw_about_screen(const Settings& s, const Catalogue& texts);
