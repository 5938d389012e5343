// The questions of faltex and what is built from the answers: the job parameters,
// the banner, the thirteen-line header template and the confirmation of its header.
#pragma once
#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "faltex/io.h"

namespace faltex {

// Appended after a full stop to callsigns in host names and addresses.
constexpr std::string_view network_domain = "ampr.org";
// Stands in parentheses at the end of the Received line.
constexpr std::string_view mailer_comment = "Faltex 1.0 7plus mailer";

// The answers as typed; the file name names the file on disk as it stands. The
// template and envelope lines built from them are code page 437 (to_cp437).
struct JobParameters {
    std::string dest_call;
    std::string dest_bbs;
    std::string own_call;
    std::string file_name;
    std::string file_ext;
    std::string msg_type;
    std::string parts_text;   // as typed: passed to the encoder
    float parts_count = 0;    // as a number: selects how many jobs are made
};

struct HeaderTemplate {
    std::array<std::string, 13> lines;   // "@@top" ... "/ex"
};

// The opening banner, code page 437 bytes, one entry per line.
std::vector<std::string> banner_lines();

// "p" becomes "P" and "b" becomes "B"; any other answer stays.
std::string normalise_msg_type(std::string_view typed);

HeaderTemplate build_header_template(const JobParameters& job, std::time_t now);

// Clears the screen, shows the banner and asks the six first questions.
Read ask_job_parameters(Console& con, JobParameters& job);
// The two part-count questions.
Read ask_part_count(Console& con, JobParameters& job);

enum class Confirm { accepted, rejected, unreadable, end_of_input };
// Shows lines 2 to 9 of the template and asks whether they are right.
Confirm confirm_header(Console& con, const HeaderTemplate& header);
// The message after an answer other than s, S, n, N, and its pause.
void show_unreadable_confirmation(Console& con);

// Only 10, 20, 30, 40 and 50 (as numbers) are allowed; 0 for any other count.
int allowed_part_count(float parts_count);
// The message after a count that is not allowed, and its pause.
void show_refused_count(Console& con);

}  // namespace faltex
