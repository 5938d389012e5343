// Benchmark driver for the scan, the write-back and the message display: scans the
// mailbox named on the command line, then either writes it back with a few messages
// deleted ("writeback [PAUSE]": PAUSE seconds after the scan, as a user reads) or opens the first and the last message in the pager ("open");
// or ("scan RUNS") times RUNS pairs, after one untimed, of a copy of the mailbox the way cp makes it
// (copy_file_range, then read and write where that is refused) and a full scan, in the
// same process. Prints the times in seconds.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/driver_common.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "tests/support/test_hooks.h"

int main(int argc, char** argv) {
    Context context;   // the state of the run, as ruvex_main has it
    if (argc < 4) {
        std::fprintf(stderr, "usage: writeback_driver MAILBOX CATALOGUE writeback [PAUSE] | open | scan [RUNS]\n");
        return 2;
    }
    const std::string what = argv[3];
    load_catalogue(context.catalogue, argv[2]);
    set_fast_waits(context.console, true);
    platform::screen_init(25, 80);
    platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    context.settings.transport = TRANSPORT_UUCP;
    context.settings.mailbox_path = argv[1];
    // BENCH_SCAN_PARTS: the scan's parts setting (-1: one thread), to compare the two.
    if (const char* parts = std::getenv("BENCH_SCAN_PARTS")) context.mailbox.scan_tuning.parts = std::atoi(parts);
    if (what == "scan") {
        const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
        const std::string copy = std::string(argv[1]) + ".cp";
        // One pair first, untimed, for both: the process's first touch of its memory
        // and of the files is the start benchmark's business. Each side's output is
        // removed as soon as it is timed, and the disk let finish what it was given
        // (untimed), so that neither starts with the other's copy still on its way.
        for (int r = -1; r < runs; ++r) {
            double cp = seconds_of([&] { copy_like_cp(argv[1], copy.c_str()); });
            ::unlink(copy.c_str());
            int count = 0;
            double scan = seconds_of([&] {
                if (allocate_index(context.mailbox.index, bench_maxlet())) count = scan_shown(context, false);
            });
            close_working_copy(context.mailbox.scan);
            ::sync();
            if (r >= 0) std::printf("pair %.6f %.6f %d\n", cp, scan, count);
        }
        return 0;
    }
    if (!allocate_index(context.mailbox.index, bench_maxlet())) return 1;
    int count = 0;
    double scan = seconds_of([&] { count = scan_shown(context, false); });
    std::printf("scan %d %.3f\n", count, scan);
    MessageIndex& idx = context.mailbox.index;
    if (what == "writeback") {
        for (int i = 1; i < count; i += count / 5 + 1) {
            idx.entries[size_t(i)].status |= STATUS_READ;
            mark_deleted(context.catalogue, context.mailbox, i);
        }
        if (argc > 4) ::usleep(useconds_t(std::atof(argv[4]) * 1e6));
        std::printf("writeback %.3f\n", seconds_of([&] { write_back_shown(context); }));
        return 0;
    }
    const int rounds = 50;
    for (int n : {0, count - 1}) {
        double total = seconds_of([&] {
            for (int r = 0; r < rounds; ++r) {
                platform::key_script_clear();
                platform::key_script_push(platform::event_for_code('q'));
                page_message(context.settings, context.catalogue, context.mailbox, n);
            }
        });
        std::printf("open %d %.6f\n", n + 1, total / rounds);
    }
    return 0;
}
