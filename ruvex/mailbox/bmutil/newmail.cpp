// The new-mail check of the idle main loop: the mailbox file's length against the
// position up to which the scans have read it. It only reports; the caller scans.
#include "platform/dos.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

bool check_new_mail() {
    const std::string& path = settings().mailbox_path;
    std::string message;
    int64_t length = platform::dos_file_length(path);
    if (length < 0)
        message = msg_format(MSG_LENGTH_UNREADABLE, path.c_str());
    else if (length > scanned_length())
        message = msg_text(MSG_NEW_MAIL);
    if (message.empty()) return false;
    show_message(message);
    return true;
}
