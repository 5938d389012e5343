// Benchmark driver for the write-back and the message display: scans the mailbox named
// on the command line, then either writes it back with a few messages deleted
// ("writeback") or opens the first and the last message in the pager ("open"), and
// prints the times in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

static double seconds_of(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: writeback_driver MAILBOX CATALOGUE writeback|open\n");
        return 2;
    }
    const std::string what = argv[3];
    reset_settings();
    load_catalogue(argv[2]);
    set_fast_waits(true);
    platform::screen_init(25, 80);
    platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    settings().transport = TRANSPORT_UUCP;
    settings().mailbox_path = argv[1];
    if (!allocate_index(1000000)) return 1;
    int count = 0;
    double scan = seconds_of([&] { count = scan_mailbox(false); });
    std::printf("scan %d %.3f\n", count, scan);
    MessageIndex& idx = message_index();
    if (what == "writeback") {
        for (int i = 1; i < count; i += count / 5 + 1) {
            idx.entries[size_t(i)].status |= STATUS_READ;
            mark_deleted(i);
        }
        std::printf("writeback %.3f\n", seconds_of([] { write_back_mailbox(); }));
        return 0;
    }
    const int rounds = 50;
    for (int n : {0, count - 1}) {
        double total = seconds_of([&] {
            for (int r = 0; r < rounds; ++r) {
                platform::key_script_clear();
                platform::key_script_push(platform::event_for_code('q'));
                page_message(n);
            }
        });
        std::printf("open %d %.6f\n", n + 1, total / rounds);
    }
    return 0;
}
