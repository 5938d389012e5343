// The scan's copying paths: body lines go out in runs, or line by line where a line
// needs a look of its own; every line keeps its bytes, line end too, whatever the
// transport's line end. Small tables of cases, and large mailboxes whose lines fall across every
// edge of the read and write blocks; plus the working copy's stream after a scan.
#include <sys/stat.h>

#include <random>

#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

class ScanLineEnds : public MailboxTest {};

const std::string SOH3 = "\x01\x01\x01";

TEST_F(ScanLineEnds, WorkingCopyByCase) {
    struct Case {
        const char* name;
        Transport transport;
        std::string separator;
        bool mmdf;
        std::string mailbox;
        std::string copy;
        int count;
    } cases[] = {
        {"LF mailbox under UUCP: the bytes stay", TRANSPORT_UUCP, "From ", false,
         "From a\n\nline one\nline two\n\nframe\n", "From a\nStatus: U\n\nline one\nline two\n\nframe\n", 1},
        {"CR LF mailbox under UUCP: the bytes stay", TRANSPORT_UUCP, "From ", false,
         "From a\r\n\r\nline one\r\nline two\r\n", "From a\r\nStatus: U\n\r\nline one\r\nline two\r\n", 1},
        {"LF mailbox under packet radio: the bytes stay", TRANSPORT_HAM, "From ", false,
         "From a\n\nline one\nline two\n", "From a\nStatus: U\r\n\nline one\nline two\n", 1},
        {"CR LF mailbox under packet radio: the bytes stay", TRANSPORT_HAM, "From ", false,
         "From a\r\n\r\nline one\r\nline two\r\n", "From a\r\nStatus: U\r\n\r\nline one\r\nline two\r\n", 1},
        {"a mix under UUCP", TRANSPORT_UUCP, "From ", false,
         "From a\n\nlf\ncrlf\r\nlf\n\r\ncrlf\r\nlf\n", "From a\nStatus: U\n\nlf\ncrlf\r\nlf\n\r\ncrlf\r\nlf\n", 1},
        {"a mix under packet radio", TRANSPORT_HAM, "From ", false,
         "From a\n\nlf\ncrlf\r\nlf\n\r\ncrlf\r\nlf\n",
         "From a\nStatus: U\r\n\nlf\ncrlf\r\nlf\n\r\ncrlf\r\nlf\n", 1},
        {"lone CRs stay, and so do CRs before a CR LF", TRANSPORT_UUCP, "From ", false,
         "From a\n\n\rx\ny\rz\nw\r\r\n\r\nline\r\r\r\n", "From a\nStatus: U\n\n\rx\ny\rz\nw\r\r\n\r\nline\r\r\r\n", 1},
        {"lone CRs under packet radio", TRANSPORT_HAM, "From ", false,
         "From a\n\n\rx\ny\rz\nw\r\r\n", "From a\nStatus: U\r\n\n\rx\ny\rz\nw\r\r\n", 1},
        // The separator counts in its own letter case only.
        {"body lines that begin like the separator", TRANSPORT_UUCP, "From ", false,
         "From a\n\nFrom\nfrom\nFrame x\nfrom b\n\nFROM c\n\nFrom d\n\nend\n",
         "From a\nStatus: U\n\nFrom\nfrom\nFrame x\nfrom b\n\nFROM c\n\nFrom d\nStatus: U\n\nend\n", 2},
        {"a separator that is no letter", TRANSPORT_UUCP, "..", false,
         "..a\n\n.x\n..b\n\n.\n", "..a\nStatus: U\n\n.x\n..b\nStatus: U\n\n.\n", 2},
        {"a separator of a capital and a blank", TRANSPORT_HAM, "X ", false,
         "X a\r\n\r\nx b\r\nX b\r\nXb\r\n", "X a\r\nStatus: U\r\n\r\nx b\r\nX b\r\nStatus: U\r\nXb\r\n", 2},
        {"MMDF markers in the body, one with a CR before them", TRANSPORT_UUCP, "MMDF", true,
         SOH3 + "\n\nbody\n\r" + SOH3 + "\n\nx\n\x01\x01\nmmd\n",
         SOH3 + "\nStatus: U\n\nbody\n\r" + SOH3 + "\nStatus: U\n\nx\n\x01\x01\nmmd\n", 2},
        {"MMDF markers under packet radio", TRANSPORT_HAM, "mmdf", true,
         SOH3 + "\r\n\r\nbody\r\n" + SOH3 + SOH3 + "\r\n\r\n",
         SOH3 + "\r\nStatus: U\r\n\r\nbody\r\n" + SOH3 + SOH3 + "\r\nStatus: U\r\n\r\n", 2},
        {"the markers count only with the flag", TRANSPORT_UUCP, "From ", false,
         "From a\n\n" + SOH3 + "\n", "From a\nStatus: U\n\n" + SOH3 + "\n", 1},
        {"no final line end", TRANSPORT_UUCP, "From ", false, "From a\n\nlast", "From a\nStatus: U\n\nlast\n", 1},
        {"no final line end, CR last", TRANSPORT_UUCP, "From ", false, "From a\n\nlast\r",
         "From a\nStatus: U\n\nlast\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_transport(c.transport, c.separator, c.mmdf);
        test_mailbox().scan.after_separator = false;
        write_file(mbox, c.mailbox);
        EXPECT_EQ(scan_shown(test_context(), false), c.count);
        EXPECT_EQ(copy_bytes(), c.copy);
        EXPECT_EQ(test_mailbox().scan.scanned_length, int64_t(c.mailbox.size()));
        expect_consistent_index();
    }
}

// A mailbox of many messages with lines of every length up to some hundred
// kilobytes, so that lines, runs of unchanged lines and line-end changes meet the
// edges of the read and write blocks everywhere; each message is written with LF, CR LF
// or mixed lines. The working copy and the positions are known piece by piece.
struct BigMailbox {
    std::string mailbox, copy;
    std::vector<int64_t> offsets;   // of each message in the working copy
};

BigMailbox big_mailbox(bool crlf_copy, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string eol = crlf_copy ? "\r\n" : "\n";
    BigMailbox b;
    int n = 0;
    while (b.mailbox.size() < (size_t(3) << 20)) {
        int style = int(rng() % 3);   // 0 LF, 1 CR LF, 2 mixed
        // The first message keeps its bytes and has a line end at every position of
        // its first megabyte: runs of unchanged lines end exactly at the block edges.
        if (n == 0) style = crlf_copy ? 1 : 0;
        auto ending = [&] { return style == 1 || (style == 2 && rng() % 2) ? std::string("\r\n") : "\n"; };
        b.offsets.push_back(int64_t(b.copy.size()));
        std::string head = "From sender" + std::to_string(n) + " Mon Jan  3 12:30:00 1994";
        std::string subject = "Subject: message " + std::to_string(n++);
        const std::string e1 = ending(), e2 = ending(), e3 = ending();
        b.mailbox += head + e1 + subject + e2 + e3;
        b.copy += head + e1 + subject + e2 + "Status: U" + eol + e3;
        if (n == 1) {
            for (size_t i = 0; i < (size_t(1) << 20) / (crlf_copy ? 2 : 1); ++i) {
                const std::string e = ending();
                b.mailbox += e;
                b.copy += e;
            }
        }
        int lines = int(rng() % 40);
        for (int i = 0; i < lines; ++i) {
            size_t len = rng() % 300 == 0 ? 20000 + rng() % 400000 : rng() % 200;
            std::string text(len, 'a');
            for (char& ch : text) ch = "fFrom x\r\x01" "abcdefgh"[rng() % 17];
            if (!text.empty() && (text[0] == 'f' || text[0] == 'F')) text[0] = 'g';   // no separator
            std::string end = ending();
            if (end == "\n" && !text.empty() && text.back() == '\r') text.back() = 'c';
            b.mailbox += text + end;
            b.copy += text + end;
        }
    }
    return b;
}

TEST_F(ScanLineEnds, LinesAcrossBlockEdges) {
    for (Transport t : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(t);
        use_transport(t);
        BigMailbox b = big_mailbox(t == TRANSPORT_HAM, 99 + unsigned(t));
        write_file(mbox, b.mailbox);
        ASSERT_TRUE(allocate_index(test_mailbox().index, int(b.offsets.size()) + 10));
        ASSERT_EQ(scan_shown(test_context(), false), int(b.offsets.size()));
        std::string copy = copy_bytes();
        EXPECT_EQ(copy.size(), b.copy.size());
        EXPECT_TRUE(copy == b.copy);
        for (size_t i = 0; i < b.offsets.size(); ++i) ASSERT_EQ(idx().entries[i].offset, b.offsets[i]) << i;
        expect_consistent_index();
    }
}

// The disk room taken for the working copy ahead of a full scan (the mailbox's length)
// is no more than the copy holds once it is written (CR LF lines under UUCP stay as
// they are).
TEST_F(ScanLineEnds, CopyRoomGivenBack) {
    std::string mailbox = "From a\r\n\r\n";
    for (int i = 0; i < 200000; ++i) mailbox += "x\r\n";
    write_file(mbox, mailbox);
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    const std::string copy = copy_bytes();
    EXPECT_EQ(copy.size(), mailbox.size() + std::string("Status: U\n").size());
    struct stat st {};
    ASSERT_EQ(::fstat(fileno(test_mailbox().scan.working_copy->fp), &st), 0);
    EXPECT_EQ(st.st_size, int64_t(copy.size()));
    EXPECT_LE(int64_t(st.st_blocks) * 512, int64_t(copy.size()) + 8192);
}

// After a scan the working copy is read through its stream; an incremental scan
// appends at the file's level behind that stream, and reading on through the stream
// finds the appended text, not what the stream held before.
TEST_F(ScanLineEnds, StreamAgreesWithTheFileAfterScans) {
    std::string first = "From a\nSubject: one\n\n" + std::string(300000, 'x') + "\n";
    write_file(mbox, first);
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    platform::DosFile& wc = *test_mailbox().scan.working_copy;
    std::string piece;
    ASSERT_TRUE(platform::dos_seek(wc, 0));
    ASSERT_TRUE(platform::read_piece(wc, piece, 100));
    EXPECT_EQ(piece, "From a\n");
    while (platform::read_piece(wc, piece, 1000)) {
    }
    write_file(mbox, "From b\nSubject: two\n\nsecond\n", true);
    ASSERT_EQ(scan_shown(test_context(), true), 2);
    // The stream stands at the end, where the scans leave it; what it writes follows.
    const std::string second = "From b\nSubject: two\nStatus: U\n\nsecond\n";
    EXPECT_EQ(platform::dos_tell(wc), int64_t(copy_bytes().size()));
    EXPECT_TRUE(platform::dos_write(wc, "tail\n"));
    const MessageEntry& e = idx().entries[1];
    EXPECT_EQ(e.size, int64_t(second.size()));
    ASSERT_TRUE(platform::dos_seek(wc, e.offset));
    std::string text;
    while (platform::read_piece(wc, piece, 1000)) text += piece;
    EXPECT_EQ(text, second + "tail\n");
    EXPECT_EQ(copy_bytes(), "From a\nSubject: one\nStatus: U\n\n" + std::string(300000, 'x') + "\n" + second + "tail\n");
}

}  // namespace
