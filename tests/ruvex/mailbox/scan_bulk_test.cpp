// Body lines skipped in bulk: mailboxes with body lines that begin like a separator,
// carriage returns inside and at the end of lines, lines across the read blocks and
// separators at block edges give the same working copy and index as the scan that
// looks at every body line (an MMDF flag makes the scan do so; no marker is in them),
// and the same whether the mailbox is mapped, in windows of any size, or read.
#include <random>
#include <string>
#include <thread>

#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

class ScanBulkTest : public MailboxTest {
protected:
    struct Result {
        std::string copy;
        std::string index;
    };
    Result scan_with(bool every_line, Transport t = TRANSPORT_UUCP) {
        use_transport(t, "From ", every_line);
        close_working_copy(test_mailbox().scan);
        EXPECT_TRUE(allocate_index(test_mailbox().index, 100000));
        Result r;
        int count = scan_shown(test_context(), false);
        r.copy = copy_bytes();
        for (int i = 0; i <= count; ++i) {
            const MessageEntry& e = idx().entries[size_t(i)];
            r.index += std::to_string(e.offset) + " " + std::to_string(e.size) + " " + std::to_string(e.status) + " " +
                       std::string(entry_from(test_mailbox().index.texts, e)) + "|" +
                       std::string(entry_subject(test_mailbox().index.texts, e)) + "|" +
                       std::string(entry_date(test_mailbox().index.texts, e)) + "\n";
        }
        return r;
    }
};

// A body line of some kind, chosen by the generator.
std::string body_line(std::mt19937& rng) {
    static const char* const kinds[] = {
        "plain text of a body line", "From", "Fromage is cheese", "From  two blanks", ">From quoted",
        "F", "", "Frank wrote:", "with a carriage return\r inside", "ends with one\r", "x\r",
        "\r", "From:", "Subject: not a header here",
    };
    std::string line = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
    if (rng() % 50 == 0) line += std::string(rng() % 300000, 'F');   // across the blocks
    return line;
}

std::string random_mailbox(unsigned seed, size_t target) {
    std::mt19937 rng(seed);
    std::string box;
    int n = 0;
    while (box.size() < target) {
        ++n;
        box += "From sender" + std::to_string(n) + " Mon Jan  3 12:30:00 1994\n";
        box += "From: Sender " + std::to_string(n) + " <s@x.example>\nSubject: message " + std::to_string(n) + "\n";
        if (rng() % 3 == 0) box += "Status: RO\n";
        box += rng() % 4 == 0 ? "\r\n" : "\n";
        int lines = int(rng() % 40);
        for (int i = 0; i < lines; ++i) box += body_line(rng) + (rng() % 5 == 0 ? "\r\n" : "\n");
    }
    return box;
}

}  // namespace

TEST_F(ScanBulkTest, SameCopyAndIndexAsTheScanOfEveryLine) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string box = random_mailbox(seed, seed == 4 ? 3000000 : 400000);
        if (seed == 2) box.resize(box.size() - 7);   // no line end at the very end
        write_file(mbox, box);
        Result bulk = scan_with(false);
        Result every = scan_with(true);
        EXPECT_EQ(bulk.index, every.index);
        ASSERT_EQ(bulk.copy.size(), every.copy.size());
        EXPECT_TRUE(bulk.copy == every.copy);
    }
}

TEST_F(ScanBulkTest, SameCopyAndIndexWhicheverWayTheMailboxIsRead) {
    // Read through a buffer, then mapped: one window, and windows with messages, lines
    // longer than a window and carriage returns across their edges, at page offsets
    // and at any offset.
    const int64_t windows[] = {0, 4096, 16 * 4096, 100000};
    for (unsigned seed : {1u, 2u, 5u}) {
        for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " transport " + std::to_string(t));
            std::string box = random_mailbox(seed, 1500000);
            if (seed == 2) box.resize(box.size() - 7);   // no line end at the very end
            write_file(mbox, box);
            test_mailbox().scan_tuning.window = -1;
            const Result read = scan_with(false, t);
            for (int64_t w : windows) {
                SCOPED_TRACE("window " + std::to_string(w));
                test_mailbox().scan_tuning.window = w;
                Result mapped = scan_with(false, t);
                EXPECT_EQ(mapped.index, read.index);
                ASSERT_EQ(mapped.copy.size(), read.copy.size());
                EXPECT_TRUE(mapped.copy == read.copy);
            }
        }
    }
}

TEST_F(ScanBulkTest, SeparatorAtTheEdgeOfAReadBlock) {
    const std::string first = "From a Mon Jan  3 12:30:00 1994\nSubject: one\n\n";
    const size_t block = size_t(256) << 10;
    // The edge of a read block, and of a mapped window of the same size.
    for (size_t shift : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
        for (int64_t window : {int64_t(-1), int64_t(block)}) {
            SCOPED_TRACE(shift);
            SCOPED_TRACE(window);
            test_mailbox().scan_tuning.window = window;
            // Body lines up to just before (or across) the block's end, then a separator.
            std::string box = first;
            while (box.size() + 60 < block - shift) box += std::string(59, 'b') + "\n";
            box += std::string(block - shift - box.size() - 1, 'c') + "\n";
            box += "From b Mon Jan  3 12:31:00 1994\nSubject: two\n\nFrom the body\nFrom c x\n\nbody\n";
            write_file(mbox, box);
            Result bulk = scan_with(false);
            EXPECT_EQ(idx().count, 3);
            Result every = scan_with(true);
            EXPECT_EQ(bulk.index, every.index);
            EXPECT_TRUE(bulk.copy == every.copy);
        }
    }
}

namespace {

// A mailbox built together with the working copy and index it must give, without the
// scan's help: header and body lines of every length from 0 to a few blocks of 64
// bytes, so that line feeds fall on every byte of a block and across the ends of
// pieces; body lines that begin like a separator but are none; separators at every
// offset; LF and CR LF lines mixed.
struct Expected {
    std::string mailbox, copy, index;
};

Expected lines_of_every_length(unsigned seed, Transport t) {
    std::mt19937 rng(seed);
    const std::string eol = t == TRANSPORT_HAM ? "\r\n" : "\n";
    Expected x;
    auto text = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += "abcdefgh ijklm"[rng() % 14];
        return s;
    };
    auto line = [&](const std::string& s) {   // the copy keeps the line's own end
        const std::string end = rng() % 4 == 0 ? "\r\n" : "\n";
        x.mailbox += s + end;
        x.copy += s + end;
    };
    static const char* const near_misses[] = {"From", "Fromage", ">From x", "from x y", "F", "FROM x", "From\tx", ""};
    size_t length = 0;
    for (int n = 1; x.mailbox.size() < 400000; ++n) {
        const size_t offset = x.copy.size();
        line("From s" + std::to_string(n) + " Mon Jan  3 12:30:00 1994" + text(rng() % 3 == 0 ? rng() % 130 : 0));
        const std::string from = text(length++ % 200);
        line("From: " + from);
        for (int i = int(rng() % 4); i > 0; --i) line("X-Pad: " + text(rng() % 150));
        const std::string subject = text(rng() % 60);
        line("Subject: " + subject);
        const bool read = rng() % 3 == 0;
        if (read) line("Status: RO");
        else x.copy += "Status: U" + eol;
        line("");
        for (int i = int(rng() % 8); i > 0; --i)
            line(rng() % 4 == 0 ? near_misses[rng() % 8] + std::string(rng() % 3, 'y') : text(rng() % 200));
        std::string s = subject.substr(subject.find_first_not_of(' ') == std::string::npos ? subject.size()
                                                                                          : subject.find_first_not_of(' '));
        x.index += std::to_string(offset) + " " + (read ? "2" : "0") + " " + from + "|" + s.substr(0, 34) + "|\n";
    }
    return x;
}

}  // namespace

TEST_F(ScanBulkTest, LinesOfEveryLengthAtEveryOffset) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        for (unsigned seed : {1u, 2u}) {
            const Expected x = lines_of_every_length(seed, t);
            write_file(mbox, x.mailbox);
            for (int64_t window : {int64_t(-1), int64_t(0), int64_t(4096), int64_t(100003)}) {
                SCOPED_TRACE("transport " + std::to_string(t) + " seed " + std::to_string(seed) + " window " +
                             std::to_string(window));
                test_mailbox().scan_tuning.window = window;
                const Result r = scan_with(false, t);
                std::string index;
                for (int i = 0; i < idx().count; ++i) {
                    const MessageEntry& e = idx().entries[size_t(i)];
                    index += std::to_string(e.offset) + " " + std::to_string(e.status) + " " +
                             std::string(entry_from(test_mailbox().index.texts, e)) + "|" +
                             std::string(entry_subject(test_mailbox().index.texts, e)) + "|\n";
                }
                EXPECT_EQ(index, x.index);
                ASSERT_EQ(r.copy.size(), x.copy.size());
                EXPECT_TRUE(r.copy == x.copy);
                expect_consistent_index();
            }
        }
    }
}

namespace {

// A mailbox of three messages and the copy and index it must give, with one of its
// lines put so that it begins shift bytes after the end of the first window of size
// window: the second message's separator, a header line of it, the empty line that
// ends its header, or a body line that begins like a separator; a line that ends in
// CR LF may have the two split by the edge.
enum class AtEdge { separator, header_line, header_end, near_miss };

Expected at_window_edge(AtEdge what, int64_t window, int shift, bool crlf, Transport t) {
    const std::string eol = t == TRANSPORT_HAM ? "\r\n" : "\n";
    const std::string in_eol = crlf ? "\r\n" : "\n";
    Expected x;
    auto line = [&](const std::string& s) {   // the copy keeps the line's own end
        x.mailbox += s + in_eol;
        x.copy += s + in_eol;
    };
    // Lines that fill up to the place wanted for the next line (at least 40 bytes on):
    // body lines, or header lines in a header.
    auto fill_to = [&](int64_t at, const std::string& prefix) {
        const int64_t e = int64_t(in_eol.size()), least = int64_t(prefix.size()) + 3 + e;
        while (at - int64_t(x.mailbox.size()) > 2 * (least + 70))
            line(prefix + std::string(70, 'b'));
        const int64_t gap = at - int64_t(x.mailbox.size());
        line(prefix + std::string(size_t(gap / 2 - e - int64_t(prefix.size())), 'b'));
        line(prefix + std::string(size_t(gap - gap / 2 - e - int64_t(prefix.size())), 'b'));
    };
    int64_t offsets[3] = {};
    const int64_t edge = window + shift;
    line("From a Mon Jan  3 12:30:00 1994");
    line("Subject: first");
    x.copy += "Status: U" + eol;
    line("");
    if (what == AtEdge::separator || what == AtEdge::near_miss) fill_to(edge, "");
    if (what == AtEdge::near_miss) {
        line("From");
        line("Fromage");
        line(">From x");
    }
    if (what != AtEdge::separator) line("body of the first");
    offsets[1] = int64_t(x.copy.size());
    line("From b Mon Jan  3 12:31:00 1994");
    const std::string subject = "Subject: second";
    if (what == AtEdge::header_line) fill_to(edge, "X-Fill: ");
    if (what == AtEdge::header_end) fill_to(edge - int64_t(subject.size() + in_eol.size()), "X-Fill: ");
    line(subject);
    x.copy += "Status: U" + eol;
    line("");
    line("body of the second");
    offsets[2] = int64_t(x.copy.size());
    line("From c Mon Jan  3 12:32:00 1994");
    line("Subject: third");
    line("Status: RO");
    line("");
    line("last body line");
    // The line wanted at the edge begins there.
    const std::string begins[] = {"From b ", subject, in_eol, "From" + in_eol};
    EXPECT_EQ(x.mailbox.substr(size_t(edge), begins[int(what)].size()), begins[int(what)]);
    const char* subjects[3] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
        x.index += std::to_string(offsets[i]) + " " + (i == 2 ? "2" : "0") + " " + subjects[i] + "\n";
    return x;
}

}  // namespace

TEST_F(ScanBulkTest, LinesAtTheEdgeOfAWindow) {
    const int64_t window = 4096;
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        for (AtEdge what : {AtEdge::separator, AtEdge::header_line, AtEdge::header_end, AtEdge::near_miss}) {
            for (bool crlf : {false, true}) {
                for (int shift = -9; shift <= 9; ++shift) {
                    const Expected x = at_window_edge(what, window, shift, crlf, t);
                    write_file(mbox, x.mailbox);
                    for (int64_t w : {window, int64_t(-1)}) {
                        SCOPED_TRACE("transport " + std::to_string(t) + " case " + std::to_string(int(what)) +
                                     (crlf ? " CR LF" : " LF") + " shift " + std::to_string(shift) +
                                     " window " + std::to_string(w));
                        test_mailbox().scan_tuning.window = w;
                        const Result r = scan_with(false, t);
                        std::string index;
                        for (int i = 0; i < idx().count; ++i) {
                            const MessageEntry& e = idx().entries[size_t(i)];
                            index += std::to_string(e.offset) + " " + std::to_string(e.status) + " " +
                                     std::string(entry_subject(test_mailbox().index.texts, e)) + "\n";
                        }
                        EXPECT_EQ(index, x.index);
                        EXPECT_TRUE(r.copy == x.copy);
                    }
                }
            }
        }
    }
}

namespace {

// Everything a full or incremental scan leaves: the working copy, every field of every
// record that the rest of the program reads, and where the next scan goes on.
struct ScanOutcome {
    std::string copy;
    std::string index;
    int64_t scanned = 0;
    int64_t first = 0;
    int64_t unscanned = 0;
    bool after = false;
    int parts = 0;
};

std::string record_text(const MessageEntry& e) {
    std::string r = std::to_string(e.number) + " " + std::to_string(e.offset) + " " + std::to_string(e.size) + " " +
                    std::to_string(e.status) + " " + std::to_string(e.header_flags) + " " +
                    std::to_string(e.text_offset) + " " + std::to_string(e.status_offset);
    if (e.status_offset >= 0) r += std::string(1, ' ') + e.status_letter;
    if (e.header_flags & HAVE_CONTENT_TYPE) r += " ct " + std::to_string(e.content_type_offset);
    if (e.header_flags & HAVE_ENCODING) r += " enc " + std::to_string(e.encoding_offset);
    return r + " " + std::string(entry_from(test_mailbox().index.texts, e)) + "|" +
           std::string(entry_subject(test_mailbox().index.texts, e)) + "|" +
           std::string(entry_date(test_mailbox().index.texts, e)) + "\n";
}

class ScanPartsTest : public ScanBulkTest {
protected:
    ScanOutcome outcome() {
        ScanOutcome o;
        o.copy = copy_bytes();
        for (int i = 0; i < idx().count; ++i) o.index += record_text(idx().entries[size_t(i)]);
        if (idx().count > 0) o.index += "end " + std::to_string(idx().entries[size_t(idx().count)].offset) + "\n";
        o.scanned = test_mailbox().scan.scanned_length;
        o.first = test_mailbox().scan.first_message;
        o.unscanned = test_mailbox().scan.unscanned;
        o.after = test_mailbox().scan.after_separator;
        o.parts = test_mailbox().scan_tuning.parts_used;
        return o;
    }
    // A full scan in parts (-1: on one thread).
    ScanOutcome full_scan(int parts, int maxlet = 100000) {
        test_mailbox().scan_tuning.parts = parts;
        close_working_copy(test_mailbox().scan);
        EXPECT_TRUE(allocate_index(test_mailbox().index, maxlet));
        test_mailbox().scan.after_separator = false;
        scan_shown(test_context(), false);
        return outcome();
    }
    void expect_same(const ScanOutcome& a, const ScanOutcome& b) {
        EXPECT_EQ(a.index, b.index);
        ASSERT_EQ(a.copy.size(), b.copy.size());
        EXPECT_TRUE(a.copy == b.copy);
        EXPECT_EQ(a.scanned, b.scanned);
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(a.unscanned, b.unscanned);
        EXPECT_EQ(a.after, b.after);
    }
};

// Mailboxes whose parts begin in every kind of place: after a body line, after a
// header that ends at once, before a run of separators, after CR LF empty lines, with
// text before the first separator, a separator inside a header and no line end at the
// very end.
std::string crafted_mailbox(unsigned seed) {
    std::mt19937 rng(seed);
    std::string box = "text before the first separator\n\nFrom nobody\n";
    for (int n = 1; box.size() < 300000; ++n) {
        switch (rng() % 6) {
        case 0: box += "From run" + std::to_string(n) + "\nFrom run-again\n"; break;
        case 1: box += "From a" + std::to_string(n) + "\n\n"; break;   // a header that ends at once
        case 2: box += "From h" + std::to_string(n) + "\nSubject: cut\nFrom inside-the-header\n"; break;
        default: box += "From m" + std::to_string(n) + " Mon Jan  3 12:30:00 1994\n";
        }
        box += "From: S " + std::to_string(n) + " <s@x.example>\nDate: Mon, 3 Jan 1994 12:30:00 +0100\n";
        box += "Subject: =?utf-8?q?caf=C3=A9?= " + std::to_string(n) + "\n";
        if (rng() % 2) box += "Content-Type: text/plain\nContent-Transfer-Encoding: 8bit\n";
        if (rng() % 3 == 0) box += "Status: O\n";
        box += rng() % 3 == 0 ? "\r\n" : "\n";
        for (int i = int(rng() % 8); i > 0; --i) box += body_line(rng) + (rng() % 4 == 0 ? "\r\n" : "\n");
        box += rng() % 3 == 0 ? "\r\n" : "\n";
    }
    return box + "From last\nSubject: no line end";
}

// A message of about size bytes whose body is one long run of lines.
std::string large_message(size_t size) {
    std::string m = "From big@example.org Mon Jan  3 12:30:00 1994\nSubject: big\n\n";
    while (m.size() < size) m += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\n";
    return m + "\n";
}

}  // namespace

// A full scan in parts, on threads of their own, gives what the scan on one thread
// gives, whatever the number of parts, the transport (line ends changed or kept) and
// the mailbox; then an incremental scan of mail appended after it goes on alike.
TEST_F(ScanPartsTest, SameCopyIndexAndPlaceAsOneThread) {
    struct Case {
        const char* name;
        std::string box;
        bool utf8;   // the charset that keeps room for encoded words in the subject
    } cases[] = {
        {"random 1", random_mailbox(1, 700000), false},
        {"random 5", random_mailbox(5, 700000), false},
        {"crafted 1", crafted_mailbox(1), false},
        {"crafted 2, utf-8", crafted_mailbox(2), true},
        // Runs long enough to be written from the mapping, and a message read in slices.
        {"a large message among small ones", random_mailbox(7, 300000) + "\n" + large_message(3 << 20) +
                                                 random_mailbox(8, 300000), false},
    };
    const std::string appended = "\nFrom new Tue Jan  4 09:05:00 1994\nSubject: appended\n\nbody\n";
    for (const Case& c : cases) {
        test_context().settings.charset = c.utf8 ? CHARSET_UTF8 : CHARSET_CP437;
        for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
            use_transport(t);
            write_file(mbox, c.box);
            const ScanOutcome one = full_scan(-1);
            for (int parts : {2, 3, 7, 40}) {
                SCOPED_TRACE(std::string(c.name) + ", transport " + std::to_string(t) + ", parts " + std::to_string(parts));
                write_file(mbox, c.box);
                const ScanOutcome split = full_scan(parts);
                EXPECT_GE(split.parts, 2);
                expect_same(split, one);
                // Appended mail: the last message of the scan in parts goes on.
                write_file(mbox, appended, true);
                scan_shown(test_context(), true);
                const ScanOutcome split_after = outcome();
                write_file(mbox, c.box);
                full_scan(-1);
                write_file(mbox, appended, true);
                scan_shown(test_context(), true);
                expect_same(split_after, outcome());
            }
        }
    }
}

// Where parts cannot hold what the mailbox has, the scan on one thread does it all, so
// that nothing differs: the index full at maxlet (shown and stopped as ever), messages
// too small and too many for the room a part is given, an MMDF mailbox.
TEST_F(ScanPartsTest, ScanOnOneThreadWhereThePartsCannotHoldIt) {
    std::string tiny;
    for (int i = 0; tiny.size() < 200000; ++i) tiny += "From x\n\n";
    struct Case {
        const char* name;
        std::string box;
        int maxlet;
        bool mmdf;
    } cases[] = {
        {"index full", random_mailbox(3, 400000), 40, false},
        {"index full in the last part", random_mailbox(3, 400000), 900, false},
        {"tiny messages", tiny, 100000, false},
        {"mmdf", random_mailbox(4, 300000), 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_transport(TRANSPORT_UUCP, "From ", c.mmdf);
        write_file(mbox, c.box);
        platform::screen_init(25, 80);
        const ScanOutcome one = full_scan(-1, c.maxlet);
        const std::string row = platform::row_text(24);
        platform::screen_init(25, 80);
        const ScanOutcome split = full_scan(4, c.maxlet);
        EXPECT_EQ(split.parts, 0);
        expect_same(split, one);
        EXPECT_EQ(platform::row_text(24), row);
    }
}

// A working copy that cannot be written whole (the disk full at some point): the scan
// in parts gives way to the scan on one thread, which tells the user and keeps the
// messages written whole, so that both end alike.
TEST_F(ScanPartsTest, WorkingCopyThatCannotBeWrittenWhole) {
    const std::string box = random_mailbox(6, 700000);
    write_file(mbox, box);
    for (int64_t limit : {int64_t(0), int64_t(100000), int64_t(500000)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        ScanOutcome one, split;
        std::string one_row;
        {
            platform::screen_init(25, 80);
            FileSizeLimit full(limit);
            one = full_scan(-1);
            one_row = platform::row_text(24);
        }
        {
            platform::screen_init(25, 80);
            FileSizeLimit full(limit);
            split = full_scan(4);
        }
        EXPECT_EQ(split.parts, 0);
        expect_same(split, one);
        EXPECT_EQ(platform::row_text(24), one_row);
        EXPECT_NE(one_row.find(msg_text(texts(), MSG_WORK_FILE_ERROR)), std::string::npos) << one_row;
    }
}

// Left to itself, the scan goes in parts where the threads pay: a mailbox of many
// small messages from 16 MB on, one of messages of some kilobytes from 32 MB on (below
// that its scan is mostly the copy, which one writer makes either way), one of large
// messages never.
TEST_F(ScanPartsTest, PartsWhereTheyPay) {
    struct Case {
        const char* name;
        int megabytes;
        size_t message_size;
        bool parts;
    } cases[] = {
        {"15 MB of small messages", 15, 300, false},
        {"17 MB of small messages", 17, 300, true},
        {"20 MB of 2 KB messages", 20, 2000, false},
        {"33 MB of 2 KB messages", 33, 2000, true},
        {"40 MB of 1 MB messages", 40, 1 << 20, false},   // the scan is the copy
    };
    const bool threads = std::thread::hardware_concurrency() >= 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = "From someone@example.org Mon Jan  3 12:30:00 1994\nSubject: a message\n\n";
        std::string message = head;
        while (message.size() < c.message_size) message += "a line of the body of the message\n";
        message += "\n";
        std::string box;
        const size_t size = size_t(c.megabytes) << 20;
        box.reserve(size + message.size());
        int count = 0;
        for (; box.size() < size; ++count) box += message;
        write_file(mbox, box);
        const ScanOutcome o = full_scan(0);
        EXPECT_EQ(idx().count, count);
        EXPECT_EQ(o.parts > 1, c.parts && threads) << o.parts;
    }
}

// A Subject folded where one scan ends and the next goes on (the last piece of the
// mailbox after the parts, whose last line has no line end; mail read while it was
// being delivered) is unfolded as one scan of the whole unfolds it.
TEST_F(ScanPartsTest, SubjectFoldedWhereAScanGoesOn) {
    std::string box;
    for (int n = 1; n <= 40; ++n)
        box += "From m" + std::to_string(n) + "\nSubject: message " + std::to_string(n) + "\n\nbody\n\n";
    const std::string folded_last = box + "From last\nSubject: folded\n at the end";
    use_transport(TRANSPORT_HAM);
    write_file(mbox, folded_last);
    const ScanOutcome one = full_scan(-1);
    EXPECT_NE(one.index.find("|folded at the end|"), std::string::npos) << one.index;
    write_file(mbox, folded_last);
    const ScanOutcome split = full_scan(3);
    EXPECT_GE(split.parts, 2);
    expect_same(split, one);

    // Delivered in two pieces, the fold in the second.
    const std::string whole = box + "From late\nSubject: delivered\n in two pieces\nTo: x\n\nbody\n";
    const size_t cut = whole.find(" in two pieces");
    write_file(mbox, whole);
    const ScanOutcome at_once = full_scan(-1);
    write_file(mbox, whole.substr(0, cut));
    full_scan(-1);
    write_file(mbox, whole.substr(cut), true);
    scan_shown(test_context(), true);
    const ScanOutcome in_two = outcome();
    EXPECT_NE(in_two.index.find("|delivered in two pieces|"), std::string::npos) << in_two.index;
    EXPECT_EQ(in_two.index, at_once.index);
}
