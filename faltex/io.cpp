// Line-mode console of faltex: answers are lines of the standard input, texts go to
// the standard output as they come. Code page 437 texts are turned into their glyphs
// so that the box and the accented letters look right on a UTF-8 terminal.
#include "faltex/io.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/cp437.h"
#include "platform/files.h"

namespace faltex {

Console standard_console() {
    Console con;
    con.in_is_terminal = platform::dos_isatty(0);
    con.out_is_terminal = platform::dos_isatty(1);
    return con;
}

void clear_screen(Console& con) {
    if (con.out_is_terminal) std::fputs("\x1b[H\x1b[2J", con.out);
}

void show_line(Console& con, std::string_view cp437) {
    std::string glyphs = platform::cp437_to_utf8(cp437);
    std::fwrite(glyphs.data(), 1, glyphs.size(), con.out);
    std::fputc('\n', con.out);
}

std::string to_cp437(std::string_view typed) { return platform::utf8_to_cp437(typed); }

void pause(Console& con, int ms) {
    std::fflush(con.out);
    if (con.out_is_terminal && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::optional<std::string> parse_answer(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    std::string_view answer, rest;
    if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) {
            answer = line.substr(i + 1);
        } else {
            answer = line.substr(i + 1, close - i - 1);
            rest = line.substr(close + 1);
        }
    } else {
        size_t comma = line.find(',', i);
        answer = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
        while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
        if (comma != std::string_view::npos) rest = line.substr(comma);
    }
    if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    // A NUL byte would cut the name short in every path and command built from it.
    if (answer.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(answer);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at i.
size_t digits_at(std::string_view s, size_t i) {
    size_t n = 0;
    while (i + n < s.size() && is_digit(s[i + n])) ++n;
    return n;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], the whole text.
bool is_decimal_number(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t whole = digits_at(s, i);
    i += whole;
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits_at(s, i);
        i += fraction;
    }
    if (whole == 0 && fraction == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = digits_at(s, i);
        if (exponent == 0) return false;
        i += exponent;
    }
    return i == s.size();
}

// One line of the input, at most MAX_ANSWER_LINE characters kept, the line end (LF or
// CR LF) removed; ended tells whether it had one. False at the end of the input with
// nothing read.
bool read_typed_line(std::FILE* in, std::string& line, bool& ended) {
    line.clear();
    int c = EOF;
    int last = EOF;
    size_t count = 0;   // characters of the line, kept or not
    bool any = false;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        any = true;
        last = c;
        ++count;
        if (line.size() < MAX_ANSWER_LINE) line.push_back(static_cast<char>(c));
    }
    ended = c == '\n';
    if (ended) {
        any = true;
        // A CR before the LF is part of the line end, when it was kept at all.
        if (last == '\r' && count <= MAX_ANSWER_LINE)
            line.pop_back();
    }
    return any;
}

void show_prompt(Console& con, std::string_view question) {
    std::string glyphs = platform::cp437_to_utf8(question);
    std::fwrite(glyphs.data(), 1, glyphs.size(), con.out);
    std::fputs("? ", con.out);
    std::fflush(con.out);
}

// Shows the question and reads lines until one passes `accept`.
template <typename Accept>
Read ask_until(Console& con, std::string_view question, Accept accept) {
    std::string line;
    for (;;) {
        show_prompt(con, question);
        bool ended = false;
        if (!read_typed_line(con.in, line, ended)) {
            std::fputc('\n', con.out);
            return Read::end_of_input;
        }
        // A terminal echoes the typed line; from a pipe the transcript shows it here.
        if (!con.in_is_terminal) show_line(con, to_cp437(line));
        else if (!ended) std::fputc('\n', con.out);   // ended by Ctrl-D: no Enter echoed
        if (accept(line)) return Read::ok;
        show_line(con, "Redo from start");
    }
}

}  // namespace

std::optional<float> parse_number(std::string_view answer) {
    if (answer.empty()) return 0.0f;
    if (!is_decimal_number(answer)) return std::nullopt;
    if (answer.front() == '+') answer.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small for single precision is as good as 0; too large cannot be held.
        const float near = std::strtof(std::string(answer).c_str(), nullptr);
        if (std::isinf(near)) return std::nullopt;
        return near;
    }
    if (ec != std::errc() || end != answer.data() + answer.size()) return std::nullopt;
    return value;
}

Read ask_text(Console& con, std::string_view question, std::string& answer) {
    return ask_until(con, question, [&](const std::string& line) {
        auto taken = parse_answer(line);
        if (taken) answer = *taken;
        return taken.has_value();
    });
}

Read ask_number(Console& con, std::string_view question, float& value) {
    return ask_until(con, question, [&](const std::string& line) {
        auto taken = parse_answer(line);
        if (!taken) return false;
        auto number = parse_number(*taken);
        if (number) value = *number;
        return number.has_value();
    });
}

void report(Console& con, std::string_view text) {
    std::fflush(con.out);
    std::fprintf(con.err, "faltex: %.*s\n", static_cast<int>(text.size()), text.data());
}

int report_end_of_input(Console& con) {
    std::fflush(con.out);
    const std::string text = platform::cp437_to_utf8(
        "faltex: fin de la entrada a mitad del di\xA0logo; no se ha creado ning\xA3n trabajo.\n");
    std::fputs(text.c_str(), con.err);
    return EXIT_END_OF_INPUT;
}

}  // namespace faltex
