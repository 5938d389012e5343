// Commands of the main loop that change the selection and the status of messages:
// delete and undelete, tag and untag, next unread and the
// movement keys.
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"

namespace {

MessageEntry& entry_at(MessageIndex& index, int position) { return index.entries[size_t(position)]; }

}  // namespace

// Runs each target through mark_deleted and leaves the reason for a refusal as the loop's message.
// A refusal is blamed on the message being unread only if its read bit is still clear afterwards.
void command_delete(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    platform::con_write(msg_text(context.catalogue, MSG_DELETING));
    // Tagged messages may lie on lines other than the two a move rewrites.
    if (index.tagged_count > 0) context.console.screen_valid = false;
    bool delete_unread = context.settings.delete_unread;
    for_tagged_or_current(context.mailbox.index, [delete_unread, &context](int m) {
        // Must come before mark_deleted: the refusal test below looks at this same bit.
        if (delete_unread) entry_at(context.mailbox.index, m).status |= STATUS_READ;
        const Outcome<DeleteStatus> r = mark_deleted(context.catalogue, context.mailbox, m);
        if (r.status == DeleteStatus::no_messages) show_message(context.settings, context.console, r.text);
        if (!r.ok() && !(entry_at(context.mailbox.index, m).status & STATUS_READ))
            set_message(context.loop, msg_text(context.catalogue, MSG_NOT_READ_YET));
    });
    show_index(context);
}

// Clears only the deleted bit, so a read mark that command_delete set under delete_unread stays.
void command_undelete(Context& context, int) {
    platform::con_write(msg_text(context.catalogue, MSG_UNDELETING));
    for_tagged_or_current(context.mailbox.index, [&context](int m) {
        entry_at(context.mailbox.index, m).status &= uint16_t(~STATUS_DELETED);
    });
    // Set even for a single message, and before show_index, which draws afterwards.
    context.console.screen_valid = false;
    show_index(context);
}

void command_tag(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    MessageEntry& e = entry_at(context.mailbox.index, index.current);
    // Counting only when the bit was clear keeps tagged_count right if the same message is tagged
    // twice. Printing falls back to the current message when that count is zero.
    if (!(e.status & STATUS_TAGGED)) {
        e.status |= STATUS_TAGGED;
        ++index.tagged_count;
    }
    move_selection_down(context.mailbox.index);
    show_index(context);
}

void command_untag(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    MessageEntry& e = entry_at(context.mailbox.index, index.current);
    if (e.status & STATUS_TAGGED) {
        e.status &= uint16_t(~STATUS_TAGGED);
        // The guard keeps the count from dropping below zero.
        if (index.tagged_count > 0) --index.tagged_count;
    }
    move_selection_down(context.mailbox.index);
    show_index(context);
}

void command_next_unread(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    // Looks only below the current message and does not wrap round. From the last message the loop
    // body never runs, and the selection stays put.
    for (int i = index.current + 1; i < index.count; ++i)
        if (!(entry_at(context.mailbox.index, i).status & STATUS_READ)) {
            index.current = i;
            show_index(context);
            return;
        }
    set_message(context.loop, msg_text(context.catalogue, MSG_NO_MORE_UNREAD));
}

void command_move(Context& context, int key) {
    MessageIndex& index = context.mailbox.index;
    // A reference, so the cases below move the index's own selection.
    int& current = index.current;
    int last = index.count - 1;
    int page = page_size(context.settings);
    // Masking the flag lets the grey keys share the cases of the plain ones.
    switch (key & ~KEY_GREY_FLAG) {
    case KEY_HOME:
        current = 0;
        break;
    case KEY_UP:
        if (current <= 0) return;
        --current;
        break;
    case KEY_PGUP:
        if (current <= 0) return;
        // With a page of 20, message 25 goes to 5, and 20 or less to 0.
        current = current > page ? current - page : 0;
        break;
    case KEY_END:
        current = last;
        break;
    case KEY_DOWN:
        if (current >= last) return;
        ++current;
        break;
    case KEY_PGDN:
        // With last 49 and a page of 20, 10 goes to 30, while 35 stops at 49.
        current = current + page < last ? current + page : last;
        break;
    default:
        return;
    }
    show_index(context);
}
