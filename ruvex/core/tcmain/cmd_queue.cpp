// The queue-list command of the main loop: the jobs of the packet-radio mail queue on
// a cleared screen, with the removal prompt; the main screen is redrawn afterwards.
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/send.h"

void command_queue_list(Context& context, int) {
    const Settings& s = context.settings;
    platform::textattr(s.colours.normal);
    platform::clrscr();
    list_queued_jobs(s, context.catalogue, context.console, s.queue_pattern);
    context.console.screen_valid = false;
}
