// The selection in the message index: the step down to the next message and the
// tagged-or-current rule that the commands working on messages follow.
#include <functional>

#include "ruvex/mailbox/bmutil.h"

void move_selection_down(MessageIndex& index) {
    if (index.current < index.count - 1) ++index.current;
}

void for_tagged_or_current(MessageIndex& index, const std::function<void(int)>& work) {
    if (index.count < 1) return;
    auto entry_at = [&index](int position) -> MessageEntry& { return index.entries[size_t(position)]; };
    if (index.tagged_count == 0) {
        entry_at(index.current).status |= STATUS_TAGGED;   // not counted
        move_selection_down(index);
    }
    for (int i = 0; i < index.count; ++i) {
        if (!(entry_at(i).status & STATUS_TAGGED)) continue;
        work(i);
        entry_at(i).status &= uint16_t(~STATUS_TAGGED);
        if (index.tagged_count > 0) --index.tagged_count;
    }
}
