// korvane: joins the uuencoded parts of one posting, found in any order in one text
// file by a numbered marker line, into a ".uu" file in part order without the mail
// headers. Only the positions of the parts are held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/pieces.h"

namespace korvane {

inline constexpr int MAX_PARTS = 1000;
inline constexpr std::int64_t NO_POSITION = -1;

// Exit statuses.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_UNREADABLE = 1;   // input file cannot be opened
inline constexpr int EXIT_NO_PARTS = 2;     // no valid marker line
inline constexpr int EXIT_UNWRITABLE = 3;   // output cannot be created or written
inline constexpr int EXIT_INCOMPLETE = 4;   // written, but a part or its data is missing

struct Arguments {
    std::string inputfile;
    std::string part_number_prefix = "Part ";
    int trim_left = 0;
};

// For each part number, the position of the line after its last marker line.
struct PartTable {
    std::array<std::int64_t, MAX_PARTS + 1> position;  // index 0 unused
    int highest = 0;
};

// The signed decimal number at the start of text (atoi-like); 0 when there is none.
int parse_trim_left(std::string_view text);
// Takes the arguments after the program name; false when the usage text is wanted.
bool parse_arguments(const std::vector<std::string>& args, Arguments& out);

// The output name: the input's extension replaced by ".uu" (or ".uu" appended), with
// a "u" more when that would name the input file itself.
std::string output_name_for(const std::string& inputfile);

// Text of a line from column trim_left on; empty when the line is shorter. A negative
// trim_left counts as 0: nothing before the start of a line is read.
std::string_view from_column(std::string_view text, int trim_left);

// The number after the first occurrence of prefix in line, if the prefix occurs:
// blanks skipped, digits up to the first non-digit, 0 when there are none.
bool marker_number(std::string_view line, std::string_view prefix, unsigned& number);

// Searches the whole input from its current position for marker lines; returns the
// highest part number found (0 when none).
int find_parts(PieceReader& in, std::string_view prefix, PartTable& table, std::ostream& msg);
// Writes the uuencoded lines of every found part in part order, each part's data
// looked for before the next marker line; false when a part up to the highest, or
// the data of one, is missing (each is reported).
bool write_parts(PieceReader& in, const PartTable& table, std::string_view prefix, int trim_left,
                 LineWriter& out, std::ostream& msg);

void show_usage(std::ostream& msg);
// The whole program: arguments after the program name, messages to msg; the exit status.
int run(const std::vector<std::string>& args, std::ostream& msg);

}  // namespace korvane
