// The DOS command of the main loop: a typed command line runs through the command
// processor; an empty answer starts the interactive shell with a prompt that shows
// Ruvex is still active. The screen is cleared around it and redrawn afterwards.
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"

void command_dos(Context& context, int) {
    const Settings& s = context.settings;
    LoopState& st = context.loop;
    st.message.clear();
    bool interactive_shell =
        ask_in_box(15, 17, 75, s.colours.input, st.message, msg_text(context.catalogue, MSG_DOS_COMMAND_TITLE)) == 0;
    if (interactive_shell) {
        // Both prompt forms: the command processor's and the POSIX shell's.
        platform::dos_putenv("PROMPT", DOS_PROMPT);
        platform::dos_putenv("PS1", SHELL_PROMPT);
        // bash sets its own PS1 from its start-up files; this puts ours back before
        // every prompt (other shells ignore it).
        platform::dos_putenv("PROMPT_COMMAND", std::string("PS1=\"") + SHELL_PROMPT + "\"");
    }
    const std::string command = st.message;
    platform::textattr(7);
    platform::TextInfo saved = platform::gettextinfo();
    platform::clrscr();
    platform::console_refresh();
    // The command's output stays on the terminal until the continue prompt is answered.
    platform::console_hold_after_child();
    if (interactive_shell)
        platform::dos_shell();
    else
        platform::dos_system(command);
    restore_text_info(saved);
    st.message.clear();
    platform::textattr(s.colours.normal);
    wait_for_continue(s, context.catalogue);
    context.console.screen_valid = false;
}
