// Header line recognition: line kinds under both separator settings, the short index
// date, addresses and comments, and the weedout rule over whole headers.
#include <gtest/gtest.h>

#include "ruvex/core/settings.h"
#include "ruvex/mailbox/header.h"
#include "support/fresh_context.h"

namespace {

// A line and the two settings that decide how it is read. With mmdf set, marker lines separate
// messages too, but the separator text still counts, so both have to be given for each case.
struct KindCase {
    const char* line;
    const char* separator;
    bool mmdf;
    HeaderKind kind;
};

// Header names match in any case but need white space after the colon: "From:x" and a bare
// "Subject:" are other lines, while "Subject:" with its line end is a subject. The separator is
// compared with its case, so "from here on" separates nothing. A marker line needs at least three
// \x01 bytes; carriage returns and the line end don't count, and any other byte, even a blank,
// spoils it. Two tests run over this table.
const KindCase KIND_CASES[] = {
    {"From: x", "From ", false, HDR_FROM},
    {"FROM: x", "From ", false, HDR_FROM},
    {"From:x", "From ", false, HDR_OTHER},
    {"From:", "From ", false, HDR_OTHER},
    {"From:\tx", "From ", false, HDR_FROM},
    {"From: x\n", "From ", false, HDR_FROM},
    {"From joe Mon Jan  3 12:30:00 1994", "From ", false, HDR_SEPARATOR},
    {"from here on", "From ", false, HDR_OTHER},
    {"FROM x", "From ", false, HDR_OTHER},
    {"From", "From ", false, HDR_OTHER},
    {">From x", "From ", false, HDR_OTHER},
    {"To: a", "From ", false, HDR_TO},
    {"Date: Mon", "From ", false, HDR_DATE},
    {"Message-ID: <1@x>", "From ", false, HDR_MESSAGE_ID},
    {"Subject: hi", "From ", false, HDR_SUBJECT},
    {"subject: hi", "From ", false, HDR_SUBJECT},
    {"Subject:", "From ", false, HDR_OTHER},
    {"Subject:\r\n", "From ", false, HDR_SUBJECT},   // the line end is white space
    {"Reply-To: a", "From ", false, HDR_REPLY_TO},
    {"Sender: a", "From ", false, HDR_SENDER},
    {"Status: R", "From ", false, HDR_STATUS},
    {"Status:R", "From ", false, HDR_OTHER},
    {"Content-Type: text/plain", "From ", false, HDR_CONTENT_TYPE},
    {"Content-Transfer-Encoding: 8bit", "From ", false, HDR_ENCODING},
    {"MIME-Version: 1.0", "From ", false, HDR_MIME_VERSION},
    {"mime-version:\f1.0", "From ", false, HDR_MIME_VERSION},
    {"Received: from x", "From ", false, HDR_OTHER},
    // names longer than a word, in other cases and with near misses
    {"CONTENT-TYPE: text/plain", "From ", false, HDR_CONTENT_TYPE},
    {"content-transfer-ENCODING: base64", "From ", false, HDR_ENCODING},
    {"Content_Type: text/plain", "From ", false, HDR_OTHER},
    {"Content-Transfer-Encodinh: 8bit", "From ", false, HDR_OTHER},
    {"Subjecu: hi there", "From ", false, HDR_OTHER},
    {"Message-Id:<1@x>", "From ", false, HDR_OTHER},
    {"Date:", "From ", false, HDR_OTHER},
    {"", "From ", false, HDR_OTHER},
    {"\x01\x01\x01\x01", "From ", false, HDR_OTHER},
    // MMDF markers
    {"\x01\x01\x01\x01\n", "MMDF", true, HDR_SEPARATOR},
    {"\x01\x01\x01\r\n", "MMDF", true, HDR_SEPARATOR},
    {"\x01\r\x01\x01", "MMDF", true, HDR_SEPARATOR},
    {"\x01\x01", "MMDF", true, HDR_OTHER},
    {"\x01\x01\x01 ", "MMDF", true, HDR_OTHER},
    {"", "MMDF", true, HDR_OTHER},
    {"\n", "MMDF", true, HDR_OTHER},
    {"From x", "MMDF", true, HDR_OTHER},
    {"MMDF here", "MMDF", true, HDR_SEPARATOR},   // the setting is also the separator
    {"mmdf here", "MMDF", true, HDR_OTHER},
    {"From: x", "MMDF", true, HDR_FROM},
    // other separators
    {"---- message", "----", false, HDR_SEPARATOR},
    {"--- message", "----", false, HDR_OTHER},
};

TEST(ClassifyLine, Table) {
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" sep \"" << c.separator << '"');
        EXPECT_EQ(classify_line_with(c.line, c.separator, c.mmdf), c.kind);
    }
}

// The kinds prepared once for a scan give the same answers, but for the kinds not
// asked for, which come back as other lines; separators of up to eight bytes are
// compared as a word, longer ones and short lines byte by byte.
TEST(ClassifyLine, PreparedKindsAgree) {
    // The mask has one bit for each header kind, at the position of its enum value.
    const uint32_t all = ~uint32_t(0);
    const uint32_t few = 1u << HDR_FROM | 1u << HDR_SUBJECT | 1u << HDR_ENCODING;
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" sep \"" << c.separator << '"');
        const HeaderKind kind = classify_line_with(c.line, c.separator, c.mmdf);
        EXPECT_EQ(LineKinds(c.separator, c.mmdf, all).of(c.line), kind);
        // Separators and other lines come back as they are, whatever the mask says. A kind whose
        // bit is not set turns into HDR_OTHER: with the few kinds, "To: a" is no longer HDR_TO,
        // but "Subject: hi" is still HDR_SUBJECT.
        const bool kept = kind == HDR_SEPARATOR || kind == HDR_OTHER || (few >> kind & 1);
        EXPECT_EQ(LineKinds(c.separator, c.mmdf, few).of(c.line), kept ? kind : HDR_OTHER);
        // The separator test must not depend on the mask, or a scan that asks for few kinds would
        // split the mailbox at other places.
        EXPECT_EQ(LineKinds(c.separator, c.mmdf, few).separates(c.line),
                  is_separator_line(c.line, c.separator, c.mmdf));
    }
    struct SeparatorCase {
        const char* separator;
        const char* line;
        bool separates;
    };
    // The lengths lie on both sides of the eight-byte limit: 12345678 is the longest separator
    // compared as a word, 123456789 the shortest compared byte by byte. In both, a difference in
    // the last byte must be seen, and a line shorter than the separator never matches. An empty
    // separator matches every line, even an empty one. The bytes above 127 must compare like
    // others.
    const SeparatorCase separators[] = {
        {"From ", "From ", true},           {"From ", "From", false},
        {"From ", "From x@y Mon", true},    {"From ", "From:x@y Mon", false},
        {"From ", "from x@y Mon", false},   {"12345678", "12345678", true},
        {"12345678", "1234567", false},     {"12345678", "12345679 and on", false},
        {"123456789", "123456789 on", true}, {"123456789", "12345678X on", false},
        {"x", "x", true},                   {"x", "xylophone", true},
        {"x", "", false},                   {"", "", true},
        {"", "anything", true},             {"\xe9t\xe9", "\xe9t\xe9 here it is", true},
    };
    for (const SeparatorCase& c : separators) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" sep \"" << c.separator << '"');
        const LineKinds kinds(c.separator, false, all);
        EXPECT_EQ(kinds.separates(c.line), c.separates);
        // Both ways of asking must agree, so a line can't separate messages for one caller and be
        // a header line for another.
        EXPECT_EQ(kinds.of(c.line) == HDR_SEPARATOR, c.separates);
    }
}

// The transport chooses both the separator text and the entry of the mmdf list, the first for UUCP
// and the second for HAM. The same two lines therefore swap their kinds when only the transport
// changes.
TEST(ClassifyLine, UsesTheActiveTransport) {
    test_context().settings = Settings{};
    // The reference stays good after the settings are assigned anew, as the assignment changes the
    // object's contents and not its place.
    Settings& s = test_context().settings;
    s.soh_uucp = "From ";
    s.soh_ham = "MMDF";
    s.mmdf = {false, true};
    s.transport = TRANSPORT_UUCP;
    EXPECT_EQ(classify_line(test_context().settings, "\x01\x01\x01\x01"), HDR_OTHER);
    EXPECT_EQ(classify_line(test_context().settings, "From x"), HDR_SEPARATOR);
    s.transport = TRANSPORT_HAM;
    EXPECT_EQ(classify_line(test_context().settings, "\x01\x01\x01\x01"), HDR_SEPARATOR);
    EXPECT_EQ(classify_line(test_context().settings, "From x"), HDR_OTHER);
    // The context outlives this test, so the defaults are put back. The checks above are EXPECTs,
    // which don't leave the test early, so this line is reached after a failed check too.
    test_context().settings = Settings{};
}

// The scan keeps its count between calls, so a line may be cut at any byte. After the first two
// pieces it has seen two \x01 bytes, one too few; the third piece brings the third. The x then
// spoils the line for good measure of what came before: one foreign byte is enough, however many
// markers were counted.
TEST(ClassifyLine, MarkerTestInPieces) {
    MarkerScan m;
    m.feed("\x01\r");
    m.feed("\x01");
    EXPECT_FALSE(m.is_marker());
    m.feed("\x01\r");
    EXPECT_TRUE(m.is_marker());
    m.feed("x");
    EXPECT_FALSE(m.is_marker());
}

// The date is the form for the index, at most twelve characters: day, month name and the time
// without seconds.
struct DateCase {
    const char* line;
    const char* date;   // nullptr: no date
};

// The text is taken from behind the comma and its blanks, and must have at least 17 characters,
// the length of "03 Jan 1994 12:30". A leading zero of the day becomes a blank. A month given as a
// number is turned into its name, 05 into May; 00 and 13 have no name and leave three blanks, so
// the time stays in its column. Day and time are cut out by width, so a one-digit day brings the
// blank behind it along and gives "4  Jan  9:05".
const DateCase DATE_CASES[] = {
    {"Date: Mon, 03 Jan 1994 12:30:00 +0100", " 3 Jan 12:30"},
    {"Date: Mo, 03.05.1994 09:05:00", " 3 May 09:05"},
    {"Date: Tue, 4 Jan 1994 9:05:00 GMT", "4  Jan  9:05"},
    {"Date: 3 Jan 94 12:30", nullptr},
    {"Date: 14 Feb 1994 23:59:59 GMT", "14 Feb 23:59"},          // no comma: from the 7th
    {"Date: Fri,    25 Dec 2020 00:00:00 +0000", "25 Dec 00:00"},   // blanks skipped
    {"Date: Mon, 03.13.1994 09:05:00", " 3     09:05"},            // no 13th month
    {"Date: Mon, 03.00.1994 09:05:00", " 3     09:05"},
    {"Date: Mon, 03.12.1994 09:05:00", " 3 Dec 09:05"},
    {"Date: Mon, 03 Jan 1994 12:3", nullptr},                       // 16 characters
    {"Date: Mon, 03 Jan 1994 12:30", " 3 Jan 12:30"},               // 17 characters
    {"Date:", nullptr},
    {"", nullptr},
    {"Date: ,", nullptr},
};

TEST(ShortDate, Table) {
    for (const DateCase& c : DATE_CASES) {
        SCOPED_TRACE(c.line);
        auto d = short_date(c.line);
        if (!c.date) {
            // The text after the check is evaluated only when the check fails, that is when there
            // is a date, so the access to d is valid.
            EXPECT_FALSE(d.has_value()) << d->view();
        } else {
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->view(), c.date);
        }
    }
}

// Only the length is checked here, as such lines have no right answer; no date at all is accepted
// too. The index column relies on the limit of twelve.
TEST(ShortDate, NeverLongerThanTwelveOnOddInput) {
    const char* odd[] = {"Date: ,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "Date: ,1.1111111111111111111111",
                         "Date: x,      0.                    ", "Date: ,aa.99.99999999999999999999"};
    for (const char* line : odd) {
        auto d = short_date(line);
        if (d) {
            EXPECT_LE(d->view().size(), 12u) << line;
        }
    }
    // The result ends where the line ends, even inside the 12 characters.
    std::string s = "Date: ,01 Jan 1994";
    // The 20 blanks bring the text behind the comma to 31 characters, enough for the minimum of
    // 17, so a date must come back although no time is there.
    s += std::string(20, ' ');
    auto d = short_date(s);
    ASSERT_TRUE(d);
    EXPECT_LE(d->view().size(), 12u);
}

// The address and the comment are found independently of each other, so a line may have either,
// both or none.
struct AddressCase {
    const char* line;
    const char* address;   // nullptr: none
    const char* comment;   // nullptr: left alone
};

// The address is what stands between the first < and a > behind it; a pair in the wrong order or
// left open gives none. An empty pair gives an empty address, which is not the same as no address.
// Round brackets follow the same rule for the comment, and an open or backwards bracket doesn't
// stop the address from being found.
const AddressCase ADDRESS_CASES[] = {
    {"From: Mail Reader <mr>", "mr", nullptr},
    {"From: mr (Mail Reader)", nullptr, "Mail Reader"},
    {"From: \"A B\" <a@b.c> (work)", "a@b.c", "work"},
    {"From: <a@b>", "a@b", nullptr},
    {"From: <>", "", nullptr},
    {"From: <a@b", nullptr, nullptr},
    {"From: a@b> <c", nullptr, nullptr},
    {"From: x <a> <b>", "a", nullptr},
    {"From: (no close <a>", "a", nullptr},
    {"From: ) backwards ( <a>", "a", nullptr},
    {"From: () <a>", "a", ""},
};

TEST(ParseAddress, Table) {
    for (const AddressCase& c : ADDRESS_CASES) {
        SCOPED_TRACE(c.line);
        // A start value that no case expects as a comment shows whether parse_address wrote to it:
        // "()" must make it empty, a line without a comment must leave it alone.
        std::string comment = "untouched";
        auto a = parse_address(c.line, &comment);
        if (c.address) {
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(*a, c.address);
        } else {
            EXPECT_FALSE(a.has_value());
        }
        EXPECT_EQ(comment, c.comment ? c.comment : "untouched");
        // The pointer to the comment may be left out, and that must not change whether an address
        // is found.
        EXPECT_EQ(parse_address(c.line).has_value(), c.address != nullptr);
    }
}

// A header run through the rule line by line: which lines are hidden.
std::vector<bool> weed(const std::vector<std::string>& header, const std::vector<std::string>& words) {
    // The flag is handed to weedout_hides for each line and updated there, so an indented line can
    // share the fate of the line before it. It starts false for each header, and the lines must
    // come in their order.
    std::vector<bool> hidden;
    bool previous = false;
    for (const std::string& line : header) hidden.push_back(weedout_hides(line, words, previous));
    return hidden;
}

// A word hides the lines that begin with it, with its case: X- hides X-Mailer, but Received: does
// not hide "received: lower". An indented line goes only with a hidden line before it, so the
// folded subject stays.
TEST(Weedout, HidesLinesAndTheirContinuations) {
    std::vector<std::string> header = {"Received: from a", "\tby b", " for c", "Subject: x",
                                       "  folded subject", "received: lower", "X-Mailer: y"};
    EXPECT_EQ(weed(header, {"Received:"}),
              (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_EQ(weed(header, {"Received:", "X-"}),
              (std::vector<bool>{true, true, true, false, false, false, true}));
    EXPECT_EQ(weed(header, {}), std::vector<bool>(header.size(), false));
    // An empty word hides nothing; it is no prefix of every line.
    EXPECT_EQ(weed(header, {""}), std::vector<bool>(header.size(), false));
    // The empty word is passed over without ending the search through the list, so the X- behind
    // it still takes effect.
    EXPECT_EQ(weed(header, {"", "X-"}),
              (std::vector<bool>{false, false, false, false, false, false, true}));
    // A hidden line followed by an unindented line: that one is checked afresh.
    EXPECT_EQ(weed({"Received: a", "Subject: b", " c"}, {"Received:"}),
              (std::vector<bool>{true, false, false}));
}

}  // namespace
