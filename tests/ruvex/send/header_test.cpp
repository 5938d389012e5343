// The header of outgoing copies: every row in its order for both transports and the
// settings that switch rows on and off, the Date text, Cc lists and destination hosts.
#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

// Builds the header of an outgoing mail copy from settings and a HeaderValues record and compares
// it with the expected text as one string, so row order, line ends and absent rows all count.
// Table rows reach the parameterised test, which copies them into the settings of test_context()
// and into HeaderValues before calling header_text. The remaining tests call the helpers for the
// Date text, the Cc list and the destination host directly. Settings are shared state, so a test
// has to set what it depends on before the call.
struct HeaderCase {
    const char* name;
    bool uucp;
    std::string fullname, reply, uucpreply, opthdr0, opthdr3;
    bool mime;
    std::string cc;
    std::string expected;
};

// Ends in a line feed, as the text from rfc822_date does, so the expected headers put no "\n" of
// their own after it.
const std::string DATE = "Wed, 05 Jan 1994 11:38:05 +0000 (UTC)\n";

// Under UUCP the reply address is uucpreply, or reply when that is empty; under the other
// transport only reply counts. UUCP headers also open with an envelope row and name uunode as host
// instead of hamgate. The empty line at the end closes the header.
const HeaderCase HEADER_CASES[] = {
    {"ham plain", false, "", "", "", "", "", false, "",
     "Date: " + DATE + "Message-Id: <17@hamgate>\nFrom: joe@hamgate\nTo: a@x\nSubject: Hi\n"
     "Lines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"ham with fullname", false, "Joe Bloggs", "", "", "", "", false, "",
     "Date: " + DATE + "Message-Id: <17@hamgate>\nFrom: joe@hamgate (Joe Bloggs)\nTo: a@x\n"
     "Subject: Hi\nLines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"ham reply, uucpreply unused", false, "", "r@ham", "r@uucp", "", "", false, "",
     "Date: " + DATE + "Message-Id: <17@hamgate>\nFrom: joe@hamgate\nReply-To: r@ham\nTo: a@x\n"
     "Subject: Hi\nLines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"ham uucpreply alone gives none", false, "", "", "r@uucp", "", "", false, "",
     "Date: " + DATE + "Message-Id: <17@hamgate>\nFrom: joe@hamgate\nTo: a@x\nSubject: Hi\n"
     "Lines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"uucp envelope and uucpreply first", true, "Joe", "r@ham", "r@uucp", "", "", false, "",
     "From joe remote from uunode\nDate: " + DATE +
         "Message-Id: <17@uunode>\nFrom: joe@uunode (Joe)\nReply-To: r@uucp\nTo: a@x\n"
         "Subject: Hi\nLines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"uucp falls back to reply", true, "", "r@ham", "", "", "", false, "",
     "From joe remote from uunode\nDate: " + DATE +
         "Message-Id: <17@uunode>\nFrom: joe@uunode\nReply-To: r@ham\nTo: a@x\nSubject: Hi\n"
         "Lines: 3\nX-Mailer: Ruvex 3.21\n\n"},
    {"opthdr in order, cc, mime", false, "", "", "", "Organization: Club", "X-Station: 3", true,
     "b, c@y",
     "Date: " + DATE + "Message-Id: <17@hamgate>\nMIME-Version: 1.0\nContent-Type: image/gif\n"
     "Content-Transfer-Encoding: base64\nFrom: joe@hamgate\nTo: a@x\nCc: b, c@y\nSubject: Hi\n"
     "Lines: 3\nOrganization: Club\nX-Station: 3\nX-Mailer: Ruvex 3.21\n\n"},
};

// A typed body that is not ASCII is declared as text in its charset; a full name and
// a subject that are not ASCII go as encoded words, the name before the address.
TEST(HeaderRows, TextThatIsNotAsciiIsDeclared) {
    // No fixture runs here, so transport, user and host are set by hand; s is a reference, so
    // header_text sees the changes.
    Settings& s = test_context().settings;
    s.transport = TRANSPORT_HAM;
    s.user = "joe";
    s.host = "hamgate";
    s.fullname = "J\u00f6rg";
    s.charset = CHARSET_UTF8;
    HeaderValues v;
    v.date = DATE;
    v.job = 17;
    v.recipient = "a@x";
    // Seven bytes in UTF-8 (47 72 C3 BC C3 9F 65), which base64 turns into R3LDvMOfZQ== inside the
    // encoded word.
    v.subject = "Gr\u00fc\u00dfe";
    v.lines = 1;
    // The body charset alone brings in the three MIME rows; v.mime is not set here.
    v.body_charset = "utf-8";
    EXPECT_EQ(header_text(test_context().settings, v), "Date: " + DATE + "Message-Id: <17@hamgate>\nMIME-Version: 1.0\n"
                              "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"
                              "From: =?utf-8?B?SsO2cmc=?= <joe@hamgate>\nTo: a@x\n"
                              "Subject: =?utf-8?B?R3LDvMOfZQ==?=\nLines: 1\nX-Mailer: Ruvex 3.21\n\n");
    s.fullname.clear();
    s.charset = CHARSET_CP437;
}

class HeaderTest : public SendTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, RowsInTheirOrder) {
    const HeaderCase& c = GetParam();
    Settings& s = test_context().settings;
    // The setting and v.uucp below come from the same flag, so both inputs of header_text name the
    // same transport.
    s.transport = c.uucp ? TRANSPORT_UUCP : TRANSPORT_HAM;
    s.fullname = c.fullname;
    s.reply = c.reply;
    s.uucpreply = c.uucpreply;
    // Slots 0 and 3 are filled with a gap between them: the rows must follow slot order, and an
    // empty slot must leave no blank row, which would end the header early.
    s.opthdr[0] = c.opthdr0;
    s.opthdr[3] = c.opthdr3;
    // Filled for every row of the table; whether MIME rows appear depends on the pointer passed in
    // v.mime, which is null when the case wants none.
    test_context().mime = {"image/gif", "base64"};
    HeaderValues v;
    v.uucp = c.uucp;
    v.date = DATE;
    v.job = 17;
    v.recipient = "a@x";
    v.cc = c.cc;
    v.subject = "Hi";
    v.lines = 3;
    v.mime = c.mime ? &test_context().mime : nullptr;
    EXPECT_EQ(header_text(test_context().settings, v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderTest, ::testing::ValuesIn(HEADER_CASES),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must be unique: "ham plain" becomes "ham_plain".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Reads the fields as UTC whatever TZ says, so the results stay fixed while a test changes the
// zone. Years count from 1900 and months from 0: January 1994 is stored as 94 and 0.
std::time_t utc(int year, int month, int day, int h, int m, int sec) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = sec;
    return timegm(&tm);
}

TEST_F(SendTest, DateTextAsTheFormatSays) {
    EXPECT_EQ(rfc822_date(utc(1994, 1, 5, 11, 38, 5)), "Wed, 05 Jan 1994 11:38:05 +0000 (UTC)\n");
    EXPECT_EQ(rfc822_date(utc(2005, 12, 31, 23, 59, 9)), "Sat, 31 Dec 2005 23:59:09 +0000 (UTC)\n");
    EXPECT_EQ(rfc822_date(utc(2000, 2, 29, 0, 0, 0)), "Tue, 29 Feb 2000 00:00:00 +0000 (UTC)\n");
    // The zone setting does not label the time: the system's zone does.
    test_context().settings.zone = "MESZ+1";
    EXPECT_EQ(rfc822_date(utc(2005, 7, 1, 8, 5, 0)), "Fri, 01 Jul 2005 08:05:00 +0000 (UTC)\n");
}

TEST_F(SendTest, DateTextCarriesTheTrueOffset) {
    // Times are given in UTC and expected in local time, so the date can move as well: 23:30 on 5
    // January becomes 00:30 on the 6th at +0100. The sign in a TZ string is the reverse of the one
    // in the header: EST5 gives -0500.
    struct Case {
        const char* tz;
        std::time_t t;
        const char* expected;
    } cases[] = {
        // Berlin in winter and in summer, with the default zone setting "GMT".
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2005, 1, 5, 23, 30, 0), "Thu, 06 Jan 2005 00:30:00 +0100 (CET)\n"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2005, 7, 1, 8, 5, 0), "Fri, 01 Jul 2005 10:05:00 +0200 (CEST)\n"},
        {"EST5", utc(2005, 1, 1, 3, 0, 0), "Fri, 31 Dec 2004 22:00:00 -0500 (EST)\n"},
        {"<+0530>-5:30", utc(2005, 1, 1, 0, 0, 0), "Sat, 01 Jan 2005 05:30:00 +0530 (+0530)\n"},
        {"<-0330>3:30", utc(2005, 1, 1, 0, 0, 0), "Fri, 31 Dec 2004 20:30:00 -0330 (-0330)\n"},
    };
    for (const Case& c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        EXPECT_EQ(rfc822_date(c.t), c.expected) << c.tz;
    }
}

TEST_F(SendTest, CcListsOfThreeRecipients) {
    // The second argument is the recipient of this copy, who is left out; the others keep their
    // order.
    const std::string list = "a@x b c@y";
    EXPECT_EQ(cc_list(list, "a@x"), "b, c@y");
    EXPECT_EQ(cc_list(list, "b"), "a@x, c@y");
    EXPECT_EQ(cc_list(list, "c@y"), "a@x, b");
    // Each other recipient once, blanks in any number between them.
    EXPECT_EQ(cc_list("a  b a   c", "c"), "a, b");
    // Both entries are the recipient, so nobody is left to list.
    EXPECT_EQ(cc_list("a a", "a"), "");
}

TEST_F(SendTest, DestinationHosts) {
    // The host is what follows the last @, and a % is not treated as a separator. An address
    // without @ gets the local host.
    EXPECT_EQ(destination_host(test_context().settings, "a@hosta"), "hosta");
    EXPECT_EQ(destination_host(test_context().settings, "b"), "hamgate");
    EXPECT_EQ(destination_host(test_context().settings, "c@relay@final"), "final");
    EXPECT_EQ(destination_host(test_context().settings, "d%x@gw"), "gw");
}

}  // namespace
