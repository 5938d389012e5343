// Line-mode console of faltex: where answers come from and texts go, clearing the
// screen, the short pauses, and reading one answer with the "Redo from start" rule.
// Program texts are code page 437 and are shown through the glyph mapping.
#pragma once
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace faltex {

// Exit statuses of a run that does not end normally.
constexpr int EXIT_STOPPED = 1;        // a file or command failure stopped the run
constexpr int EXIT_END_OF_INPUT = 2;   // the standard input ended before the dialogue did

constexpr size_t MAX_ANSWER_LINE = 255;   // characters of one typed line that are taken

struct Console {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool in_is_terminal = false;    // false: answers are echoed, as a terminal would
    bool out_is_terminal = false;   // true: clearing the screen is an ANSI clear
    // Time to read a message before the screen changes; no wait when the output is
    // not a terminal, as nothing is cleared there.
    int short_pause_ms = 1500;      // after an unreadable confirmation answer
    int long_pause_ms = 2400;       // after a refused count, before the fewer-parts end
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

// The console of the process: standard streams, terminals detected.
Console standard_console();

void clear_screen(Console& con);
// A program text (code page 437 bytes) followed by a line end.
void show_line(Console& con, std::string_view cp437);

// Typed text as code page 437, the code page of every text faltex shows or writes:
// UTF-8 characters become their code page 437 byte, a byte that starts no UTF-8
// character is read as Latin-1 (as the keyboard reads it), and a character that code
// page 437 lacks is dropped.
std::string to_cp437(std::string_view typed);

void pause(Console& con, int ms);

// The answer taken from one typed line: leading blanks, tabs and line feeds skipped;
// a quoted answer runs to the next double quote; otherwise to the first comma,
// trailing blanks removed. Nothing but blanks may follow, and a NUL byte cannot be
// part of it; else nothing (refused).
std::optional<std::string> parse_answer(std::string_view line);
// A decimal number (sign, fraction, exponent), single precision; empty is 0.
std::optional<float> parse_number(std::string_view answer);

enum class Read { ok, end_of_input };
// Shows the question with "? " and reads lines until one gives an answer,
// "Redo from start" after each refused one.
Read ask_text(Console& con, std::string_view question, std::string& answer);
// The same, and the answer must also be a number.
Read ask_number(Console& con, std::string_view question, float& value);

// A failure that stops the run: "faltex: " and the text (UTF-8, as the file names it
// quotes) on the error stream, after what the output holds so far.
void report(Console& con, std::string_view text);

// The end of the input: a clear message on the error stream.
int report_end_of_input(Console& con);

}  // namespace faltex
