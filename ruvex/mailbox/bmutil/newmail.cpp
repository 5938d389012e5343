// The new-mail check of the idle main loop: the mailbox file's length against the
// position up to which the scans have read it. It only reports; the caller scans.
#include "platform/dos.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/mailbox/bmutil.h"

Outcome<NewMailStatus> check_new_mail(const Settings& s, const Catalogue& texts, const MailboxState& box) {
    const std::string& path = s.mailbox_path;
    int64_t length = platform::dos_file_length(path);
    if (length < 0) return failed(NewMailStatus::unreadable, msg_format(texts, MSG_LENGTH_UNREADABLE, path.c_str()));
    if (length > box.scan.scanned_length) return failed(NewMailStatus::new_mail, msg_text(texts, MSG_NEW_MAIL));
    return {};
}
