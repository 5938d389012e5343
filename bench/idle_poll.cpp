// Idle keyboard polling: opens the full screen, draws a little, then calls key_poll
// in a loop for the given number of seconds, as the main loop does while nobody types.
// Writes "polls cpu_seconds wall_seconds" to the file named by the second argument.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

static double cpu_seconds() {
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const char* out = argc > 2 ? argv[2] : "idle_poll.out";
    if (!platform::console_open_screen()) return 1;
    platform::textattr(0x70);
    platform::clrscr();
    platform::put_cells(1, 1, " idle polling \xB3 \xC9\xCD\xBB \x01\x02\x03 ", 0x1F);
    platform::console_refresh();
    const double cpu_start = cpu_seconds();   // the idle loop only, not the set-up
    const auto start = std::chrono::steady_clock::now();
    long polls = 0;
    platform::KeyEvent ev;
    for (;;) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wall >= seconds) break;
        if (platform::key_poll(ev) && ev.word == 0x011B) break;
        ++polls;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_start;
    platform::console_close_screen();
    std::FILE* f = std::fopen(out, "w");
    if (!f) return 1;
    std::fprintf(f, "%ld %.3f %.3f\n", polls, cpu, wall);
    std::fclose(f);
    return 0;
}
