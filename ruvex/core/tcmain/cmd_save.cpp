// The save commands of the main loop: the tagged messages, or the current one, are
// appended whole or body only to a folder file named in a question box.
#include "platform/dosfile.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

void command_save(int command) {
    Settings& s = settings();
    MessageIndex& index = message_index();
    if (index.count < 1) return;
    bool bodies = command == COMMAND_SAVE_BODIES;
    std::string title = msg_format(MSG_SAVE_TITLE, msg_text(bodies ? MSG_WORD_BODIES : MSG_WORD_MESSAGES).c_str());
    if (ask_in_box(15, 17, 64, s.colours.input, s.default_folder, title) == 0) {
        set_message(msg_text(MSG_CANCELLED));
        return;
    }
    const std::string name = s.default_folder;
    platform::DosFile folder =
        platform::dos_open(name, "a", s.dosify ? platform::LineMode::text : s.line_mode());
    if (!folder) {
        show_message(msg_format(MSG_CANNOT_OPEN, name.c_str()));
        return;
    }
    bool written = true;
    CopyMode mode = bodies ? COPY_BODY : COPY_WHOLE;
    for_tagged_or_current([&](int m) {
        if (!copy_message(m, folder, mode)) written = false;
    });
    if (!platform::dos_close(folder) || folder.write_error) written = false;
    // A folder that could not be written is not reported as saved.
    set_message(written ? msg_format(MSG_SAVED_TO, name.c_str()) : msg_format(MSG_CANNOT_OPEN, name.c_str()));
    screen_valid = false;
    show_index(index.current);
}
