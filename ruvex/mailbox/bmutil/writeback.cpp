// Deleting and the write-back: the mailbox is rewritten in place under its locks, the
// way delivery agents and other mail readers expect, from the first byte that changes
// on. A recovery record in the home directory, synced first, lets the next start
// finish a rewrite that was killed; mail delivered meanwhile is kept after the rest.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/index.h"
#include "ruvex/mailbox/bmutil/rewrite.h"

namespace {

Outcome<WriteBackStatus> refused(const Catalogue& texts, int text, const std::string& path) {
    return failed(WriteBackStatus::refused, msg_format(texts, text, path.c_str()));
}
Outcome<WriteBackStatus> refused(const Settings& s, const Catalogue& texts, int text) {
    return refused(texts, text, s.mailbox_path);
}

// What a write-back holds while it runs: the open mailbox, its locks and the recovery
// record. Every way out releases them (a record stays on disk unless finished).
struct WriteBack {
    const Catalogue& texts;
    MailboxState& box;
    int fd = -1;
    platform::FileLock lock;
    RewriteRecord record;
    bool created = false;   // the mailbox was made anew from the working copy
    int64_t length = 0;     // the mailbox's length once locked
    WriteBack(const Catalogue& t, MailboxState& b) : texts(t), box(b) {}
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;
    ~WriteBack() { release(); }
    void release() {
        platform::unlock_file(lock);
        platform::close_fd(fd);
        fd = -1;
    }
};

// The mailbox could not be written: ruvex cannot go on. With keep_copy the rewrite is
// left for the next start, which needs the working copy that its record names.
Outcome<WriteBackStatus> write_failed(WriteBack& wb, bool keep_copy) {
    if (!keep_copy) wb.record.finish();
    wb.release();
    if (keep_copy) keep_temp_file(*wb.box.scan.work_files, wb.box.scan.working_copy);
    else close_working_copy(wb.box.scan);
    wb.box.scan.working_copy = nullptr;
    return failed(WriteBackStatus::failed, msg_text(wb.texts, MSG_MAILBOX_WRITE_ERROR));
}

// The file the mailbox path names, symbolic links followed: it is rewritten, the link stays.
std::string real_target(const std::string& path) {
    std::string r = platform::resolved_path(path);
    return r.empty() ? path : r;
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return real_target(path);
}

// The new text of the messages kept: each as the working copy has it, with its status
// letter set (one byte, at the place the scan recorded); under MMDF each between its
// own opening and closing marker.
void plan_messages(const Settings& set, RewritePlan& plan, const MessageIndex& idx, int64_t copy_length) {
    const bool mmdf = set.mmdf[set.transport];
    const std::string marker = std::string("\x01\x01\x01\x01") + (set.transport == TRANSPORT_HAM ? "\r\n" : "\n");
    for (int i = 0; i < idx.count; ++i) {
        const MessageEntry& e = idx.entries[size_t(i)];
        if (e.status & STATUS_DELETED) continue;
        const int64_t end = std::min(idx.entries[size_t(i) + 1].offset, copy_length);
        int64_t from = e.offset;
        if (mmdf) {
            from = std::max(e.text_offset, e.offset);
            if (from >= end) continue;   // markers only: no message of its own
            plan.add_literal(marker);
        }
        const char letter = (e.status & STATUS_READ) ? 'R' : 'U';
        if (e.status_offset >= from && e.status_offset < end && e.status_letter != letter) {
            plan.add_copy(from, e.status_offset - from);
            plan.add_literal(std::string_view(&letter, 1));
            plan.add_copy(e.status_offset + 1, end - e.status_offset - 1);
        } else {
            plan.add_copy(from, end - from);
        }
        if (mmdf) plan.add_literal(marker);
    }
}

// Bytes [from, to) of the mailbox as literals of the plan; false when they are gone.
bool plan_mailbox_bytes(RewritePlan& plan, int fd, int64_t from, int64_t to) {
    if (from >= to) return true;
    std::string bytes(size_t(to - from), '\0');
    if (platform::pread_full(fd, bytes.data(), bytes.size(), from) != int64_t(bytes.size())) return false;
    plan.add_literal(bytes);
    return true;
}

// The lock step: the mailbox opened (made anew from the working copy when another
// program removed it), locked, and its length taken. Mail delivered since the last
// scan is kept as it stands after the messages. A mailbox that became shorter was cut
// by another program, and one whose last line the scan took whole has had it
// continued: writing back now could lose mail. Not done: nothing written.
Outcome<WriteBackStatus> lock_mailbox(const Settings& s, WriteBack& wb, const std::string& target, const WriteBackNotes& notes) {
    // Without waiting: a FIFO in the mailbox's place must not hold ruvex in open.
    wb.fd = platform::open_fd(target, {.write = true, .wait = false});
    // A mailbox that another program removed is made anew from the working copy.
    wb.created = wb.fd < 0 && errno == ENOENT;
    if (wb.created) wb.fd = platform::open_fd(target, {.write = true, .create = true, .exclusive = true});
    if (wb.fd < 0) return refused(s, wb.texts, MSG_CANNOT_OPEN);
    platform::FileStatus st;
    if (!platform::file_status(wb.fd, st) || !st.regular) return refused(s, wb.texts, MSG_NOT_REGULAR_FILE);
    const auto waiting = [&] {
        if (notes.message) notes.message(msg_format(wb.texts, MSG_LOCK_WAIT, s.mailbox_path.c_str()));
    };
    if (!platform::lock_file(wb.lock, wb.fd, target, wb.box.write_back.lock_wait_ms, waiting))
        return refused(s, wb.texts, MSG_MAILBOX_BUSY);
    const int64_t now = platform::file_size(wb.fd);
    const int64_t scanned = wb.created ? 0 : wb.box.scan.scanned_length;
    const int64_t unscanned = wb.created ? -1 : wb.box.scan.unscanned;
    char last = '\n';
    if (now < scanned || (unscanned < 0 && scanned > 0 && now > scanned &&
                          platform::pread_full(wb.fd, &last, 1, scanned - 1) == 1 && last != '\n'))
        return refused(s, wb.texts, MSG_MAILBOX_BUSY);
    wb.length = now;
    return {};
}

// The plan step: the mailbox's new text after the part that stays, the messages kept
// and then what the index does not hold. Not done: nothing written.
Outcome<WriteBackStatus> plan_write_back(const Settings& s, RewritePlan& plan, const WriteBack& wb) {
    const MessageIndex& idx = wb.box.index;
    const int64_t scanned = wb.created ? 0 : wb.box.scan.scanned_length;
    const int64_t unscanned = wb.created ? -1 : wb.box.scan.unscanned;
    plan.old_length = wb.length;
    // Text before the first message belongs to none and stays as it is.
    plan.base = wb.created ? 0 : std::max<int64_t>(wb.box.scan.first_message, 0);
    plan_messages(s, plan, idx, plan.copy_size);
    // What an index-full stop left out of the index: as much of it as the working copy
    // holds from there, the rest (and what came since) from the mailbox.
    int64_t from_mailbox = scanned;
    if (unscanned >= 0) {
        plan.add_copy(idx.entries[size_t(idx.count)].offset, unscanned_copied(wb.box.scan));
        from_mailbox = unscanned + unscanned_copied(wb.box.scan);
    }
    if (!plan_mailbox_bytes(plan, wb.fd, from_mailbox, wb.length)) return refused(s, wb.texts, MSG_MAILBOX_BUSY);
    return {};
}

// The apply step: a plan that changes anything is carried out, its recovery record
// written first. Refused: no record could be written (nothing written).
Outcome<WriteBackStatus> apply_write_back(RewritePlan& plan, WriteBack& wb, const std::string& home, int copy_fd) {
    if (plan.start >= plan.new_length() && plan.new_length() == wb.length) return {};
    if (!write_record(plan, home, wb.fd, copy_fd, wb.record)) return refused(wb.texts, MSG_RECORD_NOT_WRITTEN, home);
    switch (apply_rewrite(plan, wb.fd, copy_fd)) {
    case ApplyResult::done:
        wb.record.finish();
        return {};
    case ApplyResult::no_space:
        return write_failed(wb, false);   // nothing changed yet
    case ApplyResult::failed:
        break;
    }
    return write_failed(wb, true);
}

}  // namespace

Outcome<DeleteStatus> mark_deleted(const Catalogue& texts, MailboxState& box, int n) {
    if (!box.scan.working_copy) return failed(DeleteStatus::no_messages, msg_text(texts, MSG_NO_MESSAGES));
    MessageIndex& idx = box.index;
    if (n < 0 || n >= idx.count) return failed(DeleteStatus::not_read, {});
    MessageEntry& e = idx.entries[size_t(n)];
    if (!(e.status & STATUS_READ)) return failed(DeleteStatus::not_read, {});
    e.status |= STATUS_DELETED;
    box.flags.mailbox_changed = true;
    return {};
}

Outcome<WriteBackStatus> write_back_mailbox(Settings& set, const Catalogue& texts, MailboxState& box,
                                            const WriteBackNotes& notes) {
    MessageIndex& idx = box.index;
    if (!box.scan.working_copy) return {};
    if (!box.flags.mailbox_changed) {
        close_working_copy(box.scan);
        return {};
    }
    const std::string& home = set.home_dir.empty() ? std::string(".") : set.home_dir;
    // The rewrite of a killed ruvex that could not be finished at start-up: finished
    // now, and this index, read from a mailbox half rewritten, is not written back.
    // The index is given up: the caller's next full scan reads the finished mailbox.
    if (box.scan.index_stale || rewrite_pending(home, real_target(set.mailbox_path))) {
        finish_interrupted_write_backs(set, texts, box.write_back, notes.message);
        idx.count = 0;
        close_working_copy(box.scan);
        return failed(WriteBackStatus::index_given_up, msg_format(texts, MSG_MAILBOX_BUSY, set.mailbox_path.c_str()));
    }
    int64_t length = platform::dos_file_length(set.mailbox_path);
    if (length < 0) {
        if (notes.note) notes.note(msg_format(texts, MSG_LENGTH_UNREADABLE, set.mailbox_path.c_str()));
    } else if (length > box.scan.scanned_length) {
        if (notes.read_new_mail) notes.read_new_mail();
        else (void)scan_mailbox(set, texts, box, true);
    }
    if (!box.scan.working_copy) return {};
    if (idx.count == 0) {
        // No message, so nothing the user can have changed: the mailbox stays.
        close_working_copy(box.scan);
        return {};
    }

    platform::DosFile& wc = *box.scan.working_copy;
    platform::dos_flush(wc);
    const int copy_fd = platform::dos_fd(wc);
    const int64_t copy_length = platform::file_size(copy_fd);
    // A working copy that the scan could not write whole lacks messages the index
    // holds: written back, it would lose them. The mailbox stays as it is.
    const MessageEntry& last_entry = idx.entries[size_t(idx.count) - 1];
    if (wc.write_error || copy_length < last_entry.offset + last_entry.size) {
        close_working_copy(box.scan);
        return failed(WriteBackStatus::failed, msg_text(texts, MSG_MAILBOX_WRITE_ERROR));
    }

    WriteBack wb(texts, box);
    const std::string target = real_target(set.mailbox_path);
    if (auto r = lock_mailbox(set, wb, target, notes); !r.ok()) return r;
    RewritePlan plan;
    plan.mailbox = target;
    plan.copy_path = absolute_path(wc.path);
    plan.copy_size = copy_length;
    if (auto r = plan_write_back(set, plan, wb); !r.ok()) return r;
    plan.start = first_difference(plan, wb.fd, copy_fd);
    if (plan.start < 0) return write_failed(wb, false);
    if (auto r = apply_write_back(plan, wb, home, copy_fd); !r.ok()) return r;
    wb.release();
    idx.count = 0;
    close_working_copy(box.scan);
    return {};
}

SaveRecord::~SaveRecord() { platform::close_fd(fd); }

bool begin_folder_save(const Settings& set, platform::DosFile& folder, SaveRecord& record) {
    RewriteRecord r;
    if (!folder.fp || !write_append_record(set.home_dir.empty() ? "." : set.home_dir, folder.path,
                                           platform::dos_fd(folder), folder.cut_back_to, r))
        return false;
    record.path = std::exchange(r.path, std::string());
    record.fd = std::exchange(r.fd, -1);
    return true;
}

bool end_folder_save(platform::DosFile& folder, SaveRecord& record) {
    const bool synced = platform::dos_sync(folder);
    if (!record.path.empty()) platform::dos_remove(record.path);
    record.path.clear();
    platform::close_fd(record.fd);
    record.fd = -1;
    return synced;
}

std::vector<std::string> finish_interrupted_write_backs(const Settings& set, const Catalogue& texts,
                                                        const WriteBackTuning& tuning,
                                                        const std::function<void(std::string_view text)>& tell) {
    const auto say = [&](const std::string& text) {
        if (tell) tell(text);
    };
    for (const std::string& folder : take_back_interrupted_appends(set.home_dir, tuning.lock_wait_ms))
        say(msg_format(texts, MSG_SAVE_CUT_BACK, folder.c_str()));
    std::vector<UnfinishedRewrite> unfinished;
    for (const std::string& path : finish_interrupted_rewrites(set.home_dir, tuning.lock_wait_ms, unfinished))
        say(msg_format(texts, MSG_REWRITE_FINISHED, path.c_str()));
    // The mailbox's dot-lock of a ruvex killed during a write-back, also one killed
    // before its record was written: other mail readers would stop at it.
    platform::remove_stale_dot_lock(platform::dot_lock_path(set.mailbox_path));
    std::vector<std::string> copies;
    for (const UnfinishedRewrite& u : unfinished) {
        switch (u.kind) {
        case UnfinishedRewrite::later:
            say(msg_format(texts, MSG_REWRITE_NOT_FINISHED, u.mailbox.c_str()));
            break;
        case UnfinishedRewrite::set_aside:
            say(msg_format(texts, MSG_REWRITE_SET_ASIDE, u.mailbox.c_str(), u.record_path.c_str(),
                           u.copy_path.c_str()));
            break;
        case UnfinishedRewrite::untrusted:
            say(msg_format(texts, MSG_RECORD_LEFT_ALONE, u.record_path.c_str()));
            break;
        }
        if (!u.copy_path.empty()) copies.push_back(u.copy_path);
    }
    return copies;
}
