// Reading answers: the taking of an answer from a typed line, numbers for the part
// count, "Redo from start", long lines, CR LF input and the end of the input.
#include <gtest/gtest.h>

#include <optional>

#include "faltex/faltex_fixture.h"
#include "faltex/io.h"

using faltex::parse_answer;
using faltex::parse_number;
using faltex::Read;
using faltex_test::ScriptedConsole;

// Checks how typed answers become values, from the bottom up: first the functions that turn one
// line into text, a number or code page 437 bytes, then the asking functions that print a
// question, read a line and ask again until an answer is taken. The asking tests run over a
// ScriptedConsole whose input is the whole typed script, so successive calls read on from where
// the last one stopped. Expected output includes the echo of each line, except where a test sets
// in_is_terminal.
TEST(FaltexParseAnswer, TakesTheAnswerByTheInputRules) {
    struct Case {
        const char* line;
        std::optional<std::string> answer;
    };
    // nullopt means the line is refused, which differs from an empty answer: blanks alone are
    // taken as "". Trailing spaces are dropped but a trailing tab stays. A quote counts only as
    // the first character after the leading blanks; it then protects commas and padding, and
    // nothing but spaces may follow the closing one.
    const Case cases[] = {
        {"EA4XYZ", "EA4XYZ"},
        {"   EA4XYZ   ", "EA4XYZ"},
        {"\t \tEA4XYZ", "EA4XYZ"},
        {"", ""},
        {"     ", ""},
        {"two words", "two words"},
        {"trailing tab\t", "trailing tab\t"},
        {"EA4XYZ,EA4ABC", std::nullopt},
        {"EA4XYZ,", std::nullopt},
        {"EA4XYZ ,  ", std::nullopt},
        {",", std::nullopt},
        {"\"a, b\"", "a, b"},
        {"  \"  padded  \"   ", "  padded  "},
        {"\"unclosed, to the end", "unclosed, to the end"},
        {"\"quoted\" extra", std::nullopt},
        {"\"quoted\",", std::nullopt},
        {"\"\"", ""},
        {"mid\"quote", "mid\"quote"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_answer(c.line), c.answer) << "[" << c.line << "]";
    // The explicit length keeps the NUL inside the view; a plain literal would end there and be
    // taken as "fo".
    EXPECT_EQ(parse_answer(std::string_view("fo\0tos", 6)), std::nullopt);
}

TEST(FaltexParseNumber, AcceptsDecimalNotationOnly) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // The whole text must be a decimal number. inf, nan and 0x14 are forms strtof would take, so
    // they need refusing separately. Too large for a float (1e99) is refused, while too small
    // (1e-50) becomes 0. As -0.0f == 0.0f, the last case does not check the sign.
    const Case cases[] = {
        {"", 0.0f},       {"20", 20.0f},   {"20.0", 20.0f}, {"2e1", 20.0f},  {"2E+1", 20.0f},
        {"+10", 10.0f},   {"-10", -10.0f}, {".5", 0.5f},    {"5.", 5.0f},    {"500e-1", 50.0f},
        {"20.5", 20.5f},  {"abc", std::nullopt},  {"1O", std::nullopt},  {"2e", std::nullopt},
        {".", std::nullopt}, {"+", std::nullopt}, {"1 0", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"0x14", std::nullopt}, {"--1", std::nullopt}, {"1e99", std::nullopt},
        {"1e-50", 0.0f},  {"-1e-60", -0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << "[" << c.text << "]";
}

TEST(FaltexToCp437, TypedTextBecomesCodePage437) {
    // A byte that starts no valid UTF-8 sequence is read alone as Latin-1, and a character without
    // a code page 437 place is dropped. So in "\xC3(" the C3 is dropped and the bracket stays.
    const std::pair<std::string, std::string> cases[] = {
        {"EA4XYZ", "EA4XYZ"},
        {"canci\u00f3n", "canci\xA2n"},           // UTF-8 as a terminal sends it
        {"a\u00f1o m\u00e1s", "a\xA4o m\xA0s"},
        {"\u2554\u2550\u2557", "\xC9\xCD\xBB"},
        {"a\xF1o", "a\xA4o"},                     // a stray byte is Latin-1
        {"euro \u20ac", "euro "},                  // no such character in code page 437
        {"cut \xC3", "cut "},                      // a sequence cut short: Latin-1, none
        {"\xC3(", "("},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& [typed, cp437] : cases) EXPECT_EQ(faltex::to_cp437(typed), cp437) << typed;
}

TEST(FaltexAskText, RedoFromStartUntilAnAnswerIsTaken) {
    ScriptedConsole sc("A,B\n\"x\" y\n  EA4XYZ  \n");
    std::string answer;
    ASSERT_EQ(faltex::ask_text(sc.con, "Inserta tu indicativo:", answer), Read::ok);
    EXPECT_EQ(answer, "EA4XYZ");
    // Each refused line is echoed before the redo text and the question comes again in full. The
    // last echo keeps the blanks that the answer has lost.
    EXPECT_EQ(sc.out(),
              "Inserta tu indicativo:? A,B\nRedo from start\n"
              "Inserta tu indicativo:? \"x\" y\nRedo from start\n"
              "Inserta tu indicativo:?   EA4XYZ  \n");
}

TEST(FaltexAskText, QuestionTextIsShownAsGlyphs) {
    ScriptedConsole sc("x\n");
    std::string answer;
    // The question is held in code page 437, where A2 is the accented o; on output it becomes the
    // UTF-8 pair C3 B3.
    ASSERT_EQ(faltex::ask_text(sc.con, "Inserta la extensi\xA2n:", answer), Read::ok);
    EXPECT_EQ(sc.out(), "Inserta la extensi\xC3\xB3n:? x\n");
}

TEST(FaltexAskText, PipedAnswerIsEchoedAsGlyphs) {
    ScriptedConsole sc("a\xF1o\n");   // a Latin-1 byte from a script
    std::string answer;
    ASSERT_EQ(faltex::ask_text(sc.con, "q", answer), Read::ok);
    EXPECT_EQ(answer, "a\xF1o");        // kept as typed
    EXPECT_EQ(sc.out(), "q? a\u00f1o\n");
}

TEST(FaltexAskText, LineEndsAndLongLines) {
    std::string long_line(300, 'a');
    ScriptedConsole sc("crlf\r\n" + long_line + "\n" + std::string(254, 'b') + "\r\n" + "last");
    std::string a, b, c, d;
    ASSERT_EQ(faltex::ask_text(sc.con, "q", a), Read::ok);
    ASSERT_EQ(faltex::ask_text(sc.con, "q", b), Read::ok);
    ASSERT_EQ(faltex::ask_text(sc.con, "q", c), Read::ok);
    ASSERT_EQ(faltex::ask_text(sc.con, "q", d), Read::ok);   // no final line end
    EXPECT_EQ(a, "crlf");
    // The 45 characters beyond 255 are thrown away, not left for the next question: the following
    // answer starts with the b's.
    EXPECT_EQ(b, std::string(255, 'a'));
    // 254 letters and the CR make exactly 255 characters, so the CR must still be dropped at the
    // length limit.
    EXPECT_EQ(c, std::string(254, 'b'));
    EXPECT_EQ(d, "last");
    std::string e;
    // An unended last line is still an answer; only a read that finds nothing left reports the
    // end.
    EXPECT_EQ(faltex::ask_text(sc.con, "q", e), Read::end_of_input);
}

TEST(FaltexAskText, EndOfInputWhileRefusing) {
    ScriptedConsole sc("a,b\n");
    std::string answer;
    // The comma refuses the first line, and it is the repeated question that meets the end of the
    // input.
    EXPECT_EQ(faltex::ask_text(sc.con, "q", answer), Read::end_of_input);
    EXPECT_EQ(faltex::report_end_of_input(sc.con), faltex::EXIT_END_OF_INPUT);
    EXPECT_EQ(sc.err(), "faltex: fin de la entrada a mitad del di\u00e1logo; no se ha creado ning\u00fan trabajo.\n");
}

TEST(FaltexAskText, LineEndedWithoutEnterOnATerminalEndsTheScreenLine) {
    ScriptedConsole sc("EA1");   // typed, then Ctrl-D instead of Enter
    sc.con.in_is_terminal = true;  // the terminal echoes the typing, not a line end
    std::string answer;
    ASSERT_EQ(faltex::ask_text(sc.con, "q", answer), Read::ok);
    EXPECT_EQ(answer, "EA1");
    EXPECT_EQ(sc.out(), "q? \n");
}

TEST(FaltexAskNumber, RefusesNonNumbersAndTakesEmptyAsZero) {
    ScriptedConsole sc("veinte\n20,10\n\n");
    // Starts at a value no answer gives, so the 0 below proves that the empty line was stored.
    float value = 99;
    ASSERT_EQ(faltex::ask_number(sc.con, "q", value), Read::ok);
    EXPECT_EQ(value, 0.0f);
    const std::string out = sc.out();
    size_t redo = 0;
    for (size_t p = out.find("Redo from start"); p != std::string::npos; p = out.find("Redo from start", p + 1))
        ++redo;
    EXPECT_EQ(redo, 2u);
}
