// The selection in the message index: the step down to the next message and the
// tagged-or-current rule that the commands working on messages follow.
#include <functional>

#include "ruvex/mailbox/bmutil.h"

namespace {

MessageEntry& entry_at(int position) { return message_index().entries[size_t(position)]; }

}  // namespace

void move_selection_down() {
    MessageIndex& index = message_index();
    if (index.current < index.count - 1) ++index.current;
}

void for_tagged_or_current(const std::function<void(int)>& work) {
    MessageIndex& index = message_index();
    if (index.count < 1) return;
    if (index.tagged_count == 0) {
        entry_at(index.current).status |= STATUS_TAGGED;   // not counted
        move_selection_down();
    }
    for (int i = 0; i < index.count; ++i) {
        if (!(entry_at(i).status & STATUS_TAGGED)) continue;
        work(i);
        entry_at(i).status &= uint16_t(~STATUS_TAGGED);
        if (index.tagged_count > 0) --index.tagged_count;
    }
}
