// Tests of korvane's line input in pieces (fgets-style, either line end, raw
// positions), mapped and buffered alike; of the runs of data lines and the search
// ahead, against piece-by-piece reading; and of its CR LF line output with spans.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/file_size_limit.h"
#include "korvane/pieces.h"
#include "support/files.h"

namespace korvane {
namespace {

// One piece as a test wants it or as the reader gave it: the text without its line end, whether a
// line end closed it, and where the reader then stood. A piece with line_end false was cut at the
// length limit or by the end of the input.
struct Expected {
    std::string text;
    bool line_end;
    std::int64_t after;  // position after the piece
};

// Gives each test a directory of its own. The fatal check in SetUp keeps the test body from
// running when the directory could not be made, so the tests use dir_ without checking it again.
class PiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir("korvane-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { remove_tree(dir_); }

    // The bytes as the input file; its path.
    std::string write_input(const std::string& bytes) {
        // The name is the same on each call, so a second call within a test replaces the earlier
        // input.
        std::string path = (dir_ / "in.txt").string();
        write_file(path, bytes);
        return path;
    }
    // All pieces of bytes; each piece's raw bytes must be just what it took.
    std::vector<Expected> read_all(const std::string& bytes, ReadMode mode) {
        PieceReader reader;
        // EXPECT and not ASSERT, here and in search_all, because the ASSERT macros return without
        // a value and so compile only in void functions.
        EXPECT_TRUE(open_reader(reader, write_input(bytes), mode));
        std::vector<Expected> got;
        Piece piece;
        std::int64_t before = 0;
        while (read_piece(reader, piece)) {
            std::int64_t after = reader_tell(reader);
            // The raw bytes must equal the input between the position before and after the read.
            // As before then moves up to after, the pieces are shown to follow each other without
            // gap or overlap: "ab\r\ncd\n" gives bytes 0 to 4, then 4 to 7.
            EXPECT_EQ(piece.raw, std::string_view(bytes).substr(before, after - before));
            got.push_back({std::string(piece.text), piece.line_end, after});
            before = after;
        }
        return got;
    }

    std::filesystem::path dir_;
};

// Tests loop over both modes with the same expectations, so neither way of reading may show in the
// pieces.
const ReadMode MODES[] = {ReadMode::mapped, ReadMode::buffered};

void expect_pieces(const std::vector<Expected>& got, const std::vector<Expected>& want) {
    // Stops here on a wrong count, since the loop would otherwise index past the shorter list. It
    // leaves only this function; the calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].line_end, want[i].line_end);
        EXPECT_EQ(got[i].after, want[i].after);
    }
}

TEST_F(PiecesTest, LineEndsAndPieceLimit) {
    // A line end counts as one character of the 255 a piece may hold, whether it is LF or CR LF.
    // So 254 characters and CR LF fit in one piece (256 raw bytes), while 255 characters fill a
    // piece and leave the line end to an empty second one. 253 characters and a lone CR make 254,
    // so the CR LF behind them still fits.
    const std::string x253(253, 'x'), x254(254, 'x'), x255(255, 'x');
    struct Case {
        const char* name;
        std::string input;
        // The pieces in order. The line of 600 characters gives 255, 255 and 90, with positions
        // 255, 510 and, past its LF, 601.
        std::vector<Expected> want;
    } cases[] = {
        {"crlf and lf", "ab\r\ncd\n", {{"ab", true, 4}, {"cd", true, 7}}},
        {"lone cr stays", "a\rb\r\n", {{"a\rb", true, 5}}},
        {"no final line end", "tail", {{"tail", false, 4}}},
        {"empty lines", "\n\r\n", {{"", true, 1}, {"", true, 3}}},
        {"nul bytes", std::string("a\0b\n", 4), {{std::string("a\0b", 3), true, 4}}},
        {"254 and crlf fit", x254 + "\r\n", {{x254, true, 256}}},
        {"254 and lf fit", x254 + "\n", {{x254, true, 255}}},
        {"255 and lf split", x255 + "\n", {{x255, false, 255}, {"", true, 256}}},
        {"255 and crlf split", x255 + "\r\n", {{x255, false, 255}, {"", true, 257}}},
        {"lone cr before crlf", x253 + "\r\r\n", {{x253 + "\r", true, 256}}},
        {"long line", std::string(600, 'y') + "\n",
         {{std::string(255, 'y'), false, 255},
          {std::string(255, 'y'), false, 510},
          {std::string(90, 'y'), true, 601}}},
    };
    for (ReadMode mode : MODES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            expect_pieces(read_all(c.input, mode), c.want);
        }
    }
}

// A character-by-character model of reading in pieces: CR LF is one line end, a
// piece ends after its line end or at 255 characters.
std::vector<Expected> model_pieces(const std::string& raw) {
    std::vector<Expected> out;
    Expected cur{"", false, 0};
    std::size_t count = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // The bounds check comes before the look at the next character and leaves a CR at the very
        // end of the input as plain text.
        bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
        if (crlf || raw[i] == '\n') {
            // Steps over the LF of a pair, so that i + 1 is the position after the whole line end:
            // in "ab\r\n" i goes from 2 to 3 and the piece ends at 4.
            i += crlf ? 1 : 0;
            out.push_back({cur.text, true, static_cast<std::int64_t>(i + 1)});
            cur.text.clear();
            count = 0;
            continue;
        }
        cur.text += raw[i];
        // The cut comes as soon as the 255th character is in, without a look at what follows. If a
        // line end is next, the loop finds cur empty and gives the empty piece with line_end true
        // that the table above asks for.
        if (++count == 255) {
            out.push_back({cur.text, false, static_cast<std::int64_t>(i + 1)});
            cur.text.clear();
            count = 0;
        }
    }
    // Text left over has no line end. When the input stops right after a line end or a cut,
    // nothing is left and no empty piece is added.
    if (!cur.text.empty()) {
        out.push_back({cur.text, false, static_cast<std::int64_t>(raw.size())});
    }
    return out;
}

TEST_F(PiecesTest, MatchesModelAcrossBufferRefills) {
    // The fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 rng(1993);
    std::string raw;
    while (raw.size() < 700 * 1024) {
        // Lengths from 0 to 299 put some lines over the limit of 255 and let line ends fall at
        // ever changing offsets.
        std::size_t len = rng() % 300;
        for (std::size_t i = 0; i < len; ++i) {
            unsigned r = rng() % 40;
            // About one character in 40 is a CR. Drawn last in a line it meets the line end added
            // below: before "\n" it becomes part of a CR LF pair, before "\r\n" it stays as text.
            raw += r == 0 ? '\r' : static_cast<char>('a' + r % 26);
        }
        raw += (rng() % 2) ? "\r\n" : "\n";
    }
    for (ReadMode mode : MODES) {
        expect_pieces(read_all(raw, mode), model_pieces(raw));
    }
}

TEST_F(PiecesTest, FileThatShowsNoSizeIsReadAllTheSame) {
    // Files of /proc give a size of 0 but text when read; mapping takes them for empty.
    const std::string path = "/proc/self/status";
    // Existence is asked first because file_size throws for a missing path.
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != 0) {
        GTEST_SKIP() << "no file of size 0 that holds text";
    }
    PieceReader reader;
    ASSERT_TRUE(open_reader(reader, path));
    Piece piece;
    ASSERT_TRUE(read_piece(reader, piece));
    EXPECT_TRUE(piece.text.starts_with("Name:")) << piece.text;
    // A file that really is empty must still open without error and then give no piece, so the
    // size of 0 alone decides nothing.
    PieceReader empty;
    ASSERT_TRUE(open_reader(empty, write_input("")));
    EXPECT_FALSE(read_piece(empty, piece));
}

TEST_F(PiecesTest, InputCutShortWhileMappedEndsTheRun) {
    // Another program truncates the file after korvane mapped it: reading the lost
    // pages ends the run with a message and status 1 instead of a crash.
    const std::string path = write_input(std::string(64 * 1024, 'x') + "\r\n");
    // The statement runs in a child process, so its exit does not end the tests. The file on disk
    // is cut all the same.
    EXPECT_EXIT(
        {
            PieceReader reader;
            if (!open_reader(reader, path) || !pieces_stay_valid(reader)) {
                // Status 7 means the child did not get the reader this case needs, and 0 below
                // means the loop came to its end unharmed. Both differ from the expected 1, so
                // neither can pass for it.
                std::_Exit(7);
            }
            std::filesystem::resize_file(path, 0);
            Piece piece;
            while (read_piece(reader, piece)) {
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(PiecesTest, SeekBackToRecordedPositions) {
    // 20000 numbered lines, 228890 bytes in all, so each line tells by its text where it stands.
    std::string raw;
    for (int i = 0; i < 20000; ++i) {
        raw += "line " + std::to_string(i) + "\r\n";
    }
    const std::string path = write_input(raw);
    for (ReadMode mode : MODES) {
        PieceReader reader;
        ASSERT_TRUE(open_reader(reader, path, mode));
        std::vector<std::int64_t> after;
        Piece piece;
        while (read_piece(reader, piece)) {
            after.push_back(reader_tell(reader));
        }
        // Far back (outside the buffer), near, and at the end.
        for (int i : {10, 19990, 5000, 5001, 19999}) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(reader_seek(reader, after[i]));
            // After the last line there is nothing to read, yet the seek to that position must
            // still succeed.
            if (i + 1 < 20000) {
                ASSERT_TRUE(read_piece(reader, piece));
                EXPECT_EQ(piece.text, "line " + std::to_string(i + 1));
            } else {
                EXPECT_FALSE(read_piece(reader, piece));
            }
        }
    }
}

TEST_F(PiecesTest, WriterPutsCrLf) {
    std::string path = (dir_ / "out.uu").string();
    LineWriter writer;
    ASSERT_TRUE(open_writer(writer, path));
    write_line(writer, "begin 644 x", true);
    write_line(writer, "", true);
    // With false the text goes out without a line end, while the empty line above still gets its
    // CR LF.
    write_line(writer, "cut", false);
    ASSERT_TRUE(close_writer(writer));
    EXPECT_EQ(read_file(path), "begin 644 x\r\n\r\ncut");
}

TEST_F(PiecesTest, WriterReportsLostOutput) {
    LineWriter writer;
    const std::string path = (dir_ / "out.uu").string();
    ASSERT_TRUE(open_writer(writer, path));
    {
        // The line comes to 63 bytes, 61 characters and CR LF, far over the limit of 10. The test
        // looks for the loss at close_writer, so a caller must check that result. The block ends
        // the limit object's life before the checks below.
        FileSizeLimit limit(10);
        write_line(writer, "M" + std::string(60, 'x'), true);
        EXPECT_FALSE(close_writer(writer));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // No input was written in this test, so an empty directory shows that nothing was left under
    // another name either.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// What take_data_lines must pass over from the reader's position: the pieces
// read_piece gives, one by one, while each is a whole full-length uuencoded line
// ("M" and 60 characters) that ends as the first does.
LineRun model_run(PieceReader& reader) {
    // Kept because the loop has to read one piece too many, the one that ends the run. The seek at
    // the end goes back to just after the last line taken, or to this start when there was none.
    std::int64_t start = reader_tell(reader);
    LineRun run;
    Piece piece;
    // 0 until the first line is taken, then its raw length: 63 with CR LF, 62 with LF. A later
    // line with the other line end differs in length and ends the run.
    std::size_t length = 0;
    // The order matters: the size is checked before text[0], so an empty piece is never indexed.
    // "M" stands for 45 bytes (77 - 32), which take 60 characters at four for every three bytes.
    while (read_piece(reader, piece) && piece.line_end && piece.text.size() == FULL_LINE &&
           piece.text[0] == 'M' && uuencoded_bytes(piece.text) == 45 &&
           (length == 0 || piece.raw.size() == length)) {
        length = piece.raw.size();
        // Keeps the first line's address and only lengthens the view, from 63 to 126 bytes for a
        // second CR LF line. This holds only while the raw bytes of the pieces lie one after
        // another in memory and stay there as reading goes on.
        run.bytes = std::string_view(run.lines == 0 ? piece.raw.data() : run.bytes.data(),
                                     run.bytes.size() + length);
        run.crlf = length == FULL_LINE + 2;
        ++run.lines;
    }
    reader_seek(reader, start + static_cast<std::int64_t>(run.bytes.size()));
    return run;
}

// A full data line without its line end: 61 characters in spite of the 60 in the name.
const std::string M60 = "M" + std::string(60, 'A');

TEST_F(PiecesTest, DataLinesAreJustTheFullLengthPieces) {
    // m59 is one character short. bad has the full length of 61, but its last character is a
    // lower-case letter, which uuencoding does not use.
    const std::string m59 = "M" + std::string(59, 'A'), bad = "M" + std::string(59, 'A') + "a";
    struct Case {
        const char* name;
        std::string input;
        // How many lines the run takes from the start of the input. A last line without a line end
        // is not counted, even when its text is a full data line.
        std::size_t lines;
        bool crlf;
    } cases[] = {
        {"run up to another line", M60 + "\r\n" + M60 + "\r\nxyz\r\n", 2, true},
        {"lf lines", M60 + "\n" + M60 + "\n" + M60, 2, false},
        {"other length ends the run", M60 + "\r\n" + m59 + "\r\n" + M60 + "\r\n", 1, true},
        {"lf line ends a crlf run", M60 + "\r\n" + M60 + "\n" + M60 + "\r\n", 1, true},
        {"crlf line ends an lf run", M60 + "\n" + M60 + "\r\n", 1, false},
        {"character outside the alphabet", M60 + "\r\n" + bad + "\r\n", 1, true},
        {"lone cr inside a line", M60 + "\r\n" + "M" + std::string(30, 'A') + "\r" + std::string(29, 'A') + "\r\n", 1, true},
        {"short line first", m59 + "\r\n" + M60 + "\r\n", 0, false},
        {"no final line end", M60 + "\r\n" + M60, 1, true},
        {"other length character", "L" + std::string(60, 'A') + "\r\n", 0, false},
        {"empty line", "\r\n" + M60 + "\r\n", 0, false},
        {"empty input", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceReader reader;
        ASSERT_TRUE(open_reader(reader, write_input(c.input)));
        LineRun run = take_data_lines(reader);
        EXPECT_EQ(run.lines, c.lines);
        // In rows with no lines the crlf column is only a filler, so it is not compared.
        EXPECT_TRUE(run.lines == 0 || run.crlf == c.crlf);
        // The reader started at 0, so its position equals the bytes of the run, line ends
        // included. It must stand at the first piece not taken, ready for read_piece.
        EXPECT_EQ(reader_tell(reader), static_cast<std::int64_t>(run.bytes.size()));
        EXPECT_EQ(run.bytes, std::string_view(c.input).substr(0, run.bytes.size()));
        PieceReader buffered;
        ASSERT_TRUE(open_reader(buffered, write_input(c.input), ReadMode::buffered));
        // A buffered reader gives no run even where the mapped one does, so code using runs must
        // be able to go on piece by piece.
        EXPECT_EQ(take_data_lines(buffered).lines, 0u);
    }
}

TEST_F(PiecesTest, DataLinesMatchModelEverywhere) {
    // Runs of data lines with either line end, broken by lines of other lengths, long
    // lines, lone CRs, characters outside the alphabet and closing lines.
    std::mt19937 rng(45);
    std::string raw;
    while (raw.size() < 200 * 1024) {
        // Half of the draws fall to the default, a full CR LF line, so that runs of several lines
        // form between the six kinds that break them.
        switch (rng() % 12) {
            case 0: raw += "M" + std::string(rng() % 300, 'L') + "\r\n"; break;
            case 1: raw += M60 + "\n"; break;
            // 1 + 20 + 1 + 39 makes 61 characters, the full length, so only the CR inside can end
            // the run here.
            case 2: raw += "M" + std::string(20, 'A') + "\r" + std::string(39, 'B') + "\r\n"; break;
            case 3: raw += "M" + std::string(59, 'S') + "s\r\n"; break;
            case 4: raw += "end\r\n"; break;
            case 5: raw += "M" + std::string(61, 'G') + "\r\n"; break;
            default: raw += M60 + "\r\n"; break;
        }
    }
    // Two readers on one file, because each side moves its own position while it takes a run.
    PieceReader reader, model;
    const std::string path = write_input(raw);
    ASSERT_TRUE(open_reader(reader, path));
    ASSERT_TRUE(open_reader(model, path));
    Piece piece;
    // Moves on by one piece and not by one run, so a run is also asked for from the middle of
    // longer runs, from the second part of long lines and, in the last round, at the end of the
    // input.
    do {
        std::int64_t at = reader_tell(model);
        ASSERT_TRUE(reader_seek(reader, at));
        LineRun got = take_data_lines(reader);
        LineRun want = model_run(model);
        ASSERT_EQ(got.lines, want.lines) << "at " << at;
        ASSERT_EQ(got.bytes, want.bytes) << "at " << at;
        ASSERT_TRUE(got.lines == 0 || got.crlf == want.crlf) << "at " << at;
        // model_run has moved past the run. Without this step back the loop would skip the pieces
        // inside it.
        ASSERT_TRUE(reader_seek(model, at));
    } while (read_piece(model, piece));
}

TEST_F(PiecesTest, LfRunGoesOutWithCrLf) {
    const std::string lf = M60 + "\n" + M60 + "\n", crlf = M60 + "\r\n" + M60 + "\r\n";
    PieceReader reader;
    ASSERT_TRUE(open_reader(reader, write_input(lf)));
    LineRun run = take_data_lines(reader);
    ASSERT_EQ(run.lines, 2u);
    std::string path = (dir_ / "out.uu").string();
    LineWriter writer;
    ASSERT_TRUE(open_writer(writer, path));
    write_line(writer, "begin 644 f", true);
    // The run is a view of the input, so the reader has to live until the writer is done. Its two
    // lines come in with 62 bytes each and go out with 63, between the lines written before and
    // after it.
    write_lf_run(writer, run);
    write_line(writer, "end", true);
    ASSERT_TRUE(close_writer(writer));
    EXPECT_EQ(read_file(path), "begin 644 f\r\n" + crlf + "end\r\n");
}

// Offsets of the pieces a search for text stops at, and the pieces in which the
// text stands, reading on to the end of the input.
struct SearchResult {
    // A stop is only a candidate: the search may halt at a piece that does not hold the text, so
    // found can be shorter than stops.
    std::vector<std::int64_t> stops;
    std::vector<std::string> found;
};

SearchResult search_all(const std::string& path, std::string_view text, ReadMode mode) {
    PieceReader reader;
    EXPECT_TRUE(open_reader(reader, path, mode));
    TextSearch search = make_text_search(text);
    SearchResult result;
    Piece piece;
    // The search leaves the reader at the start of a piece. read_piece then moves past it, which
    // is what lets the next search get further.
    while (skip_to_text(reader, search)) {
        std::int64_t at = reader_tell(reader);
        if (!read_piece(reader, piece)) {
            break;
        }
        result.stops.push_back(at);
        if (piece.text.find(text) != std::string_view::npos) {
            result.found.emplace_back(piece.text);
        }
    }
    return result;
}

TEST_F(PiecesTest, SearchFindsEveryPieceWithTheText) {
    // 250 and ten more x make 260, so the first piece takes 255 and the second is "xxxxxPart 7".
    // With only two more, "Par" fills up the first piece to 255 and "t 7" starts the next, so the
    // text stands whole in neither.
    const std::string x250(250, 'x');
    struct Case {
        const char* name;
        std::string input;
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"line start and middle", "Part 1\r\nMxx\r\nSubject: Part 2\r\n", "Part ",
         {"Part 1", "Subject: Part 2"}},
        {"two in one line", "a Part 1 Part 2\r\n", "Part ", {"a Part 1 Part 2"}},
        {"second piece of a long line", x250 + "xxxxxxxxxxPart 7\r\n", "Part ", {"xxxxxPart 7"}},
        {"across the end of a piece", x250 + "xxPart 7\r\n", "Part ", {}},
        {"text of data characters", "M[1\r\nM22\r\n[2\r\n", "[", {"M[1", "[2"}},
        {"across a line end", "Part\r\n Part\n", "Part ", {}},
        {"last line without line end", "x\r\nPart 9", "Part ", {"Part 9"}},
        {"empty text", "a\nb\n", "", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_input(c.input);
        SearchResult mapped = search_all(path, c.text, ReadMode::mapped);
        EXPECT_EQ(mapped.found, c.found);
        // Each stop is the start of a piece, as reading every piece shows.
        SearchResult every = search_all(path, c.text, ReadMode::buffered);
        EXPECT_EQ(every.found, c.found);
        for (std::int64_t stop : mapped.stops) {
            // The mapped search may pass over pieces the buffered one stops at, but may not stop
            // anywhere else, such as inside a piece.
            EXPECT_NE(std::find(every.stops.begin(), every.stops.end(), stop), every.stops.end())
                << stop;
        }
    }
}

TEST_F(PiecesTest, SearchThroughLargeInput) {
    // Far apart occurrences, one of them on the border of the blocks searched, and
    // data lines between them that hold the text's first character but not its anchor.
    std::string raw;
    const std::string line = "MPP" + std::string(58, 'P') + "\r\n";
    while (raw.size() < 8 * 1024 * 1024 - 2) {
        raw += line;
    }
    // Cut to 4 bytes short of 8 MB. The CR LF brings that to 2 short, so "Pa" stands before the
    // border and "rt 1" after it.
    raw.resize(8 * 1024 * 1024 - 2 - 2);
    raw += "\r\n";
    raw += "Part 1\r\n";
    while (raw.size() < 17 * 1024 * 1024) {
        raw += line;
    }
    raw += "x Part 2\r\n" + line;
    SearchResult result = search_all(write_input(raw), "Part ", ReadMode::mapped);
    EXPECT_EQ(result.found, (std::vector<std::string>{"Part 1", "x Part 2"}));
    // Leaves room for two false stops beside the two true ones. A search that halted at each line
    // with a P would stop more than a quarter of a million times.
    EXPECT_LE(result.stops.size(), 4u);
}

TEST_F(PiecesTest, SpansAndLinesGoOutInOrder) {
    // Spans from a source block, joined where they follow each other, short and
    // long, between lines.
    std::string source;
    for (int i = 0; source.size() < 3 * 1024 * 1024; ++i) {
        source += "M" + std::to_string(i) + "\r\n";
    }
    const std::string_view s = source;
    std::string path = (dir_ / "out.uu").string();
    LineWriter writer;
    ASSERT_TRUE(open_writer(writer, path));
    std::string want;
    // Writes a span and adds the same bytes to want, so the expected file grows in step with the
    // calls.
    auto span = [&](std::size_t from, std::size_t size) {
        write_span(writer, s.substr(from, size));
        want += s.substr(from, size);
    };
    auto line = [&](std::string_view text) {
        write_line(writer, text, true);
        want += std::string(text) + "\r\n";
    };
    span(0, 10);
    span(10, 20);
    line("between");
    // This span and the next two follow each other without a gap, 100 to 5100 and on to 2402252,
    // within the 3 MB of the source.
    span(100, 5000);
    span(5100, 2 * 1024 * 1024);
    span(5100 + 2 * 1024 * 1024, 300000);
    // Goes back in the source, so it must not be taken as a continuation of the span before it.
    span(7, 3);
    line("after");
    // An empty span adds nothing, and the one after it must still start at its own offset, 40.
    span(0, 0);
    span(40, 1);
    ASSERT_TRUE(close_writer(writer));
    EXPECT_EQ(read_file(path), want);
}

}  // namespace
}  // namespace korvane
