// The banner, message type, header template, confirmation and count check of faltex.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "faltex/dialogue.h"
#include "faltex/faltex_fixture.h"

using faltex::Confirm;
using faltex::JobParameters;
using faltex_test::ScriptedConsole;

// Follows the dialogue in order: banner, message type, header template, confirmation and part
// count. Text is kept as code page 437 bytes and turned into UTF-8 glyphs only when the console
// shows it, so some tests compare raw bytes and others the captured output. The header tests share
// a fixture that fixes the time zone, because the dates are written in local time. Steps that ask
// questions get their answers from a ScriptedConsole.
TEST(FaltexBanner, BoxOfCodePage437Bytes) {
    const auto lines = faltex::banner_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(28, ' '));
    EXPECT_EQ(lines[1], "   \xC9" + std::string(68, '\xCD') + "\xBB");
    EXPECT_EQ(lines[2], "   \xBA     Faltex 1.0 **  Utilidad para reenvio de mailing en 7plus.      \xBA");
    EXPECT_EQ(lines[3], "   \xBA Versi\xA2n beta test de uso exclusivo para los sufridores del TCP/IP  \xBA");
    EXPECT_EQ(lines[4], "   \xC8" + std::string(68, '\xCD') + "\xBC");
    EXPECT_EQ(lines[5], "");
    // Bytes equal screen columns here, as code page 437 uses one byte a character: 3 blanks, a
    // corner, 68 bars and a corner make 73.
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].size(), 73u) << i;
}

TEST(FaltexBanner, ShownAsUnicodeGlyphs) {
    ScriptedConsole sc("");
    JobParameters job;
    // With no input the banner and the first question are still printed before the read meets the
    // end, which is enough to check both.
    EXPECT_EQ(faltex::ask_job_parameters(sc.con, job), faltex::Read::end_of_input);
    const std::string out = sc.out();
    EXPECT_NE(out.find("   \u2554\u2550\u2550"), std::string::npos);
    EXPECT_NE(out.find("\u2550\u2557\n"), std::string::npos);
    EXPECT_NE(out.find("\u2551 Versi\u00f3n beta"), std::string::npos);
    EXPECT_NE(out.find("   \u255a"), std::string::npos);
    // The empty last banner line gives the blank line between the box and the question.
    EXPECT_NE(out.find("\u255d\n\nInserta el indicativo de destinaci\u00f3n:? "), std::string::npos);
    EXPECT_EQ(out.find('\xC9'), std::string::npos);   // no raw code page 437 byte
}

TEST(FaltexMsgType, OnlySingleLowerCaseLettersChange) {
    // The answer is compared as a whole, so "pp" and "Personal" stay as typed. An unknown letter
    // such as x or an empty answer passes through without being refused.
    const std::pair<const char*, const char*> cases[] = {
        {"p", "P"}, {"b", "B"}, {"P", "P"}, {"B", "B"}, {"Personal", "Personal"},
        {"pp", "pp"}, {"", ""}, {"x", "x"},
    };
    for (auto [typed, stored] : cases) EXPECT_EQ(faltex::normalise_msg_type(typed), stored) << typed;
}

// Sets UTC before each test so that the expected dates do not depend on the machine; tzset makes
// the C library take up the new TZ.
class FaltexHeaderTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(FaltexHeaderTemplateTest, ThirteenLinesFromTheAnswers) {
    JobParameters job = faltex_test::sample_job();
    job.msg_type = "P";
    const std::time_t t = 1141302605;   // 2006-03-02 12:30:05 UTC
    const auto h = faltex::build_header_template(job, t);
    // The position of a line matters as well as its text, since confirm_header shows indexes 1 to
    // 8, from Received to X-BBS-Msg-Type. The subject is the file name without its extension:
    // fotos, not fotos.zip.
    const std::string expected[13] = {
        "@@top",
        "Received: by EA4XYZ.ampr.org (Faltex 1.0 7plus mailer)",
        "        id AA001; Thu, 02 Mar 2006 12:30:05 +0000",
        "Date: Thu, 02 Mar 2006 12:30:05 +0000",
        "Message-Id: <0001@EA4XYZ.ampr.org>",
        "From: EA4XYZ@EA4XYZ.ampr.org",
        "To: EA1ABC@EA1BBS.ampr.org",
        "Subject: fotos",
        "X-BBS-Msg-Type: P",
        "",
        "@@bottom",
        " ",
        "/ex",
    };
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(h.lines[i], expected[i]) << i;
}

TEST_F(FaltexHeaderTemplateTest, TypedAnswersBecomeCodePage437) {
    JobParameters job = faltex_test::sample_job();
    job.file_name = "canci\u00f3n del a\u00f1o";   // as a UTF-8 terminal sends it
    job.msg_type = "Boletin";
    const auto h = faltex::build_header_template(job, 1141302605);
    // The template already holds single code page 437 bytes, A2 and A4, for the two accented
    // letters that were typed as two bytes each.
    EXPECT_EQ(h.lines[7], "Subject: canci\xA2n del a\xA4o");
    // Shown for confirmation through the glyph mapping, so it looks as typed.
    ScriptedConsole sc("s\n");
    ASSERT_EQ(faltex::confirm_header(sc.con, h), Confirm::accepted);
    EXPECT_NE(sc.out().find("\nSubject: canci\u00f3n del a\u00f1o\n"), std::string::npos) << sc.out();
}

TEST_F(FaltexHeaderTemplateTest, DateIsLocalTimeWithItsOffset) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 946688461 is 3661 seconds after the start of 2000 in UTC, so 01:01:01; Berlin in winter is
    // an hour ahead, which gives 02:01:01 and +0100. The job is left empty because only the dates
    // are checked.
    const auto h = faltex::build_header_template(JobParameters{}, 946688461);   // 2000-01-01 01:01:01 UTC
    EXPECT_EQ(h.lines[3], "Date: Sat, 01 Jan 2000 02:01:01 +0100");
    EXPECT_EQ(h.lines[2], "        id AA001; Sat, 01 Jan 2000 02:01:01 +0100");
    // TZ belongs to the whole process, and the tests below that do not use the fixture would
    // otherwise run in the Berlin zone.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(FaltexConfirmHeader, AnswersAndWhatIsShown) {
    // Only a single s or n counts, in either case and with blanks around it. An empty line is
    // unreadable, whereas no line at all is the end of the input; "s,n" never reaches the s/n
    // check because its comma has it refused as an answer.
    const std::pair<const char*, Confirm> cases[] = {
        {"s\n", Confirm::accepted},    {"S\n", Confirm::accepted},   {"  s  \n", Confirm::accepted},
        {"n\n", Confirm::rejected},    {"N\n", Confirm::rejected},   {"si\n", Confirm::unreadable},
        {"\n", Confirm::unreadable},   {"y\n", Confirm::unreadable}, {"", Confirm::end_of_input},
        {"s,n\n", Confirm::end_of_input},   // refused, then the input ends
    };
    faltex::HeaderTemplate h;
    for (size_t i = 0; i < 13; ++i) h.lines[i] = "line" + std::to_string(i + 1);
    for (auto [typed, outcome] : cases) {
        ScriptedConsole sc(typed);
        EXPECT_EQ(faltex::confirm_header(sc.con, h), outcome) << typed;
        const std::string out = sc.out();
        // rfind from position 0 is a starts-with check, needed because the echo after the question
        // differs by case. line2 to line9 are indexes 1 to 8: the first line and the last four are
        // not shown.
        EXPECT_EQ(out.rfind("line2\nline3\nline4\nline5\nline6\nline7\nline8\nline9\n\n"
                            "Estos datos se reflejar\u00e1n en la cabecera del mensaje.\n"
                            "Son correctos (s/n) ? ",
                            0),
                  0u)
            << out;
    }
}

TEST(FaltexPartCount, OnlyTheListedCountsAsNumbers) {
    // 0 stands for a count that is not allowed. The match is exact: 20.5 is not cut down to 20,
    // and 15 is not moved to a neighbour.
    const std::pair<float, int> cases[] = {
        {10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}, {0, 0}, {20.5f, 0}, {-10, 0}, {60, 0}, {15, 0},
    };
    for (auto [count, allowed] : cases) EXPECT_EQ(faltex::allowed_part_count(count), allowed) << count;
}

TEST(FaltexPartCount, AsksBothQuestionsIndependently) {
    ScriptedConsole sc("20\n1e1\n");
    JobParameters job;
    // The two answers disagree, 20 against 1e1, which is 10, and both are still taken. The first
    // is kept as text, the form run_encoder puts on the command line, and the second as a number.
    ASSERT_EQ(faltex::ask_part_count(sc.con, job), faltex::Read::ok);
    EXPECT_EQ(job.parts_text, "20");
    EXPECT_EQ(job.parts_count, 10.0f);
    EXPECT_EQ(sc.out(),
              "En cuantas partes quieres dividir el fichero (10,20,30,40,50):? 20\n"
              "Confirmame en cuantas partes quieres dividir el fichero:? 1e1\n");
}
