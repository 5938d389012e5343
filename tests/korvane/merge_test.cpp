// Tests of korvane's merger: output names, arguments, marker lines, the write-out of
// parts in part order, the messages and exit statuses of whole runs, and the same
// bytes from the fast ways of a mapped input as from reading every piece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/file_size_limit.h"
#include "korvane/merge.h"
#include "support/files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string join(const std::vector<std::string>& lines, const char* eol = "\r\n") {
    std::string out;
    for (const std::string& line : lines) {
        out += line + eol;
    }
    return out;
}

// A full-length data line of a part, recognisable by its tag.
std::string data(char tag) { return "M" + std::string(60, tag); }

// One part as a mail message: header with the marker, the lines, a signature.
std::vector<std::string> mail_part(int n, int m, const std::vector<std::string>& lines) {
    std::vector<std::string> out = {"From: poster@example.org",
                                    "Subject: f.bin Part " + std::to_string(n) + "/" +
                                        std::to_string(m),
                                    "Date: Mon, 13 Dec 1993 10:00:00 +0100", ""};
    out.insert(out.end(), lines.begin(), lines.end());
    out.insert(out.end(), {"", "-- ", "poster"});
    return out;
}

const std::vector<std::string> PART1 = {"begin 644 f.bin", data('1'), data('1')};
const std::vector<std::string> PART2 = {data('2'), data('2')};
const std::vector<std::string> PART3 = {data('3'), "&333333333", "`", "end"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir("korvane-");
        ASSERT_FALSE(dir_.empty());
        input_ = (dir_ / "post.txt").string();
        output_ = (dir_ / "post.uu").string();
    }
    void TearDown() override { remove_tree(dir_); }

    void write_input(const std::string& bytes) { write_file(input_, bytes); }
    // Runs korvane on the input with the given extra arguments.
    int run_on(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), input_);
        messages_.str("");
        return run(extra, messages_);
    }
    std::string messages() const { return messages_.str(); }

    fs::path dir_;
    std::string input_, output_;
    std::ostringstream messages_;
};

TEST(OutputName, DerivedFromInput) {
    struct {
        const char* input;
        const char* want;
    } cases[] = {
        {"x.txt", "x.uu"},
        {"x", "x.uu"},
        {"dir.d\\x", "dir.d\\x.uu"},
        {"dir.d/x", "dir.d/x.uu"},
        {"a\\b.c/d", "a\\b.c/d.uu"},  // the last "/" starts the base name
        {"x.tar.gz", "x.tar.uu"},
        {"x.uu", "x.uuu"},
        {"X.UU", "X.uu"},  // another name where names keep their letter case
        {".profile", ".uu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_name_for(c.input), c.want) << c.input;
    }
}

TEST_F(MergeTest, OutputNameNeverNamesTheInputFile) {
    // Where the file system takes X.uu for X.UU (here: a link), the output gets
    // another name, so creating it cannot empty the input.
    std::string upper = (dir_ / "X.UU").string();
    write_file(upper, "text");
    fs::create_symlink(upper, dir_ / "X.uu");
    EXPECT_EQ(output_name_for(upper), (dir_ / "X.uuu").string());
}

TEST(Arguments, TrimLeftIsSignedDecimal) {
    struct {
        const char* text;
        int want;
    } cases[] = {{"2", 2}, {"-3", -3}, {"+4", 4}, {" 5", 5}, {"12abc", 12},
                 {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse_trim_left(c.text), c.want) << c.text;
    }
}

TEST(Arguments, UsageAndDefaults) {
    Arguments a;
    EXPECT_FALSE(parse_arguments({}, a));
    EXPECT_FALSE(parse_arguments({"?abc"}, a));
    ASSERT_TRUE(parse_arguments({"/?"}, a));
    EXPECT_EQ(a.inputfile, "/?");
    EXPECT_EQ(a.part_number_prefix, "Part ");
    EXPECT_EQ(a.trim_left, 0);
    ASSERT_TRUE(parse_arguments({"in", "Teil ", "2", "ignored"}, a));
    EXPECT_EQ(a.part_number_prefix, "Teil ");
    EXPECT_EQ(a.trim_left, 2);
}

TEST(Markers, NumberAfterPrefix) {
    struct {
        const char* line;
        bool marker;
        unsigned number;
    } cases[] = {
        {"Subject: pic.gif Part 12/15", true, 12},
        {"Part of the story", true, 0},
        {"Part 1001", true, 1001},
        {"part 3", false, 0},
        {"Part    7 of 9", true, 7},
        {"Part\t8", false, 0},  // the prefix holds a blank, a tab is not one
        {"Re: Part 5 Part 6", true, 5},
        {"Part 99999999999", true, 4294967295u},
    };
    for (const auto& c : cases) {
        unsigned n = 0;
        EXPECT_EQ(marker_number(c.line, "Part ", n), c.marker) << c.line;
        if (c.marker) {
            EXPECT_EQ(n, c.number) << c.line;
        }
    }
}

TEST_F(MergeTest, PartsInAnyOrderComeOutInPartOrder) {
    write_input(join(concat({mail_part(3, 3, PART3), mail_part(1, 3, PART1), mail_part(2, 3, PART2)})));
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(messages(),
              "Searching for parts...\n  found part 3\n  found part 1\n  found part 2\n"
              "Writing parts...\n  wrote 3 lines for part 1\n  wrote 2 lines for part 2\n"
              "  wrote 4 lines for part 3\ndone.");
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART2, PART3})));
}

TEST_F(MergeTest, LfInputGivesCrLfOutput) {
    write_input(join(concat({mail_part(2, 2, PART3), mail_part(1, 2, PART1)}), "\n"));
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART3})));
}

TEST_F(MergeTest, LastMarkerOfANumberCounts) {
    write_input(join(concat({mail_part(1, 3, PART1), mail_part(2, 3, {data('X')}),
                             mail_part(3, 3, PART3), mail_part(2, 3, PART2)})));
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART2, PART3})));
}

TEST_F(MergeTest, MissingPartIsReportedAndHighestRunsToItsEnd) {
    // Pieces one, two and four of the posting: the rest is written, the fourth up to
    // its closing line and nothing after it, and the run says the output lacks part 3.
    write_input(join(concat({mail_part(4, 4, PART3), mail_part(2, 4, PART2),
                             mail_part(1, 4, PART1)})));
    EXPECT_EQ(run_on(), EXIT_INCOMPLETE);
    EXPECT_EQ(messages(),
              "Searching for parts...\n  found part 4\n  found part 2\n  found part 1\n"
              "Writing parts...\n  wrote 3 lines for part 1\n  wrote 2 lines for part 2\n"
              "  part 3 not found\n  wrote 4 lines for part 4\ndone.");
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART2, PART3})));
}

TEST_F(MergeTest, PartThousandIsAPartLikeAnyOther) {
    write_input(join(concat({mail_part(1000, 1000, PART3), mail_part(1, 1000, PART1),
                             {"Part 1001", "Part of the story"}})));
    EXPECT_EQ(run_on(), EXIT_INCOMPLETE);
    EXPECT_EQ(messages(),
              "Searching for parts...\n  found part 1000\n  found part 1\n"
              "  part number 1001 ignored\n  part number 0 ignored\n"
              "Writing parts...\n  wrote 3 lines for part 1\n  parts 2 to 999 not found\n"
              "  wrote 4 lines for part 1000\ndone.");
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART3})));
}

TEST_F(MergeTest, PrefixOfDataCharacters) {
    // A prefix made only of characters that data lines hold too is looked for in
    // every line.
    write_input(join(concat({{"[2/2]"}, PART3, {"[1/2]"}, PART1})));
    EXPECT_EQ(run_on({"["}), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART3})));
}

TEST_F(MergeTest, QuotedLinesAreTrimmed) {
    std::vector<std::string> lines = concat({mail_part(2, 2, PART3), mail_part(1, 2, PART1)});
    for (std::string& line : lines) {
        line = ">" + line;
    }
    write_input(join(lines));
    EXPECT_EQ(run_on({"Part ", "1"}), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART3})));
}

// "abc" uuencoded: a line of three bytes, the whole last part of a small posting.
const std::vector<std::string> SMALL_PART = {"#86)C", "`", "end"};

TEST_F(MergeTest, OnlyRealUuencodedLinesAreData) {
    // Header lines that begin with "M" after the marker line, lines of the wrong length
    // and lines with characters outside the alphabet are passed over; the part starts
    // at its first real data line and the highest runs to "end".
    const std::vector<std::string> not_data = {
        "Message-ID: <2@example.org>", "MIME-Version: 1.0", "M" + std::string(59, '2'),
        "M" + std::string(62, '2'), "M" + std::string(59, '2') + "a", ""};
    write_input(join(concat({mail_part(1, 2, PART1), {"Subject: Part 2/2"}, not_data, PART2,
                             {"M" + std::string(61, '2'), "end"}})));
    EXPECT_EQ(run_on(), EXIT_DONE);
    // A check character after the 60 is allowed; the line after it ends the part.
    EXPECT_EQ(read_file(output_), join(concat({PART1, PART2, {"M" + std::string(61, '2'), "end"}})));
    EXPECT_EQ(uuencoded_bytes("M" + std::string(60, '`')), 45);
    EXPECT_EQ(uuencoded_bytes("#86)C"), 3);
    EXPECT_EQ(uuencoded_bytes("#86)"), -1);
    EXPECT_EQ(uuencoded_bytes("\"86)C"), 2);
    EXPECT_EQ(uuencoded_bytes("\"86)"), 2);    // two bytes: the padding character may be missing
    EXPECT_EQ(uuencoded_bytes("\"86"), -1);
    EXPECT_EQ(uuencoded_bytes("`"), 0);
    EXPECT_EQ(uuencoded_bytes(" "), 0);
    EXPECT_EQ(uuencoded_bytes(""), -1);
    EXPECT_EQ(uuencoded_bytes("end"), -1);
}

TEST_F(MergeTest, SmallLastPartIsWritten) {
    write_input(join(concat({mail_part(2, 2, SMALL_PART), mail_part(1, 2, PART1)})));
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(messages(),
              "Searching for parts...\n  found part 2\n  found part 1\nWriting parts...\n"
              "  wrote 3 lines for part 1\n  wrote 3 lines for part 2\ndone.");
    EXPECT_EQ(read_file(output_), join(concat({PART1, SMALL_PART})));
}

TEST_F(MergeTest, PartWithoutDataNeverTakesTheNextPartsData) {
    // Part 2 holds no data line before the next marker line (that of part 1): it is
    // reported, and part 1's data lines are not taken for it.
    write_input(join(concat({mail_part(2, 2, {"(the data was lost)", "end"}), mail_part(1, 2, PART1)})));
    EXPECT_EQ(run_on(), EXIT_INCOMPLETE);
    EXPECT_TRUE(messages().ends_with("  wrote 3 lines for part 1\n  no data found for part 2\ndone."))
        << messages();
    EXPECT_EQ(read_file(output_), join(PART1));
    // Without a marker line after it, the same.
    write_input(join(concat({mail_part(1, 2, PART1), mail_part(2, 2, {"(the data was lost)"})})));
    EXPECT_EQ(run_on(), EXIT_INCOMPLETE);
    EXPECT_EQ(read_file(output_), join(PART1));
}

TEST_F(MergeTest, LinesShorterThanTrimLeftEndThePart) {
    write_input(join({"Part 1", "> begin 644 f", "> " + data('1'), ">", "", "> end"}));
    EXPECT_EQ(run_on({"Part ", "2"}), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join({"begin 644 f", data('1')}));
}

TEST_F(MergeTest, NegativeTrimLeftReadsFromLineStart) {
    write_input(join({"Part 1", "begin 644 f", data('1'), "end"}));
    EXPECT_EQ(run_on({"Part ", "-4"}), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join({"begin 644 f", data('1'), "end"}));
}

TEST_F(MergeTest, LastLineWithoutLineEndIsEnded) {
    write_input("Part 1\r\nbegin 644 f\r\n" + data('1') + "\r\nend");
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join({"begin 644 f", data('1'), "end"}));
}

TEST_F(MergeTest, LongLineCutInsidePartIsEndedBeforeNextPart) {
    // A begin line of 300 characters comes as two pieces; the second is no data line,
    // so part 1 stops there, and its cut line still ends before part 2.
    std::string long_line = "begin 644 " + std::string(290, 'f');
    write_input(join(concat({{"Part 1", long_line}, {"Part 2"}, PART3})));
    EXPECT_EQ(run_on(), EXIT_DONE);
    EXPECT_EQ(read_file(output_), join(concat({{long_line.substr(0, 255)}, PART3})));
}

TEST_F(MergeTest, UsageText) {
    std::ostringstream out;
    EXPECT_EQ(run({"?abc"}, out), EXIT_DONE);
    const std::string usage = out.str();
    // The first line names the program and its version; the rest stands as it is.
    const std::string first = usage.substr(0, usage.find('\n') + 1);
    EXPECT_TRUE(first.starts_with("korvane")) << first;
    EXPECT_TRUE(first.ends_with("Version Dec 13 1993\n")) << first;
    EXPECT_EQ(usage.substr(first.size()),
              "\n"
              "This takes an inputfile containing uuencoded fragments and writes them\n"
              "to an outputfile in sorted order.  The email header information is also\n"
              "removed.  Maximum 1000 parts.\n"
              "\n"
              "Usage:  inputfile part_number_prefix trim_left\n"
              "\n"
              "The outputfile name is the same as inputfile with extension .uu.\n"
              "Part number prefix is the character string preceding the part number\n"
              "in the file.  The default is \"Part \".  This is case sensitive.\n"
              "Trim left is the number of characters to ignore at the beginning of\n"
              "each line.  Default 0.\n");
    std::ostringstream none;
    EXPECT_EQ(run({}, none), EXIT_DONE);
    EXPECT_EQ(none.str(), usage);
    // "/?" does not begin with "?": it is a file name.
    std::ostringstream slash;
    EXPECT_EQ(run({"/?"}, slash), EXIT_UNREADABLE);
    EXPECT_EQ(slash.str(), "unable to read '/?'");
}

TEST_F(MergeTest, Failures) {
    EXPECT_EQ(run_on(), EXIT_UNREADABLE);
    EXPECT_EQ(messages(), "unable to read '" + input_ + "'");
    EXPECT_FALSE(fs::exists(output_));

    write_input(join({"part 3", "begin 644 f", "end"}));
    EXPECT_EQ(run_on(), EXIT_NO_PARTS);
    EXPECT_EQ(messages(), "Searching for parts...\nNo parts found.  Check the part_name_prefix.\n");
    EXPECT_FALSE(fs::exists(output_));

    write_input(join(concat({mail_part(1, 1, PART1), {"end"}})));
    fs::create_directory(output_);
    EXPECT_EQ(run_on(), EXIT_UNWRITABLE);
    EXPECT_EQ(messages(), "Searching for parts...\n  found part 1\nunable to write '" + output_ + "'");
}

TEST_F(MergeTest, DirectoryIsNotReadable) {
    std::ostringstream out;
    EXPECT_EQ(run({dir_.string()}, out), EXIT_UNREADABLE);
    EXPECT_EQ(out.str(), "unable to read '" + dir_.string() + "'");
}

// Output that cannot reach the disk (here past the file-size limit) fails the run; the
// output of an earlier run stays as it was, and no half-written file is left beside it.
TEST_F(MergeTest, LostOutputIsAFailure) {
    write_input(join(concat({mail_part(1, 1, PART1), {"end"}})));
    write_file(output_, "earlier output");
    int status = 0;
    {
        FileSizeLimit limit(100);   // less than the output
        status = run_on();
    }
    EXPECT_EQ(status, EXIT_UNWRITABLE);
    EXPECT_TRUE(messages().ends_with("for part 1\nunable to write '" + output_ + "'"))
        << messages();
    EXPECT_EQ(read_file(output_), "earlier output");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A link planted where the output goes is never written through: the output is a new
// file in its place and what the link pointed at stays as it was (or is not made).
TEST_F(MergeTest, PlantedLinkIsNeverWrittenThrough) {
    write_input(join(concat({mail_part(1, 1, PART1), {"end"}})));
    ASSERT_EQ(run_on(), EXIT_DONE);
    const std::string expected = read_file(output_);
    const std::string victim = (dir_ / "victim").string();
    struct Case {
        const char* name;
        bool victim_exists;
    };
    for (const Case& c : {Case{"to a file", true}, Case{"to no file", false}}) {
        fs::remove(output_);
        fs::remove(victim);
        if (c.victim_exists) {
            write_file(victim, "the victim's text");
        }
        fs::create_symlink(victim, output_);
        EXPECT_EQ(run_on(), EXIT_DONE) << c.name << messages();
        EXPECT_FALSE(fs::is_symlink(output_)) << c.name;
        EXPECT_EQ(read_file(output_), expected) << c.name;
        EXPECT_EQ(fs::exists(victim), c.victim_exists) << c.name;
        if (c.victim_exists) {
            EXPECT_EQ(read_file(victim), "the victim's text") << c.name;
        }
    }
}

// The search and the write-out over a reader in the given mode: the messages and the
// output. A mapped reader takes the fast ways (the search over the whole input, runs
// of lines written as they stand); a buffered one looks at and writes every piece.
struct Merged {
    std::string messages;
    std::string output;
};

Merged merge_with(const std::string& input, const std::string& output,
                  const std::string& prefix, int trim_left, ReadMode mode) {
    PieceReader in;
    EXPECT_TRUE(open_reader(in, input, mode));
    EXPECT_EQ(pieces_stay_valid(in), mode == ReadMode::mapped);
    PartTable table;
    std::ostringstream msg;
    Merged merged;
    if (find_parts(in, prefix, table, msg) > 0) {
        LineWriter out;
        EXPECT_TRUE(open_writer(out, output));
        write_parts(in, table, prefix, trim_left, out, msg);
        EXPECT_TRUE(close_writer(out));
        merged.output = read_file(output);
    }
    merged.messages = msg.str();
    return merged;
}

TEST_F(MergeTest, FastAndPlainPathsGiveTheSameBytes) {
    const std::vector<std::string> posting =
        concat({mail_part(3, 3, PART3), mail_part(1, 3, PART1), mail_part(2, 3, PART2)});
    std::vector<std::string> quoted = posting;
    for (std::string& line : quoted) {
        line = "> " + line;
    }
    const std::string long_m = "M" + std::string(299, 'z'), m254 = "M" + std::string(253, 'y');
    struct Case {
        const char* name;
        std::string input;
        int trim_left;
    } cases[] = {
        {"crlf", join(posting), 0},
        {"lf", join(posting, "\n"), 0},
        {"quoted, trim 2", join(quoted), 2},
        {"quoted lf, trim 2", join(quoted, "\n"), 2},
        {"negative trim", join(posting), -3},
        {"lines shorter than trim", join({"Part 1", "> begin 644 f", "> " + data('1'), ">", "",
                                          "> end"}), 2},
        {"long lines", join({"Part 1", "begin 644 f", data('1'), long_m, data('1'), "Part 2", long_m,
                             m254, m254, long_m + long_m, "`", "end"}), 0},
        {"lone cr", join({"Part 2", data('2'), "M\r" + std::string(59, 'c'), data('2'), "Part 1",
                          "begin 644 f", "M" + std::string(60, '\r'), "\r", "end"}), 0},
        {"mixed line ends", join({"Part 1", "begin 644 f", data('1')}) + data('1') + "\n" +
                                join({data('1'), "Part 2", data('2'), "end"}, "\n"), 0},
        {"short lines as long as one", join({"Part 1", "begin 644 f", data('1'),
                                             "M" + std::string(27, 's'), "M" + std::string(30, 's'),
                                             data('1'), "Part 2", data('2'), "end"}), 0},
        {"data line after a cut piece", join({"Part 1", "begin 644 f", "M" + std::string(254, 'w') +
                                              data('C'), "text", "Part 3", data('3'), "end"}), 0},
        {"trim 1 on data of M", join({"Part 2", "x" + data('M'), data('M'), data('M'), "Part 1",
                                      " begin 644 f", "x" + data('M'), "xend"}), 1},
        {"no final line end", join({"Part 1", "begin 644 f", data('1'), "Part 2", data('2')}) +
                                  data('2'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_input(c.input);
        Merged fast = merge_with(input_, output_, "Part ", c.trim_left, ReadMode::mapped);
        Merged plain = merge_with(input_, output_, "Part ", c.trim_left, ReadMode::buffered);
        EXPECT_NE(plain.output, "");
        EXPECT_EQ(fast.messages, plain.messages);
        EXPECT_EQ(fast.output, plain.output);
    }
}

TEST_F(MergeTest, FastAndPlainPathsAgreeOnRandomPostings) {
    // Postings of many parts with random line kinds around and inside them.
    std::mt19937 rng(1213);
    const std::vector<std::string> kinds = {
        data('D'), data('D'), data('D'), "M" + std::string(40, 'H'), "M" + std::string(300, 'L'),
        "end", "", "Subject: Part ", "MIME-Version: 1.0", "M\r" + std::string(59, 'R'), "`",
        "begin 644 f", "x Part 1001", "#86)C", "M" + std::string(61, 'C')};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string raw;
        for (int line = 0; line < 400; ++line) {
            std::string text = kinds[rng() % kinds.size()];
            if (text.ends_with("Part ")) {
                text += std::to_string(rng() % 12);
            }
            raw += text + ((rng() % 8) == 0 ? "\n" : "\r\n");
        }
        write_input(raw);
        const int trim_left = static_cast<int>(rng() % 3) - 1;
        Merged fast = merge_with(input_, output_, "Part ", trim_left, ReadMode::mapped);
        Merged plain = merge_with(input_, output_, "Part ", trim_left, ReadMode::buffered);
        EXPECT_EQ(fast.messages, plain.messages);
        EXPECT_EQ(fast.output, plain.output);
    }
}

}  // namespace
}  // namespace korvane
