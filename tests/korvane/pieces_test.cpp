// Tests of korvane's line input in pieces (fgets-style, either line end, raw
// positions) and of its CR LF line output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/pieces.h"

namespace korvane {
namespace {

struct Expected {
    std::string text;
    bool line_end;
    std::int64_t after;  // position after the piece
};

class PiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "korvane-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write_file(const std::string& bytes) {
        std::string path = (dir_ / "in.txt").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::vector<Expected> read_all(const std::string& bytes) {
        PieceReader reader;
        EXPECT_TRUE(open_reader(reader, write_file(bytes)));
        std::vector<Expected> got;
        Piece piece;
        while (read_piece(reader, piece)) {
            got.push_back({std::string(piece.text), piece.line_end, reader_tell(reader)});
        }
        return got;
    }

    std::filesystem::path dir_;
};

void expect_pieces(const std::vector<Expected>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].line_end, want[i].line_end);
        EXPECT_EQ(got[i].after, want[i].after);
    }
}

TEST_F(PiecesTest, LineEndsAndPieceLimit) {
    const std::string x253(253, 'x'), x254(254, 'x'), x255(255, 'x');
    struct Case {
        const char* name;
        std::string input;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_pieces(read_all(c.input), c.want);
    }
}

// A character-by-character model of reading in pieces: CR LF is one line end, a
// piece ends after its line end or at 255 characters.
std::vector<Expected> model_pieces(const std::string& raw) {
    std::vector<Expected> out;
    Expected cur{"", false, 0};
    std::size_t count = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
        if (crlf || raw[i] == '\n') {
            i += crlf ? 1 : 0;
            out.push_back({cur.text, true, static_cast<std::int64_t>(i + 1)});
            cur.text.clear();
            count = 0;
            continue;
        }
        cur.text += raw[i];
        if (++count == 255) {
            out.push_back({cur.text, false, static_cast<std::int64_t>(i + 1)});
            cur.text.clear();
            count = 0;
        }
    }
    if (!cur.text.empty()) {
        out.push_back({cur.text, false, static_cast<std::int64_t>(raw.size())});
    }
    return out;
}

TEST_F(PiecesTest, MatchesModelAcrossBufferRefills) {
    std::mt19937 rng(1993);
    std::string raw;
    while (raw.size() < 700 * 1024) {
        std::size_t len = rng() % 300;
        for (std::size_t i = 0; i < len; ++i) {
            unsigned r = rng() % 40;
            raw += r == 0 ? '\r' : static_cast<char>('a' + r % 26);
        }
        raw += (rng() % 2) ? "\r\n" : "\n";
    }
    expect_pieces(read_all(raw), model_pieces(raw));
}

TEST_F(PiecesTest, SeekBackToRecordedPositions) {
    std::string raw;
    for (int i = 0; i < 20000; ++i) {
        raw += "line " + std::to_string(i) + "\r\n";
    }
    PieceReader reader;
    ASSERT_TRUE(open_reader(reader, write_file(raw)));
    std::vector<std::int64_t> after;
    Piece piece;
    while (read_piece(reader, piece)) {
        after.push_back(reader_tell(reader));
    }
    // Far back (outside the buffer), near, and at the end.
    for (int i : {10, 19990, 5000, 5001, 19999}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reader_seek(reader, after[i]));
        if (i + 1 < 20000) {
            ASSERT_TRUE(read_piece(reader, piece));
            EXPECT_EQ(piece.text, "line " + std::to_string(i + 1));
        } else {
            EXPECT_FALSE(read_piece(reader, piece));
        }
    }
}

TEST_F(PiecesTest, WriterPutsCrLf) {
    std::string path = (dir_ / "out.uu").string();
    LineWriter writer;
    ASSERT_TRUE(open_writer(writer, path));
    write_line(writer, "begin 644 x", true);
    write_line(writer, "", true);
    write_line(writer, "cut", false);
    ASSERT_TRUE(close_writer(writer));
    EXPECT_EQ(slurp(path), "begin 644 x\r\n\r\ncut");
}

TEST_F(PiecesTest, WriterReportsLostOutput) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    LineWriter writer;
    ASSERT_TRUE(open_writer(writer, "/dev/full"));
    write_line(writer, "M" + std::string(60, 'x'), true);
    EXPECT_FALSE(close_writer(writer));
}

}  // namespace
}  // namespace korvane
