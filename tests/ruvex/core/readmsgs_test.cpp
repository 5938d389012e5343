// Tests of the message catalogue: value decoding, the line-end cutter, loading
// catalogue files of every shape, lookups with fallback, and format filling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "ruvex/core/readmsgs.h"
#include "support/files.h"

namespace {

using namespace std::string_literals;

// Checks catalogue decoding from the bottom up: first the text helpers on tables of inputs, then
// whole files. The CatalogueFile fixture writes bytes to a temporary file, loads them into its
// texts member and reads the result back through msg_text or msg_format. This helper builds the
// text expected for a number without a stored text, which keeps a missing entry distinct from one
// that is stored but empty. Each test has its own catalogue, and several loads within a test act
// on that same one.
std::string fallback(int n) { return "\nMSG # " + std::to_string(n) + "\n"; }

// An expected empty string means accepted with no text, which is a different result from
// rejection.
struct UnescapeCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected;   // nothing: rejected
};

// An escape takes up to three decimal digits and keeps the value modulo 256: 651 - 512 = 139 =
// 0x8b, and 999 - 768 = 231 = 0xe7. In \1001 the value 100 gives 'd' and the last 1 is plain text,
// while \0651 is rejected because 065 is below 100 and a digit follows. The limit of 256 counts
// decoded characters: 255 letters and \065 fill it, and the zz after them is dropped. Decoding
// stops there, so a bad escape further on no longer rejects the text.
const UnescapeCase UNESCAPE_CASES[] = {
    {"unquoted stops at blank", "Hello world", "Hello"},
    {"quoted keeps blanks", "\"Hello world\"", "Hello world"},
    {"escaped blank", "Hello\\sworld", "Hello world"},
    {"backslash blank keeps unquoted going", "Hello\\ world", "Hello world"},
    {"one leading blank dropped", " Hello", "Hello"},
    {"two leading blanks give empty", "  Hello", ""},
    {"quoted escaped quotes, rest ignored", "\"say \\\"hi\\\" now\" ignored \"x\"", "say \"hi\" now"},
    {"decimal escape of three digits", "A\\065B", "AAB"},
    {"three digits at 100 or more then digit", "\\1001", "d1"},
    {"three digits below 100 then digit rejected", "\\0651", std::nullopt},
    {"rejection anywhere in the text", "abc\\0019def", std::nullopt},
    {"toggle byte before a digit rejected", "\\0021", std::nullopt},
    {"one digit", "\\7x", "\x07x"},
    {"two digits", "\\65x", "Ax"},
    {"three digits at or above 100 wrap", "\\651", "\x8b"},
    {"value modulo 256", "\\999", "\xe7"},
    {"named escapes", "\\n\\r\\t\\s.", "\n\r\t ."},
    {"double backslash", "a\\\\b", "a\\b"},
    {"other escaped character", "\\x\\y", "xy"},
    {"backslash at end of unquoted", "abc\\", "abc"},
    {"backslash at end of quoted", "\"abc\\", "abc"},
    {"unterminated quote", "\"open text", "open text"},
    {"empty", "", ""},
    {"empty quotes", "\"\"", ""},
    {"lone quote", "\"", ""},
    {"code zero ends the text", "ab\\000cd", "ab"},
    {"NUL byte ends the input", "ab\0cd"s, "ab"},
    {"cut at 256", std::string(300, 'a'), std::string(256, 'a')},
    {"quoted cut at 256", "\"" + std::string(300, 'b') + "\"", std::string(256, 'b')},
    {"decoding stops at 256 before a rejecting escape", std::string(256, 'a') + "\\0651",
     std::string(256, 'a')},
    {"escape counts once toward 256", std::string(255, 'a') + "\\065zz", std::string(255, 'a') + "A"},
};

TEST(UnescapeText, TableOfCases) {
    for (const UnescapeCase& c : UNESCAPE_CASES) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> got = unescape_text(c.input);
        // This must be an ASSERT: the values are dereferenced below, which is valid only when both
        // are present.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// Whichever line end comes first decides the result. For "a\nb\rc" the cut at the carriage return
// leaves "a\nb", and the cut at the line feed then leaves "a".
TEST(StripNewline, CutsAtFirstCarriageReturnThenLineFeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc\r\n", "abc"}, {"abc\n", "abc"}, {"abc", "abc"},       {"a\rb\nc", "a"},
        {"a\nb\rc", "a"},   {"\n", ""},       {"x\ry", "x"},         {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string line = in;
        strip_newline(line);
        EXPECT_EQ(line, out) << "input " << testing::PrintToString(in);
    }
}

// Flags, widths and precisions are dropped, but length modifiers stay because they change the
// argument type: %3ld becomes %ld. A star gets an entry of its own, since it takes an int
// argument, and %% takes none and leaves no entry.
TEST(ConversionList, FlagsWidthsAndPercent) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", ""},
        {"100%% sure", ""},
        {"%s %d %s", "%s %d %s"},
        {"%-8.8s|%3ld|%%|%c", "%s %ld %c"},
        {"%*d", "* %d"},
        {"%.*s", "* %s"},
        {"ends in %", "%"},
        {"%lld %hhx %5.2f", "%lld %hhx %f"},
        {"%n", "%n"},
    };
    for (const auto& [fmt, list] : cases) EXPECT_EQ(conversion_list(fmt), list) << fmt;
}

// A fresh directory per test for catalogue files, and a catalogue of its own to load
// them into.
class CatalogueFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir("readmsgs-");
        // Without this stop an empty dir_ would make write() aim at /ruvex.msg in the root
        // directory.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { remove_tree(dir_); }
    std::string write(const std::string& bytes) {
        std::string path = dir_ + "/ruvex.msg";
        write_file(path, bytes);
        return path;
    }
    // Returns the status alone; the loaded entries are left in texts for the lookups that follow.
    CatalogueStatus load(const std::string& bytes) { return load_catalogue(texts, write(bytes)).status; }

    Catalogue texts;
    std::string dir_;
};

TEST_F(CatalogueFile, MissingFileGivesMinusOne) {
    EXPECT_EQ(load_catalogue(texts, dir_ + "/none.msg").status, CatalogueStatus::not_opened);
    EXPECT_EQ(msg_text(texts, 1), fallback(1));
    EXPECT_EQ(load_catalogue(texts, dir_).status,
              CatalogueStatus::not_opened);   // a directory of that name cannot be read
}

// Entries 5 and 9 are stored as empty texts, while the rejected entry 8 has none and gives the
// fallback. In entry 5 the first blank is dropped and the second ends the unquoted text before
// Hello.
TEST_F(CatalogueFile, DecodesTheLineForms) {
    ASSERT_EQ(load("1:Hello world\n"
                   "2:\"Hello world\"\n"
                   "3:Hello\\sworld\n"
                   "4: Hello\n"
                   "5:  Hello\n"
                   "6:A\\065B\n"
                   "7:\\1001\n"
                   "8:\\0651\n"
                   "9:\n"
                   "10:a:b\n"),
              CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 1), "Hello");
    EXPECT_EQ(msg_text(texts, 2), "Hello world");
    EXPECT_EQ(msg_text(texts, 3), "Hello world");
    EXPECT_EQ(msg_text(texts, 4), "Hello");
    EXPECT_EQ(msg_text(texts, 5), "");
    EXPECT_EQ(msg_text(texts, 6), "AAB");
    EXPECT_EQ(msg_text(texts, 7), "d1");
    EXPECT_EQ(msg_text(texts, 8), fallback(8));   // rejected
    EXPECT_EQ(msg_text(texts, 9), "");            // empty text, not the fallback
    EXPECT_EQ(msg_text(texts, 10), "a:b");        // the text starts after the first colon
}

// A rejected line is not simply ignored: it clears what an earlier line stored, as for 8. The slot
// can still be filled afterwards, as for 9.
TEST_F(CatalogueFile, LaterLineWinsAndLaterRejectedLineEmptiesTheSlot) {
    ASSERT_EQ(load("7:first\n7:second\n8:kept\n8:\\0651\n9:\\0651\n9:back\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 7), "second");
    EXPECT_EQ(msg_text(texts, 8), fallback(8));
    EXPECT_EQ(msg_text(texts, 9), "back");
}

// The number may have leading blanks and a plus sign, and characters between its digits and the
// colon are ignored. A line starting with # is skipped even though it contains a colon.
TEST_F(CatalogueFile, SkipsCommentsEmptyLinesAndBadNumbers) {
    ASSERT_EQ(load("# comment 3:not a text\n"
                   "\n"
                   "0:zero\n"
                   "-4:negative\n"
                   "no number here\n"
                   ":no number\n"
                   "12 no colon\n"
                   "  +5:signed\n"
                   "6x:junk after digits\n"
                   "7 :blank before colon\n"),
              CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 0), fallback(0));
    EXPECT_EQ(msg_text(texts, -4), fallback(-4));
    EXPECT_EQ(msg_text(texts, 3), fallback(3));
    EXPECT_EQ(msg_text(texts, 12), fallback(12));   // H is 12, the line has no colon
    EXPECT_EQ(msg_text(texts, 5), "signed");
    EXPECT_EQ(msg_text(texts, 6), "junk");
    EXPECT_EQ(msg_text(texts, 7), "blank");
}

TEST_F(CatalogueFile, OnlyCommentsOrNegativesGiveNoTexts) {
    ASSERT_EQ(load("# one\n# two\n"), CatalogueStatus::loaded);
    for (int n : {-1, 0, 1, 2, 244}) EXPECT_EQ(msg_text(texts, n), fallback(n));

    // Negative numbers never raise H and never address the table.
    ASSERT_EQ(load("-3:x\n-2147483648:y\n-99999999999999999999:z\n"), CatalogueStatus::loaded);
    // The last number in the file does not fit in 64 bits, so reading it must not wrap round to a
    // positive slot.
    for (int n : {-3, -2, 0, 1, 3}) EXPECT_EQ(msg_text(texts, n), fallback(n));
}

// With 5 as the highest number, 6 lies just past the end and 4 is a hole inside the table. The
// extreme values check that the range test itself does not overflow.
TEST_F(CatalogueFile, LookupsOutsideTheTableGiveTheFallback) {
    ASSERT_EQ(load("5:five\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 5), "five");
    EXPECT_EQ(msg_text(texts, 6), fallback(6));
    EXPECT_EQ(msg_text(texts, 4), fallback(4));
    EXPECT_EQ(msg_text(texts, -1), fallback(-1));
    EXPECT_EQ(msg_text(texts, INT_MIN), fallback(INT_MIN));
    EXPECT_EQ(msg_text(texts, INT_MAX), fallback(INT_MAX));
}

// msg_text returns a reference. A caller that needs two missing texts at once must copy the first,
// because the lookup of 101 rewrites what the reference obtained for 100 shows.
TEST_F(CatalogueFile, StoredTextsStayValidWhileTheFallbackIsShared) {
    ASSERT_EQ(load("5:five\n"), CatalogueStatus::loaded);
    const std::string& five = msg_text(texts, 5);
    const std::string& missing = msg_text(texts, 100);
    EXPECT_EQ(missing, fallback(100));
    msg_text(texts, 101);
    EXPECT_EQ(missing, fallback(101));   // one shared buffer
    EXPECT_EQ(five, "five");
}

// The last line has no line end, so entry 3 also checks reading up to the end of the file, in both
// forms.
TEST_F(CatalogueFile, CrLfAndLfFilesAndNoFinalLineEnd) {
    const std::string lf = "1:\"one\"\n2:two\n\n# c\n3:three";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? "\r\n"s : std::string(1, c);
    for (const std::string& body : {lf, crlf}) {
        SCOPED_TRACE(testing::PrintToString(body));
        ASSERT_EQ(load(body), CatalogueStatus::loaded);
        EXPECT_EQ(msg_text(texts, 1), "one");
        EXPECT_EQ(msg_text(texts, 2), "two");
        EXPECT_EQ(msg_text(texts, 3), "three");
    }
    // A lone carriage return ends the text as well.
    ASSERT_EQ(load("4:four\rjunk\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 4), "four");
}

// Here 7: ends the file with nothing after the colon and is skipped; with a line feed after the
// colon, as in 9: of the line forms test, the text is stored as empty.
TEST_F(CatalogueFile, ColonAsLastCharacterReadSkipsTheLine) {
    ASSERT_EQ(load("5:five\n7:"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 7), fallback(7));
    // A first piece of 254 characters whose first colon is its last character.
    ASSERT_EQ(load("8" + std::string(252, 'x') + ":rest\n"), CatalogueStatus::loaded);
    // The digit, 252 letters and the colon make 1 + 252 + 1 = 254 characters, so the piece ends at
    // the colon. What follows is read as a separate line, and without a colon it stores nothing.
    EXPECT_EQ(msg_text(texts, 8), fallback(8));
}

TEST_F(CatalogueFile, LongLineIsReadInPiecesOf254) {
    // The first piece holds "5:" and 252 characters; the rest is a line of its own.
    const std::string text5(252, 'a');
    // The piece ends right before 9:tail, so that remainder is parsed as an entry although no line
    // end stands in front of it.
    ASSERT_EQ(load("5:" + text5 + "9:tail\n6:six\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 5), text5);
    EXPECT_EQ(msg_text(texts, 9), "tail");
    EXPECT_EQ(msg_text(texts, 6), "six");
}

TEST_F(CatalogueFile, NulBytesEndTheLineText) {
    // The literal is split after the second \0 because \07 would be read as one octal escape. The
    // s suffix keeps the zero bytes, which a plain C string would end at. A line that starts with
    // a zero byte counts as empty, so 7 is not stored.
    ASSERT_EQ(load("5:ab\0cd\n6:ok\n\0"
                   "7:hidden\n"s),
              CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 5), "ab");
    EXPECT_EQ(msg_text(texts, 6), "ok");
    EXPECT_EQ(msg_text(texts, 7), fallback(7));
}

TEST_F(CatalogueFile, RandomBytesLoadWithoutHarm) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(20240613);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(4096, '\0');
        for (char& c : bytes) {
            // Mostly digits, colons, quotes, backslashes and line ends.
            static const char alphabet[] = "0123456789:\"\\ \n\r#-+sa\x02";
            unsigned r = rng();
            // The low two bits pick the source: three characters in four come from the alphabet,
            // the rest are arbitrary bytes. The - 1 leaves out the array's terminating zero.
            c = (r & 3) ? alphabet[(r >> 2) % (sizeof alphabet - 1)] : static_cast<char>(r >> 8);
        }
        const CatalogueStatus result = load(bytes);
        // Random digits can form a number too large for the table, so no_memory is a valid outcome
        // too.
        ASSERT_TRUE(result == CatalogueStatus::loaded || result == CatalogueStatus::no_memory);
        // Numbers below 1 are never stored and must give the fallback, which is not empty. From 1
        // upwards an empty text is allowed, and the lookup itself is what is exercised.
        for (int n = -5; n < 300; ++n) ASSERT_FALSE(msg_text(texts, n).empty() && n < 1);
    }
}

// The first piece keeps 254 - 2 = 252 letters. The later pieces have no colon and store nothing,
// and reading must still find entry 4 after them.
TEST_F(CatalogueFile, MegabyteLineIsHarmless) {
    ASSERT_EQ(load("3:" + std::string(1 << 20, 'x') + "\n4:four\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, 3), std::string(252, 'x'));
    EXPECT_EQ(msg_text(texts, 4), "four");
}

// An oversized number refuses the load, unlike zero or negative numbers, whose lines are merely
// skipped. CATALOGUE_MAX_NUMBER itself is still accepted, which pins the limit as inclusive.
TEST_F(CatalogueFile, HugeNumberIsRefusedAsTooBigATable) {
    ASSERT_EQ(load("5:five\n"), CatalogueStatus::loaded);
    EXPECT_EQ(load("5:five\n99999999999999:big\n"), CatalogueStatus::no_memory);
    EXPECT_EQ(load(std::to_string(CATALOGUE_MAX_NUMBER) + ":top\n"), CatalogueStatus::loaded);
    EXPECT_EQ(msg_text(texts, CATALOGUE_MAX_NUMBER), "top");
}

// The conversions in the stored text must agree with the argument types in number, order and
// length: %ld goes with the long here, while "%d %s" with a single string is refused. Because
// catalogue files supply these formats, a mismatch must end in the fallback before any argument is
// read.
TEST_F(CatalogueFile, MsgFormatFillsOnlyMatchingFormats) {
    ASSERT_EQ(load("30:\"Reading %s: %d messages\"\n"
                   "74:\"%s|%d|%s|%s|%s|%s\"\n"
                   "65:\"job %ld\"\n"
                   "21:\"%d %s\"\n"
                   "105:\"100%% sure\"\n"
                   "106:\"%s\"\n"),
              CatalogueStatus::loaded);
    EXPECT_EQ(msg_format(texts, 30, "box", 7), "Reading box: 7 messages");
    EXPECT_EQ(msg_format(texts, 74, "tom", 12, "s", "", "Ruvex 3.21", "UUCP"), "tom|12|s||Ruvex 3.21|UUCP");
    EXPECT_EQ(msg_format(texts, 65, 100000000L), "job 100000000");
    EXPECT_EQ(msg_format(texts, 105), "100% sure");
    // Conversions that do not match what the callers pass: the fallback.
    EXPECT_EQ(msg_format(texts, 21, "name"), fallback(21));
    EXPECT_EQ(msg_format(texts, 106), fallback(106));
    // A missing text is its fallback, never formatted.
    EXPECT_EQ(msg_format(texts, 95, "x"), fallback(95));
    // A long result is not cut.
    std::string longname(1000, 'n');
    EXPECT_EQ(msg_format(texts, 30, longname.c_str(), 1), "Reading " + longname + ": 1 messages");
}

// The file has to be opened before the old entries are touched; clearing them first would turn the
// last lookup into the fallback.
TEST_F(CatalogueFile, FailedLoadKeepsThePreviousCatalogue) {
    ASSERT_EQ(load("5:five\n"), CatalogueStatus::loaded);
    EXPECT_EQ(load_catalogue(texts, dir_ + "/none.msg").status, CatalogueStatus::not_opened);
    EXPECT_EQ(msg_text(texts, 5), "five");
}

}  // namespace
