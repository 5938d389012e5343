// The way out of ruvex: the exit procedure (start directory, work files, the full
// screen closed), which platform/ runs once with the state registered at start, and
// exit_ruvex, which every end of the program goes through, so that the reason for it
// is written where it stays readable: after the full screen.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exit.h"
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

void exit_procedure(const Settings& s, WorkFiles& work_files) {
    platform::con_write("\r\n");
    platform::dos_chdir(s.start_dir.empty() ? "/" : s.start_dir);
    delete_work_files(work_files);
    platform::textattr(s.colours.startup);
    if (platform::console_mode() == platform::ConsoleMode::screen) platform::console_close_screen();
    std::fflush(stdout);
}

void exit_ruvex(int code, std::string_view reason) {
    // The reason says it all: the cursor's row, perhaps the same text, is not repeated.
    if (platform::console_mode() == platform::ConsoleMode::screen) platform::console_close_screen(reason.empty());
    platform::run_exit_procedure();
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
