// The save commands of the main loop: the tagged messages, or the current one, are
// appended whole or body only to a folder file named in a question box.
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"

void command_save(Context& context, int command) {
    Settings& s = context.settings;
    const Catalogue& texts = context.catalogue;
    bool bodies = command == COMMAND_SAVE_BODIES;
    std::string title =
        msg_format(texts, MSG_SAVE_TITLE, msg_text(texts, bodies ? MSG_WORD_BODIES : MSG_WORD_MESSAGES).c_str());
    if (ask_in_box(15, 17, 64, s.colours.input, s.default_folder, title) == 0) {
        set_message(context.loop, msg_text(texts, MSG_CANCELLED));
        return;
    }
    const std::string name = s.default_folder;
    const Outcome<SaveStatus> r = save_messages(s, texts, context.mailbox, name, bodies, [&] {
        show_message(s, context.console, msg_format(texts, MSG_LOCK_WAIT, name.c_str()));
    });
    switch (r.status) {
    case SaveStatus::saved:
    case SaveStatus::not_written:
        break;
    case SaveStatus::not_opened:
    case SaveStatus::busy:
        show_message(s, context.console, r.text);
        return;
    case SaveStatus::copy_failed:
        exit_ruvex(1, r.text);
    }
    set_message(context.loop, r.ok() ? msg_format(texts, MSG_SAVED_TO, name.c_str()) : r.text);
    context.console.screen_valid = false;
    show_index(context);
}
