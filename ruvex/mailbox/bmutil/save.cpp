// The save into a folder: the folder opened and locked as delivery agents lock a
// mailbox, the messages appended under a record that takes a killed save back, and a
// save that cannot be written cut back to the folder's old length.
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/mailbox/bmutil.h"

namespace {
constexpr std::string_view MMDF_MARKER = "\x01\x01\x01\x01\n";   // "\n" in the folder's line ends
}

Outcome<FolderStatus> open_folder(const Catalogue& texts, const std::string& name, platform::LineMode mode,
                                  platform::DosFile& folder) {
    folder = platform::dos_open_regular(name, "a", mode);
    if (folder) return {};
    const int error = errno;
    if (error == ENODEV)
        return failed(FolderStatus::not_regular, msg_format(texts, MSG_NOT_REGULAR_FILE, name.c_str()), error);
    return failed(FolderStatus::cannot_open, msg_format(texts, MSG_CANNOT_OPEN, name.c_str()), error);
}

Outcome<SaveStatus> save_messages(const Settings& s, const Catalogue& texts, MailboxState& box, const std::string& name,
                                  bool bodies, const std::function<void()>& lock_wait) {
    platform::DosFile folder;
    if (auto r = open_folder(texts, name, s.dosify ? platform::LineMode::text : s.line_mode(), folder); !r.ok())
        return failed(SaveStatus::not_opened, r.text, r.error);
    platform::FileLock lock;
    if (!platform::lock_file(lock, platform::dos_fd(folder), name, box.write_back.lock_wait_ms, lock_wait))
        return failed(SaveStatus::busy, msg_format(texts, MSG_MAILBOX_BUSY, name.c_str()));
    folder.cut_back_to = platform::file_size(platform::dos_fd(folder));
    // A kill halfway is taken back at the next start, by this record.
    SaveRecord record;
    begin_folder_save(s, folder, record);
    const CopyMode mode = bodies ? COPY_BODY : COPY_WHOLE;
    // Under MMDF every message saved stands between its own opening and closing marker.
    const bool mmdf = s.mmdf[s.transport];
    Outcome<CopyStatus> copied;
    for_tagged_or_current(box.index, [&](int m) {
        if (copied.status == CopyStatus::write_failed) return;   // the folder is closed
        if (mmdf) platform::dos_write(folder, MMDF_MARKER);
        // A saved message keeps its bytes, unless the folder is to have CR LF lines.
        copied = copy_message(s, texts, box, m, folder, mode, s.dosify ? ENDS_IN_FILE_MODE : ENDS_AS_STORED);
        if (mmdf && copied.status != CopyStatus::write_failed) platform::dos_write(folder, MMDF_MARKER);
    });
    if (copied.status == CopyStatus::write_failed) {
        platform::unlock_file(lock);
        return failed(SaveStatus::copy_failed, copied.text);   // the folder is cut back and closed
    }
    bool written = true;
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
    if (!written) return failed(SaveStatus::not_written, msg_format(texts, MSG_CANNOT_OPEN, name.c_str()));
    return {};
}
