// Benchmark driver for reply and forward: scans the mailbox named on the command line
// (its first message the large one), then forwards that message and replies to it
// with quote under packet radio into the queue directory given, the prompts answered
// with Enter, and prints the times in seconds.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/send.h"
#include "tests/support/test_hooks.h"

static double seconds_of(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static void type(const std::string& keys) {
    platform::key_script_clear();
    for (unsigned char c : keys) platform::key_script_push(platform::event_for_code(c));
}

int main(int argc, char** argv) {
    Context context;   // the state of the run, as ruvex_main has it
    if (argc < 5) {
        std::fprintf(stderr, "usage: reply_driver MAILBOX CATALOGUE QUEUEDIR WORKDIR\n");
        return 2;
    }
    load_catalogue(context.catalogue, argv[2]);
    set_fast_waits(context.console, true);
    platform::screen_init(25, 80);
    platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    const std::string work = argv[4];
    platform::dos_chdir(work);
    Settings& s = context.settings;
    s.transport = TRANSPORT_HAM;
    s.mailbox_path = argv[1];
    s.user = "joe";
    s.host = "hamgate";
    s.uucphost = "uunode";
    s.queuedir = argv[3];
    s.start_dir = work;
    s.home_dir = work;
    s.body_file = work + "/mailtext.";
    s.uucp_file = work + "/uucpmail.";
    s.interactive = false;
    platform::DosFile empty = platform::dos_open("/dev/null", "r", platform::LineMode::text);
    context.composer.test_input = &empty;
    if (!allocate_index(context.mailbox.index, 1000)) return 1;
    int count = scan_shown(context, false);
    MessageIndex& idx = context.mailbox.index;
    idx.count = count;
    if (count < 1) return 1;

    idx.current = 0;
    type("fw@dest\r\r");
    std::printf("forward %.4f\n", seconds_of([&] {
                    forward_messages(s, context.catalogue, context.mailbox, context.composer, context.console);
                }));
    idx.current = 0;
    context.mailbox.flags.reply_quote = true;
    type("\r\r");
    std::printf("reply %.4f\n",
                seconds_of([&] { reply_to_message(context.mailbox, composer_of(context), idx.current); }));
    return 0;
}
