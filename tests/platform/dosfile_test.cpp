// DOS text and binary files: CR LF translation both ways, lone CRs, raw positions,
// fgets-style pieces with long lines and NUL bytes, write errors, no-follow opens.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/dosfile.h"
#include "support/files.h"

using namespace platform;

namespace {

// The per-character readings that the block readers and the copy must give byte for
// byte: dos_getc up to max characters or a line end, and a dos_getc / dos_putc loop.
bool piece_by_characters(DosFile& f, std::string& out, size_t max) {
    out.clear();
    // With max at npos the limit is never reached, so the same loop also stands in for read_line.
    while (out.size() < max) {
        int c = dos_getc(f);
        // Characters gathered before the end of the file still count as a piece. Only a call that
        // finds nothing at all returns false.
        if (c == EOF) break;
        out.push_back(char(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

void copy_by_characters(DosFile& from, DosFile& to) {
    for (int c; (c = dos_getc(from)) != EOF;) dos_putc(to, uint8_t(c));
}

// A large text of long and short lines, CR LF and LF ends, lone CRs, CRs that run
// into CR LF, NUL bytes, pairs split at the block sizes, and no final line end.
std::string awkward_text() {
    // The fixed seed gives the same text on each run, so a failing piece number can be found
    // again.
    std::mt19937 random(2026);
    std::string text;
    // The lengths lie just below, at and just above powers of two, so line ends fall near the
    // edges of likely read blocks.
    for (size_t edge : {1023u, 1024u, 1025u, 4095u, 16383u, 16384u, 16385u, 32767u})
        text += std::string(edge, 'e') + "\r\n" + std::string(edge - 1, 'f') + "\r";
    // The NUL needs its length given, since a view made from "\0" alone would be empty. The empty
    // entry joins two runs into one longer line.
    const std::string_view ends[] = {"\r\n", "\n", "\r", "\r\r\n", "", std::string_view("\0", 1)};
    // kind picks one of the six ends. rare is 0 once in 61 draws on average, and that line is made
    // a hundred times longer, up to 40000 characters.
    std::uniform_int_distribution<int> length(0, 400), kind(0, 5), rare(0, 60);
    while (text.size() < (1u << 20)) {
        int n = rare(random) == 0 ? length(random) * 100 : length(random);
        for (int i = 0; i < n; ++i) text.push_back(char('a' + i % 26));
        text += ends[kind(random)];
    }
    return text + "no final line end";
}

class DosFileTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir("platform_dosfile_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }

    std::string path(const char* name) const { return dir + "/" + name; }
};

TEST_F(DosFileTest, TextModeWritesCrLfAndReadsItBack) {
    const std::string p = path("t");
    DosFile f = dos_open(p, "w", LineMode::text);
    ASSERT_TRUE(f);
    EXPECT_TRUE(dos_write(f, "one\ntwo\n"));
    // A single line feed is translated as well, giving the bare CR LF that forms the third line on
    // disk.
    EXPECT_TRUE(dos_putc(f, '\n'));
    EXPECT_TRUE(dos_printf(f, "%d\n", 3));
    EXPECT_TRUE(dos_close(f));
    EXPECT_EQ(read_file(p), "one\r\ntwo\r\n\r\n3\r\n");

    DosFile r = dos_open(p, "r", LineMode::text);
    ASSERT_TRUE(r);
    std::string line;
    ASSERT_TRUE(read_line(r, line));
    EXPECT_EQ(line, "one\n");
    EXPECT_EQ(dos_tell(r), 5);   // raw offset: CR LF counts two bytes
    ASSERT_TRUE(read_line(r, line));
    EXPECT_EQ(line, "two\n");
    EXPECT_TRUE(dos_seek(r, 0));
    // The limit is far above the line's four characters, so the piece ends at the line end and not
    // at the limit.
    ASSERT_TRUE(read_piece(r, line, 255));
    EXPECT_EQ(line, "one\n");
}

TEST_F(DosFileTest, BinaryModeKeepsBytes) {
    const std::string p = path("b");
    DosFile f = dos_open(p, "w+", LineMode::binary);
    ASSERT_TRUE(f);
    dos_write(f, "a\r\nb\n");
    // Needed between writing and reading on one stream, and it returns to the first byte.
    dos_seek(f, 0);
    std::string line;
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, "a\r\n");
    EXPECT_TRUE(dos_close(f));
    EXPECT_EQ(read_file(p), "a\r\nb\n");
}

TEST_F(DosFileTest, LoneCarriageReturnsStay) {
    const std::string p = path("cr");
    // The first CR is followed by b and the last by the end of the file, so neither belongs to a
    // pair. Only the CR before the LF is dropped.
    write_file(p, "a\rb\r\nc\r");
    DosFile f = dos_open(p, "r", LineMode::text);
    std::string line;
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, "a\rb\n");
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, "c\r");
    EXPECT_FALSE(read_line(f, line));
    EXPECT_TRUE(dos_eof(f));
}

TEST_F(DosFileTest, CrLfAcrossTheStreamBufferPairs) {
    // The CR is the last byte of the first buffer, the LF the first of the next.
    const std::string p = path("edge");
    write_file(p, std::string(4095, 'x') + "\r\n" + std::string(8191, 'y') + "\r\nz");
    DosFile f = dos_open(p, "r", LineMode::text);
    std::string line;
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, std::string(4095, 'x') + "\n");
    // 4095 x and the two bytes CR LF. The line itself has only 4096 characters, so the position
    // cannot be worked out from its length.
    EXPECT_EQ(dos_tell(f), 4097);
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, std::string(8191, 'y') + "\n");
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, "z");
}

TEST_F(DosFileTest, PiecesOfAtMostNCharacters) {
    const std::string p = path("pieces");
    std::string data = "abcdefghij\r\na";
    data += '\0';   // NUL bytes are data
    data += "b\r\n\r\nlast";
    write_file(p, data);
    DosFile f = dos_open(p, "r", LineMode::text);
    std::string piece;
    // The limit counts characters after translation: "abcdefghij" splits into 4, 4 and 2, and the
    // CR LF adds a single line feed to the last piece.
    const char* expected[] = {"abcd", "efgh", "ij\n"};
    for (const char* e : expected) {
        ASSERT_TRUE(read_piece(f, piece, 4));
        EXPECT_EQ(piece, e);
    }
    ASSERT_TRUE(read_piece(f, piece, 4));
    // The five raw bytes a, NUL, b, CR, LF make exactly four characters. Counting the pair as two
    // would push the line feed into the next piece.
    EXPECT_EQ(piece, std::string("a\0b\n", 4));
    ASSERT_TRUE(read_piece(f, piece, 4));
    EXPECT_EQ(piece, "\n");
    ASSERT_TRUE(read_piece(f, piece, 4));
    EXPECT_EQ(piece, "last");   // no final line end
    // At the end of the file the call fails and also empties the piece, so no text from the
    // previous call is left in it.
    EXPECT_FALSE(read_piece(f, piece, 4));
    EXPECT_EQ(piece, "");
}

TEST_F(DosFileTest, BlockReadersGiveWhatCharacterReadingGives) {
    const std::string p = path("awkward");
    write_file(p, awkward_text());
    for (LineMode mode : {LineMode::text, LineMode::binary}) {
        // 3 cuts up nearly every line, 1023 and 1024 lie at a likely block size, and 20000 lets
        // most lines through whole. npos switches to read_line.
        for (size_t max : {size_t(3), size_t(255), size_t(1023), size_t(1024), size_t(20000),
                           std::string::npos}) {
            SCOPED_TRACE(testing::Message() << (mode == LineMode::text ? "text" : "binary") << ", max " << max);
            // Two separate handles on one file, so each reader keeps its own position.
            DosFile blocks = dos_open(p, "r", mode), chars = dos_open(p, "r", mode);
            std::string got, want;
            int pieces = 0;
            for (;;) {
                bool more = max == std::string::npos ? read_line(blocks, got) : read_piece(blocks, got, max);
                ASSERT_EQ(more, piece_by_characters(chars, want, max)) << "piece " << pieces;
                ASSERT_EQ(got, want) << "piece " << pieces;
                // Equal text is not enough: a block reader may have fetched bytes beyond the
                // piece, and the position it reports must not include them.
                ASSERT_EQ(dos_tell(blocks), dos_tell(chars)) << "piece " << pieces;
                if (!more) break;
                ++pieces;
            }
            // Guards against an empty success, where both readers stop early and agree on almost
            // nothing.
            EXPECT_GT(pieces, 500);
        }
    }
}

TEST_F(DosFileTest, BlockCopyGivesWhatCharacterCopyGives) {
    // The awkward text from where a piece left it, and CR LF pairs that straddle the
    // copy's likely block sizes from the start.
    std::vector<std::pair<std::string, size_t>> cases = {{awkward_text(), 100}};
    for (size_t edge : {1023u, 4095u, 8191u, 16383u, 32767u, 65535u})
        cases.push_back({std::string(edge, 'x') + "\r\n" + std::string(edge, 'y') + "\r\rlast\r", 0});
    // Files large enough to be copied from a mapping: lone and paired line ends at
    // random, across the 64-byte steps of the search and the windows of 4 MB (a pair
    // cut by a window's end, and a lone LF at a window's start).
    std::mt19937 rng(11);
    std::string large(size_t(9) << 20, 'x');
    for (char& c : large) c = "ab\r\n\r\n\n"[rng() % 64 < 8 ? rng() % 7 : 0];
    large[(size_t(4) << 20) - 1] = '\r';
    large[size_t(4) << 20] = '\n';
    large[(size_t(8) << 20) - 1] = 'x';
    large[size_t(8) << 20] = '\n';
    cases.push_back({large, 0});
    cases.push_back({large, 777});
    const std::string p = path("from");
    for (const auto& [text, skip] : cases) {
        write_file(p, text);
        for (LineMode from_mode : {LineMode::text, LineMode::binary}) {
            for (LineMode to_mode : {LineMode::text, LineMode::binary}) {
                SCOPED_TRACE(testing::Message() << text.size() << " bytes from " << int(from_mode) << " to "
                                                << int(to_mode));
                DosFile a = dos_open(p, "r", from_mode), b = dos_open(p, "r", from_mode);
                DosFile blocks = dos_open(path("blocks"), "w", to_mode), chars = dos_open(path("chars"), "w", to_mode);
                std::string skipped;
                if (skip) {
                    read_piece(a, skipped, skip);
                    read_piece(b, skipped, skip);
                }
                dos_write(blocks, "Header: x\n\n");
                dos_write(chars, "Header: x\n\n");
                EXPECT_TRUE(dos_copy(a, blocks));
                copy_by_characters(b, chars);
                ASSERT_TRUE(dos_close(blocks));
                ASSERT_TRUE(dos_close(chars));
                EXPECT_TRUE(read_file(path("blocks")) == read_file(path("chars")));
            }
        }
    }
    DosFile full = dos_open("/dev/full", "w", LineMode::text), from = dos_open(p, "r", LineMode::text);
    // The failure shows when the copy writes or, at the latest, when the file is closed.
    const bool copied = dos_copy(from, full);
    EXPECT_FALSE(copied && dos_close(full));
    EXPECT_TRUE(full.write_error);
}

TEST_F(DosFileTest, LongLinesWhole) {
    const std::string p = path("long");
    // One line of 3 MiB, so the reader has to gather it from many blocks. The expected size below
    // is one more, for the line feed.
    const std::string big(3 << 20, 'q');
    write_file(p, big + "\n" + "tail");
    DosFile f = dos_open(p, "r", LineMode::binary);
    std::string line;
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line.size(), big.size() + 1);
    ASSERT_TRUE(read_line(f, line));
    EXPECT_EQ(line, "tail");
}

TEST_F(DosFileTest, AppendModeAppends) {
    const std::string p = path("app");
    write_file(p, "old\r\n");
    DosFile f = dos_open(p, "a", LineMode::text);
    ASSERT_TRUE(f);
    // Only the new text is translated, and the CR LF already in the file stays as it was.
    dos_write(f, "new\n");
    EXPECT_TRUE(dos_close(f));
    EXPECT_EQ(read_file(p), "old\r\nnew\r\n");
}

TEST_F(DosFileTest, WriteErrorIsReportedAtClose) {
    DosFile f = dos_open("/dev/full", "w", LineMode::text);
    ASSERT_TRUE(f);
    // 2000 lines of 26 bytes on disk come to 52000, so the buffer overflows and writes fail along
    // the way. Those results are ignored here, and the error must be remembered until the close.
    for (int i = 0; i < 2000; ++i) dos_write(f, "a line that will not fit\n");
    EXPECT_FALSE(dos_close(f));
    EXPECT_TRUE(f.write_error);
    DosFile g = dos_open("/dev/full", "w", LineMode::binary);
    // A single byte can sit in the stream's buffer without an error. The sync pushes it out, and
    // only then does the failure show.
    dos_write(g, "x");
    EXPECT_FALSE(dos_sync(g));
    EXPECT_TRUE(g.write_error);
}

TEST_F(DosFileTest, NoFollowRefusesASymbolicLink) {
    const std::string target = path("target"), link = path("link");
    write_file(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The refusal has to come before the file is truncated, or the target would lose its text even
    // though the open failed.
    EXPECT_FALSE(dos_open(link, "w", LineMode::text, true));
    EXPECT_FALSE(dos_open(link, "a", LineMode::text, true));
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_TRUE(dos_open(link, "r", LineMode::text, true));   // reading may follow
    // The flag turns away links only. An ordinary name that does not exist yet is still created.
    DosFile plain = dos_open(path("plain"), "w", LineMode::text, true);
    EXPECT_TRUE(plain);
}

TEST_F(DosFileTest, MissingFileAndBadMode) {
    EXPECT_FALSE(dos_open(path("none"), "r", LineMode::text));
    EXPECT_FALSE(dos_open(path("x"), "rw", LineMode::text));
    // On Linux fopen opens a directory for reading without complaint and only the reads fail, so
    // this needs a check of its own.
    EXPECT_FALSE(dos_open(dir, "r", LineMode::text));   // a directory is not a file
    // A default DosFile has no stream, and the calls below must report failure instead of using
    // it.
    DosFile empty;
    std::string s;
    EXPECT_FALSE(read_piece(empty, s, 10));
    EXPECT_FALSE(dos_write(empty, "x"));
    EXPECT_EQ(dos_getc(empty), EOF);
}

TEST_F(DosFileTest, MoveKeepsOneOwner) {
    DosFile a = dos_open(path("m"), "w", LineMode::text);
    DosFile b = std::move(a);
    // The source gives up its stream and tests false, which leaves b as the only one to close it.
    // The path moves along.
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(b.path, path("m"));
    EXPECT_TRUE(dos_close(b));
}

// Asks through the descriptor, so the answer is about the open file whatever its name now refers
// to. Text still in the stream's buffer is not counted, which is why the callers flush before
// comparing sizes.
struct stat stat_of(DosFile& f) {
    struct stat st {};
    EXPECT_EQ(::fstat(fileno(f.fp), &st), 0);
    return st;
}

// Room taken ahead past the end leaves the length and the bytes as they are; what the
// writes did not use is given back; a memory-backed file system is not asked.
TEST_F(DosFileTest, RoomTakenAheadAndGivenBack) {
    const int64_t room = int64_t(8) << 20;
    DosFile f = dos_open(path("room"), "w", LineMode::binary);
    ASSERT_TRUE(f);
    ASSERT_TRUE(dos_write(f, "head") && dos_flush(f));
    struct statfs fs {};
    ASSERT_EQ(::fstatfs(fileno(f.fp), &fs), 0);
    // Which branch runs depends on where the temporary directory lies, since /tmp itself may be
    // memory-backed.
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) {
        EXPECT_FALSE(dos_reserve_room(f, room));
    } else {
        ASSERT_TRUE(dos_reserve_room(f, room)) << "fallocate refused on this file system";
        // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 MiB is
        // at least 16384 of them.
        EXPECT_GE(int64_t(stat_of(f).st_blocks) * 512, room);
    }
    EXPECT_EQ(stat_of(f).st_size, 4);
    const std::string body(100000, 'b');
    ASSERT_TRUE(dos_write(f, body) && dos_flush(f));
    dos_release_room(f);
    EXPECT_EQ(stat_of(f).st_size, int64_t(4 + body.size()));
    // The text is only 100004 bytes. The bound of 1 MiB leaves slack for rounding to file system
    // blocks, yet lies far below the 8 MiB that would remain if the room were not given back.
    EXPECT_LT(int64_t(stat_of(f).st_blocks) * 512, int64_t(1) << 20);
    EXPECT_TRUE(dos_close(f));
    EXPECT_EQ(read_file(path("room")), "head" + body);

    // Memory-backed: refused, nothing taken.
    if (::access("/dev/shm", W_OK) == 0) {
        // The process number keeps test runs at the same time from sharing this name.
        const std::string shm = "/dev/shm/ruvex_room_" + std::to_string(::getpid());
        DosFile m = dos_open(shm, "w", LineMode::binary);
        ASSERT_TRUE(m);
        EXPECT_FALSE(dos_reserve_room(m, room));
        EXPECT_EQ(stat_of(m).st_blocks, 0);
        dos_close(m);
        ::unlink(shm.c_str());
    }
    DosFile closed;
    EXPECT_FALSE(dos_reserve_room(closed, room));
    // Releasing has no result to check, so the test is that the call returns with no stream open.
    dos_release_room(closed);
}

// Lets the compiler check the arguments against the format: parameter 2 is the format and the
// values start at 3. It stands on a separate declaration because GCC does not accept an attribute
// after the parameters of a definition.
bool format(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool format(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The result is kept so that va_end runs before the return, whether or not formatting worked.
    bool ok = vformat(out, fmt, ap);
    va_end(ap);
    return ok;
}

// The formatter takes as much room as the text needs, NUL bytes included, and an
// empty result is no failure.
TEST(VFormat, WholeTextOfAnyLength) {
    // Filled beforehand, so the comparison shows that the result replaces earlier text instead of
    // being added to it.
    std::string out = "old";
    const std::string long_text(100000, 'x');
    // 100003 characters in all, which tells a result that grows from one cut at a fixed buffer.
    ASSERT_TRUE(format(out, "<%s>%d", long_text.c_str(), 7));
    EXPECT_EQ(out, "<" + long_text + ">7");
    // %c with 0 puts a NUL in the middle. The length must come from the formatter's count, since
    // searching for the terminator would stop after "a".
    ASSERT_TRUE(format(out, "a%cb", 0));
    EXPECT_EQ(out, std::string("a\0b", 3));
    ASSERT_TRUE(format(out, "%s", ""));
    EXPECT_EQ(out, "");
}

}  // namespace
