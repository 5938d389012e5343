// Start-up and the main command loop: the start checks, the exit procedure and the
// critical-error handler. The Settings record itself is in settings.h.
#pragma once
#include <string>
#include <string_view>

#include "ruvex/core/settings.h"

struct Catalogue;
struct ConsoleState;
struct Context;
struct MessageIndex;

// Start-up.
// The environment, the defaults, ruvex.rc, the catalogue, the checks, the index.
void load_settings(Settings& s, Catalogue& texts, const ConsoleState& console, MessageIndex& index);
void read_configuration(Settings& s, Catalogue& texts, const ConsoleState& console);
// The start checks: fatal texts exit 255, warnings wait.
void check_settings(Settings& s, const Catalogue& texts, const ConsoleState& console);

// Start-up texts at the cursor in the message colour, then the start-up colour.
[[noreturn]] void start_fatal(const Settings& s, std::string_view text, int exit_code);
void start_warning(const Settings& s, const ConsoleState& console, std::string_view text);

enum CriticalAnswer { CRITICAL_IGNORE = 0, CRITICAL_RETRY = 1, CRITICAL_ABORT = 2 };
// count: the disk errors so far (the print command starts it again).
CriticalAnswer critical_error_handler(const Settings& s, const Catalogue& texts, ConsoleState& console, int& count,
                                      bool disk_error, int drive);

// The program: start-up, then command-line mode or the main loop.
int ruvex_main(int argc, char** argv);
[[noreturn]] void main_loop(Context& context);
