// Fuzz target for the write-back round trip: any bytes as a mailbox (the first byte
// chooses transport and separator, the second which messages are read and deleted)
// are scanned, marked, written back and scanned again; the second scan must find
// just the messages that were kept, each with the same text apart from its status
// line, and the same sender, subject and date.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "support/files.h"

namespace {

// The program's state, one for the run: each input resets what it uses.
Context& fuzz_context() {
    static Context context;
    return context;
}

}   // namespace

namespace {

using fuzz::check;

const std::string& work_dir(Context& context) {
    static const std::string dir = [&context] {
        std::string made = fuzz::make_work_dir("writeback-fuzz");
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);
        set_fast_waits(context.console, true);
        return made;
    }();
    return dir;
}

struct Kept {
    std::string text;   // the message in the working copy without its status line
    std::string from, subject, date;
};

// The messages of the index; those marked deleted are left out when kept_only. Under
// MMDF a message's text begins after the run of markers that opens it: the markers are
// the mailbox's (the write-back gives each message its own), not the message's.
std::vector<Kept> messages(bool kept_only) {
    const bool mmdf = fuzz_context().settings.mmdf[fuzz_context().settings.transport];
    std::vector<Kept> out;
    platform::DosFile* wc = fuzz_context().mailbox.scan.working_copy;
    if (!wc) return out;
    std::fflush(wc->fp);
    const std::string copy = read_file(wc->path);
    const MessageIndex& x = fuzz_context().mailbox.index;
    for (int i = 0; i < x.count; ++i) {
        const MessageEntry& e = x.entries[size_t(i)];
        if (kept_only && (e.status & STATUS_DELETED)) continue;
        check(e.offset >= 0 && e.offset + e.size <= int64_t(copy.size()));
        const int64_t from = mmdf ? std::min(std::max(e.offset, e.text_offset), e.offset + e.size) : e.offset;
        // Markers alone are no message: the write-back gives them none.
        if (from == e.offset + e.size) continue;
        std::string text = copy.substr(size_t(from), size_t(e.offset + e.size - from));
        if (e.status_offset >= from && e.status_offset < e.offset + e.size) {
            // The write-back rewrites the status letters: the whole line is left out.
            size_t at = size_t(e.status_offset - from);
            size_t begin = text.rfind('\n', at);
            begin = begin == std::string::npos ? 0 : begin + 1;
            size_t end = text.find('\n', at);
            text.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
        }
        out.push_back({text, std::string(entry_from(fuzz_context().mailbox.index.texts, e)),
                       std::string(entry_subject(fuzz_context().mailbox.index.texts, e)),
                       std::string(entry_date(fuzz_context().mailbox.index.texts, e))});
    }
    return out;
}

void reset_mailbox_state() {
    close_working_copy(fuzz_context().mailbox.scan);
    fuzz_context().mailbox.scan.scanned_length = 0;
    fuzz_context().mailbox.scan.after_separator = false;
    fuzz_context().mailbox.flags.mailbox_changed = false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = work_dir(fuzz_context());
    if (size < 2) return 0;
    if (chdir(dir.c_str()) != 0) std::abort();
    const uint8_t config = data[0], marks = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    fuzz_context().settings = Settings{};
    Settings& s = fuzz_context().settings;
    s.transport = (config & 1) ? TRANSPORT_HAM : TRANSPORT_UUCP;
    const bool mmdf = config & 2;
    s.separator() = mmdf ? "MMDF" : ((config & 4) ? "From " : "x");
    s.mmdf[s.transport] = mmdf;
    s.smtp = s.home_dir = s.start_dir = dir;
    s.mailbox_path = dir + "/mbox";
    fuzz_context().mailbox.write_back.lock_wait_ms = 0;
    // An index larger than any input can fill: every message is in the working copy.
    if (!allocate_index(fuzz_context().mailbox.index, 70000)) std::abort();
    reset_mailbox_state();
    // The mailbox ends with a line end, as delivery agents leave it: a last line cut
    // short is a delivery still being written.
    std::string mailbox(bytes);
    if (!mailbox.empty() && mailbox.back() != '\n') mailbox += '\n';
    write_file(s.mailbox_path, mailbox);

    scan_shown(fuzz_context(), false);
    MessageIndex& x = fuzz_context().mailbox.index;
    for (int i = 0; i < x.count; ++i) {
        const int bit = i % 8;
        if (marks & (1 << bit)) x.entries[size_t(i)].status |= STATUS_READ;
        if ((marks >> 4) & (1 << (i % 4)) && (x.entries[size_t(i)].status & STATUS_READ))
            (void)mark_deleted(fuzz_context().catalogue, fuzz_context().mailbox, i);
    }
    fuzz_context().mailbox.flags.mailbox_changed = true;
    const std::vector<Kept> kept = messages(true);
    write_back_shown(fuzz_context());

    reset_mailbox_state();
    scan_shown(fuzz_context(), false);
    const std::vector<Kept> again = messages(false);
    if (std::getenv("FUZZ_DEBUG")) {   // both scans' messages and the mailbox, for a failing input
        auto show = [](const char* what, const std::string& t) {
            std::fprintf(stderr, "%s %zu [", what, t.size());
            for (unsigned char c : t) std::fprintf(stderr, c < 32 || c > 126 ? "\\x%02x" : "%c", c);
            std::fprintf(stderr, "]\n");
        };
        for (auto& k : kept) show("KEPT", k.text + "|" + k.from + "|" + k.subject + "|" + k.date);
        for (auto& k : again) show("AGAIN", k.text + "|" + k.from + "|" + k.subject + "|" + k.date);
        show("MBOX", read_file(s.mailbox_path));
    }
    check(again.size() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        check(again[i].text == kept[i].text);
        check(again[i].from == kept[i].from && again[i].subject == kept[i].subject && again[i].date == kept[i].date);
    }

    reset_mailbox_state();
    delete_work_files(fuzz_context().work_files);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry.path(), ec);
    if (chdir(fuzz::start_dir().c_str()) != 0) std::abort();
    return 0;
}
