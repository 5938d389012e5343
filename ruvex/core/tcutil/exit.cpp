// The way out of ruvex: the exit procedure (start directory, work files, the full
// screen closed) and exit_ruvex, which every end of the program goes through, so
// that the reason for it is written where it stays readable: after the full screen.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/current.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

namespace {

bool g_installed = false;
bool g_done = false;

void exit_procedure_once() {
    // No state left to restore: the Context of a test has gone before the process ends.
    if (!g_installed || g_done || !current_base.settings) return;
    g_done = true;
    exit_procedure();
}

}  // namespace

bool install_exit_procedure() {
    if (g_installed) return true;
    if (std::atexit(exit_procedure_once) != 0) return false;
    g_installed = true;
    return true;
}

void exit_procedure() {
    Settings& s = settings();
    platform::con_write("\r\n");
    platform::dos_chdir(s.start_dir.empty() ? "/" : s.start_dir);
    delete_work_files();
    platform::textattr(s.colours.startup);
    if (platform::console_mode() == platform::ConsoleMode::screen) platform::console_close_screen();
    std::fflush(stdout);
}

void exit_ruvex(int code, std::string_view reason) {
    // The reason says it all: the cursor's row, perhaps the same text, is not repeated.
    if (platform::console_mode() == platform::ConsoleMode::screen) platform::console_close_screen(reason.empty());
    exit_procedure_once();
    if (!reason.empty()) {
        // A failure goes to the error stream, which a calling script keeps apart.
        std::FILE* to = code == 0 ? stdout : stderr;
        std::fwrite(reason.data(), 1, reason.size(), to);
        if (reason.back() != '\n') std::fputc('\n', to);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
