// The message index and the working copy: the records and their text store reserved
// once at start-up and built as messages arrive, the open working copy and the scan
// state that the scans, display and write-back share.
#include "ruvex/mailbox/bmutil/index.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

bool allocate_index(MessageIndex& idx, int maxlet) {
    int64_t capacity = int64_t(std::max(maxlet, 1)) + 1;
    if (capacity > INT_MAX) capacity = INT_MAX;
    IndexRecords fresh(static_cast<size_t>(capacity));
    if (fresh.size() == 0) return false;
    EntryTexts texts(static_cast<size_t>(capacity));
    if (texts.reserved() == 0) return false;
    idx.entries = std::move(fresh);
    idx.texts = std::move(texts);
    idx.capacity = int(capacity);
    idx.count = idx.current = idx.tagged_count = 0;
    return true;
}

IndexRecords::IndexRecords(size_t records, bool large_pages) {
    if (records == 0 || records > SIZE_MAX / sizeof(MessageEntry)) return;
    // Large pages where the kernel has them: a big mailbox's records then cost a page
    // fault per 2 MB instead of one per 4 KB.
    space = platform::Reservation(records * sizeof(MessageEntry), platform::Reservation::Start::usable, large_pages);
}

MessageEntry& IndexRecords::build_to(size_t i) const {
    if (i >= size()) std::abort();   // past the reserved records: a fault in the caller
    for (; built <= i; ++built) new (base() + built) MessageEntry();
    return base()[i];
}

static_assert(std::is_trivially_destructible_v<MessageEntry>, "records are let go with their mapping");

namespace {

// Room in the text store: every record's texts at their longest twice over, and more
// for texts rewritten outside the scans; positions in it are 32-bit.
constexpr size_t TEXT_BLOCK_MAX = ENTRY_TEXT_ROOM[TEXT_FROM] + ENTRY_TEXT_ROOM[TEXT_SUBJECT] + ENTRY_TEXT_ROOM[TEXT_DATE];
constexpr size_t TEXT_SLACK = size_t(16) << 20;
constexpr size_t TEXT_STORE_MAX = UINT32_MAX;
// The store is made usable in steps of at least this, doubling what it has.
constexpr size_t TEXT_STEP = size_t(64) << 10;

size_t text_sizes(const MessageEntry& e, size_t sizes[3]) {
    sizes[TEXT_FROM] = e.from_size;
    sizes[TEXT_SUBJECT] = e.subject_size;
    sizes[TEXT_DATE] = e.date_size;
    return sizes[0] + sizes[1] + sizes[2];
}

}  // namespace

EntryTexts::EntryTexts(size_t records, bool large_pages) {
    size_t want = records < (TEXT_STORE_MAX - TEXT_SLACK) / (2 * TEXT_BLOCK_MAX)
                      ? records * 2 * TEXT_BLOCK_MAX + TEXT_SLACK
                      : TEXT_STORE_MAX;
    // Address space only: nothing is accounted or given until a part is made usable.
    space = platform::Reservation(want, platform::Reservation::Start::address_only, large_pages);
}

char* EntryTexts::grow(size_t n) {
    const size_t room = reserved();
    if (n > room - used) return nullptr;
    if (used + n > usable) {
        size_t want = std::min(room, std::max({used + n, 2 * usable, TEXT_STEP}));
        want = std::min(room, (want + 4095) & ~size_t(4095));
        if (!space.make_usable(usable, want)) return nullptr;
        usable = want;
    }
    char* at = base() + used;
    used += n;
    return at;
}

std::string_view entry_text(const EntryTexts& t, const MessageEntry& e, EntryText which) {
    size_t sizes[3];
    size_t total = text_sizes(e, sizes);
    if (size_t(e.texts) + total > t.used) return {};
    size_t at = e.texts;
    for (int i = 0; i < which; ++i) at += sizes[i];
    return {t.base() + at, sizes[which]};
}

bool set_entry_texts(EntryTexts& t, MessageEntry& e, unsigned which_set, const std::string_view texts[3]) {
    std::string_view parts[3];
    size_t n = 0;
    // Texts that lie in the store (the record's own, kept) may lie where the new ones
    // go: those are gathered aside first.
    bool in_store = false;
    const bool holds = e.from_size | e.subject_size | e.date_size;   // a record just started holds none
    for (EntryText f : {TEXT_FROM, TEXT_SUBJECT, TEXT_DATE}) {
        parts[f] = (which_set >> f) & 1 ? texts[f].substr(0, ENTRY_TEXT_ROOM[f])
                   : holds              ? entry_text(t, e, f)
                                        : std::string_view();
        in_store |= !parts[f].empty() && parts[f].data() >= t.base() && parts[f].data() < t.base() + t.reserved();
        n += parts[f].size();
    }
    char block[TEXT_BLOCK_MAX];
    if (in_store) {
        size_t at = 0;
        for (std::string_view& part : parts) {
            copy_short(block + at, part.data(), part.size());
            part = std::string_view(block + at, part.size());
            at += part.size();
        }
    }
    size_t old_sizes[3];
    const size_t old_total = text_sizes(e, old_sizes);
    // The texts written last, since the seal, are this record's alone: written over.
    const bool last = e.texts >= t.sealed && size_t(e.texts) + old_total == t.used;
    const size_t keep = t.used;
    if (last) t.used = e.texts;
    const size_t at = t.used;
    char* to = t.grow(n);
    if (!to) {
        t.used = keep;
        return false;
    }
    for (const std::string_view& part : parts) {
        copy_short(to, part.data(), part.size());
        to += part.size();
    }
    e.texts = uint32_t(at);
    e.from_size = uint32_t(parts[TEXT_FROM].size()) & 0x1ff;
    e.subject_size = uint32_t(parts[TEXT_SUBJECT].size()) & 0x1ff;
    e.date_size = uint32_t(parts[TEXT_DATE].size()) & 0x1f;
    return true;
}

bool set_entry_text(EntryTexts& t, MessageEntry& e, EntryText which, std::string_view text) {
    std::string_view texts[3];
    texts[which] = text;
    return set_entry_texts(t, e, 1u << which, texts);
}

void clear_entry_texts(const EntryTexts& t, MessageEntry& e) {
    e.texts = uint32_t(t.used);
    e.from_size = e.subject_size = e.date_size = 0;
}

void clear_entry_text_store(EntryTexts& t) { t.used = t.sealed = 0; }

void seal_entry_text_store(EntryTexts& t) { t.sealed = t.used; }

void cut_entry_text_store(EntryTexts& t, size_t size) {
    if (size >= t.sealed && size < t.used) t.used = size;
}

void close_working_copy(ScanState& s) {
    // A closed working copy is never read again: its disk space goes back at once, so
    // a long session of write-backs does not pile up copies of the mailbox.
    if (s.working_copy) discard_temp_file(*s.work_files, s.working_copy);
    s.working_copy = nullptr;
}

int64_t unscanned_copied(const ScanState& s) { return s.unscanned >= 0 ? s.rest_copied : 0; }
