// After the header is accepted: the template and envelope files, the 7plus encoder
// call, the queue jobs 1001 onward made from the encoder's part files, and the two
// endings of a run. All files lie in the current directory.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "faltex/dialogue.h"
#include "faltex/io.h"

namespace faltex {

constexpr std::string_view template_file = "faltex.cfg";
constexpr std::string_view envelope_file = "faltex.env";
constexpr int first_job_number = 1001;

// Destination callsign, sender address, recipient: the lines of the envelope file and
// of every job work file.
std::array<std::string, 3> envelope_lines(const JobParameters& job);

// Each writes its file as CR LF text; false after reporting the failure.
bool write_template_file(Console& con, const HeaderTemplate& header);
bool write_envelope_file(Console& con, const JobParameters& job);

// "7plus <name>.<ext> -sp <parts> -tb faltex.cfg", the file and the part count each
// one shell word whatever they hold.
std::string encoder_command(const JobParameters& job);
// Runs the encoder and waits; false after reporting that it could not be started.
bool run_encoder(Console& con, const JobParameters& job);

// Part k of the encoder: name ".p" and k as two lower-case hexadecimal digits. A
// single part is name ".7pl".
constexpr std::string_view single_part_ext = ".7pl";
std::string part_file_name(std::string_view file_name, int k);
// Job k: 1000 + k and the extension (".wrk" or ".txt").
std::string job_file_name(int k, std::string_view ext);

enum class QueueResult { done, fewer_parts, stopped };
// Makes jobs 1 to n from the part files, each a job text file (the part file renamed)
// and then its work file; stops at the first part that is missing (fewer_parts from
// part 2 on) and at any job number already taken.
QueueResult make_queue_jobs(Console& con, const JobParameters& job, int n);

// The normal ending and the one when the encoder made fewer parts; each returns the
// exit status of the run.
int finish_run(Console& con);
int end_fewer_parts(Console& con);

}  // namespace faltex
