// The save commands of the main loop: the tagged messages, or the current one, are
// appended whole or body only to a folder file named in a question box.
#include "platform/dosfile.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"

namespace {
constexpr std::string_view MMDF_MARKER = "\x01\x01\x01\x01\n";   // "\n" in the folder's line ends
}

void command_save(Context& context, int command) {
    Settings& s = context.settings;
    MessageIndex& index = context.mailbox.index;
    bool bodies = command == COMMAND_SAVE_BODIES;
    std::string title = msg_format(MSG_SAVE_TITLE, msg_text(bodies ? MSG_WORD_BODIES : MSG_WORD_MESSAGES).c_str());
    if (ask_in_box(15, 17, 64, s.colours.input, s.default_folder, title) == 0) {
        set_message(context.loop, msg_text(MSG_CANCELLED));
        return;
    }
    const std::string name = s.default_folder;
    platform::DosFile folder;
    if (auto r = open_folder(name, s.dosify ? platform::LineMode::text : s.line_mode(), folder); !r.ok()) {
        show_message(s, r.text);
        return;
    }
    // Locked as delivery agents lock a mailbox; a save that fails goes back to the
    // folder's old length (copy_message does so when it stops ruvex).
    platform::FileLock lock;
    if (!platform::lock_file(lock, platform::dos_fd(folder), name, context.mailbox.write_back.lock_wait_ms,
                             [&] { show_message(s, msg_format(MSG_LOCK_WAIT, name.c_str())); })) {
        show_message(s, msg_format(MSG_MAILBOX_BUSY, name.c_str()));
        return;
    }
    folder.cut_back_to = platform::file_size(platform::dos_fd(folder));
    // A kill halfway is taken back at the next start, by this record.
    SaveRecord record;
    begin_folder_save(folder, record);
    bool written = true;
    CopyMode mode = bodies ? COPY_BODY : COPY_WHOLE;
    // Under MMDF every message saved stands between its own opening and closing marker.
    const bool mmdf = s.mmdf[s.transport];
    for_tagged_or_current(context.mailbox.index, [&](int m) {
        if (mmdf) platform::dos_write(folder, MMDF_MARKER);
        // A saved message keeps its bytes, unless the folder is to have CR LF lines.
        show_copy_outcome(
            copy_message(context.mailbox, m, folder, mode, s.dosify ? ENDS_IN_FILE_MODE : ENDS_AS_STORED));
        if (mmdf) platform::dos_write(folder, MMDF_MARKER);
    });
    if (!platform::dos_flush(folder) || folder.write_error) {
        platform::dos_cut_back(folder);
        written = false;
    }
    if (!end_folder_save(folder, record) && written) {
        platform::dos_cut_back(folder);
        written = false;
    }
    platform::unlock_file(lock);
    if (!platform::dos_close(folder)) written = false;
    // A folder that could not be written is not reported as saved.
    set_message(context.loop,
                written ? msg_format(MSG_SAVED_TO, name.c_str()) : msg_format(MSG_CANNOT_OPEN, name.c_str()));
    context.console.screen_valid = false;
    show_index(s, context.index_view, context.console, context.mailbox.index, index.current);
}
