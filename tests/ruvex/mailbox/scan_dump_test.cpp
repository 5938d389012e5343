// A driver for the whole-program checks and the benchmark, skipped unless the
// environment names a mailbox: scans RUVEX_SCAN_MAILBOX and writes the index as text
// (RUVEX_SCAN_DUMP) and the working copy (RUVEX_SCAN_DUMP + ".copy"); with
// RUVEX_SCAN_APPEND it then appends that file's bytes and runs an incremental scan,
// after which it writes both again (RUVEX_SCAN_DUMP + ".after").
// RUVEX_SCAN_TRANSPORT (uucp, ham), RUVEX_SCAN_SEPARATOR, RUVEX_SCAN_MMDF (1) and
// RUVEX_SCAN_MAXLET set the settings. Scan times go to standard output.
#include <chrono>
#include <functional>
#include <cstdio>

#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// A field as "-" when its flag is clear, else "x" and its bytes in hex.
std::string hex(bool have, std::string_view s) {
    if (!have) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

double seconds_of(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The index as text (path) and the working copy (path + ".copy").
void write_dump(const std::string& path, const MessageIndex& x, const std::string& copy) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const int count = x.count;
    std::fprintf(out, "count %d\n", count);
    for (int i = 0; i < count; ++i) {
        const MessageEntry& e = x.entries[i];
        std::fprintf(out, "msg %d %u %u %lld %lld %s %s %s\n", e.number, unsigned(e.status), unsigned(e.header_flags),
                     static_cast<long long>(e.offset), static_cast<long long>(e.size),
                     hex(e.header_flags & HAVE_FROM, entry_from(test_mailbox().index.texts, e)).c_str(),
                     hex(e.header_flags & HAVE_SUBJECT, entry_subject(test_mailbox().index.texts, e)).c_str(),
                     hex(e.header_flags & HAVE_DATE, entry_date(test_mailbox().index.texts, e)).c_str());
        // The positions that display, reply and write-back seek to.
        std::fprintf(out, "  at %lld %lld %lld %lld %d\n",
                     static_cast<long long>(e.header_flags & HAVE_CONTENT_TYPE ? e.content_type_offset : -1),
                     static_cast<long long>(e.header_flags & HAVE_ENCODING ? e.encoding_offset : -1),
                     static_cast<long long>(e.status_offset), static_cast<long long>(e.text_offset),
                     e.status_offset >= 0 ? int(static_cast<unsigned char>(e.status_letter)) : -1);
    }
    if (count > 0) std::fprintf(out, "end %lld\n", static_cast<long long>(x.entries[count].offset));
    std::fprintf(out, "scanned %lld\n", static_cast<long long>(test_mailbox().scan.scanned_length));
    std::fclose(out);
    write_file(path + ".copy", copy);
}

class ScanDump : public MailboxTest {};

TEST_F(ScanDump, FromEnvironment) {
    std::string mailbox = env("RUVEX_SCAN_MAILBOX");
    if (mailbox.empty()) GTEST_SKIP() << "RUVEX_SCAN_MAILBOX not set";
    if (mailbox[0] != '/') mailbox = old_cwd + "/" + mailbox;
    use_transport(env("RUVEX_SCAN_TRANSPORT", "uucp") == "ham" ? TRANSPORT_HAM : TRANSPORT_UUCP,
                  env("RUVEX_SCAN_SEPARATOR", "From "), env("RUVEX_SCAN_MMDF") == "1");
    ASSERT_TRUE(allocate_index(test_mailbox().index, std::stoi(env("RUVEX_SCAN_MAXLET", "100000"))));
    test_context().settings.mailbox_path = mailbox;

    int count = 0;
    double full = seconds_of([&] { count = scan_shown(test_context(), false); });
    std::printf("full scan: %d messages, %.3f s\n", count, full);
    ASSERT_EQ(count, idx().count);

    const std::string dump = env("RUVEX_SCAN_DUMP");
    if (!dump.empty()) write_dump(dump, idx(), copy_bytes());

    std::string append = env("RUVEX_SCAN_APPEND");
    if (!append.empty()) {
        write_file(mailbox, read_file(append), true);
        int before = count;
        double inc = seconds_of([&] { count = scan_shown(test_context(), true); });
        std::printf("incremental scan: %d new messages, %.6f s\n", count - before, inc);
        // The check reads the whole working copy; the benchmark's memory figure is
        // the scan's own without it.
        if (!dump.empty()) {
            expect_consistent_index();
            write_dump(dump + ".after", idx(), copy_bytes());
        }
    }
}

}  // namespace
