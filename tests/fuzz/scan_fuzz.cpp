// Fuzz target for the mailbox scans and the header line functions: any bytes as a
// mailbox (the first byte chooses transport, MMDF markers and the index size, a
// second part is appended and read by an incremental scan) must give an index whose
// positions hold together with the working copy and that the index page can draw;
// every line goes through the header functions and the sender-name rules.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/header.h"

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
        std::string made = fuzz::make_work_dir("scan-fuzz");
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);
        set_fast_waits(context.console, true);
        return made;
    }();
    return dir;
}

void write_bytes(const std::string& path, std::string_view bytes, const char* how) {
    std::FILE* f = std::fopen(path.c_str(), how);
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int64_t file_length(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void check_index() {
    const MessageIndex& x = fuzz_context().mailbox.index;
    check(x.count >= 0 && x.count < x.capacity);
    platform::DosFile* wc = fuzz_context().mailbox.scan.working_copy;
    if (!wc) return;
    std::fflush(wc->fp);
    int64_t length = file_length(wc->path);
    for (int i = 0; i < x.count; ++i) {
        const MessageEntry& e = x.entries[i];
        check(e.number == i + 1 && e.offset >= 0 && e.size >= 0 && e.offset + e.size <= length);
        if (i + 1 < x.count) check(e.offset + e.size == x.entries[i + 1].offset);
        check(entry_from(fuzz_context().mailbox.index.texts, e).size() <= 256 &&
              entry_subject(fuzz_context().mailbox.index.texts, e).size() <= 34 &&
              entry_date(fuzz_context().mailbox.index.texts, e).size() <= 29);
    }
    if (x.count > 0 && fuzz_context().mailbox.scan.unscanned < 0) check(x.entries[x.count].offset == length + 1);
}

void header_functions(std::string_view line) {
    (void)classify_line_with(line, "From ", false);
    (void)classify_line_with(line, "mmdf", true);
    auto d = short_date(line);
    check(!d || d->view().size() <= 12);
    std::string comment;
    (void)parse_address(line, &comment);
    const AddressList list = parse_address_list(line);
    check(list.malformed.empty() || list.mailboxes.empty());
    check(list.malformed.size() <= line.size());
    for (const Mailbox& m : list.mailboxes)
        check(!m.address.empty() && m.text.size() <= line.size() && line.find(m.text) != std::string_view::npos);
    bool hidden = false;
    (void)weedout_hides(line, {"Received:", "X-", ""}, hidden);
    std::string from(line);
    check(sender_name(from).size() <= from.size());
    (void)strip_enclosing(sender_name(from));
}

// What a full scan leaves: every record's positions, flags and texts, and the working
// copy.
std::string scan_outcome() {
    const MessageIndex& x = fuzz_context().mailbox.index;
    std::string out;
    for (int i = 0; i < x.count; ++i) {
        const MessageEntry& e = x.entries[i];
        out += std::to_string(e.offset) + " " + std::to_string(e.size) + " " + std::to_string(e.status) + " " +
               std::to_string(e.header_flags) + " " + std::to_string(e.text_offset) + " " +
               std::to_string(e.status_offset) + " " + std::string(entry_from(fuzz_context().mailbox.index.texts, e)) +
               "|" + std::string(entry_subject(fuzz_context().mailbox.index.texts, e)) + "|" +
               std::string(entry_date(fuzz_context().mailbox.index.texts, e)) + "\n";
    }
    out += std::to_string(x.count > 0 ? x.entries[x.count].offset : 0) + " " +
           std::to_string(fuzz_context().mailbox.scan.scanned_length) + "\n";
    platform::DosFile* wc = fuzz_context().mailbox.scan.working_copy;
    if (!wc) return out;
    std::fflush(wc->fp);
    std::FILE* f = std::fopen(wc->path.c_str(), "rb");
    if (!f) std::abort();
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The index page drawn from what the scans captured: no index line runs on past its
// row (the row under the page stays empty).
void draw_index(IndexView& view) {
    const MessageIndex& x = fuzz_context().mailbox.index;
    if (x.count < 1) return;
    platform::screen_init(25, 80);
    view = IndexView{};
    fuzz_context().console.screen_valid = false;
    show_index(fuzz_context().settings, fuzz_context().catalogue, view, fuzz_context().console, x, 0);
    show_index(fuzz_context().settings, fuzz_context().catalogue, view, fuzz_context().console, x, x.count - 1);
    check(platform::row_text(4 + page_size(fuzz_context().settings)) == std::string(80, ' '));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = work_dir(fuzz_context());
    if (size == 0) return 0;
    if (chdir(dir.c_str()) != 0) std::abort();
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    uint8_t config = data[0];

    fuzz_context().settings = Settings{};
    Settings& s = fuzz_context().settings;
    s.transport = (config & 1) ? TRANSPORT_HAM : TRANSPORT_UUCP;
    bool mmdf = config & 2;
    s.separator() = mmdf ? "MMDF" : ((config & 4) ? "From " : "x");
    s.mmdf[s.transport] = mmdf;
    s.mailbox_path = dir + "/mbox";
    if (!allocate_index(fuzz_context().mailbox.index, (config & 8) ? 2 + (config >> 4) : 1000)) std::abort();
    fuzz_context().mailbox.scan.scanned_length = 0;
    fuzz_context().mailbox.scan.after_separator = false;

    // The part after the first "\x7f\x7f" is appended later.
    size_t split = bytes.find("\x7f\x7f");
    std::string_view first = bytes.substr(0, split);
    std::string_view later = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 2);

    write_bytes(s.mailbox_path, first, "wb");
    int n = scan_shown(fuzz_context(), false);
    check(n == fuzz_context().mailbox.index.count);
    check(fuzz_context().mailbox.scan.scanned_length == int64_t(first.size()));
    check_index();
    if (!mmdf) {
        // The same scan shared out among threads in parts gives the same.
        const std::string one = scan_outcome();
        fuzz_context().mailbox.scan_tuning.parts = 3;
        scan_shown(fuzz_context(), false);
        fuzz_context().mailbox.scan_tuning.parts = 0;
        check(scan_outcome() == one);
    }
    if (!later.empty()) {
        write_bytes(s.mailbox_path, later, "ab");
        scan_shown(fuzz_context(), true);
        check_index();
        check(fuzz_context().mailbox.index.count >= n);
    }
    draw_index(fuzz_context().index_view);

    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        header_functions(bytes.substr(start, end - start));
        start = end + 1;
    }

    close_working_copy(fuzz_context().mailbox.scan);
    delete_work_files(fuzz_context().work_files);
    if (chdir(fuzz::start_dir().c_str()) != 0) std::abort();
    return 0;
}
