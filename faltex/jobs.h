// After the header is accepted: the template and envelope files, the 7plus encoder
// call, the queue jobs 1001 onward made from every part file the encoder made, and
// the endings of a run. All files lie in the current directory.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "faltex/dialogue.h"
#include "faltex/io.h"

namespace faltex {

constexpr std::string_view template_file = "faltex.cfg";
constexpr std::string_view envelope_file = "faltex.env";
constexpr int first_job_number = 1001;
// The encoder makes at most this many parts (two hexadecimal digits name them), each
// of at most this many 7plus lines: a part count too small for the file gives more
// parts than asked.
constexpr int most_parts = 255;
constexpr int most_part_lines = 512;

// Destination callsign, sender address, recipient: the lines of the envelope file and
// of every job work file.
std::array<std::string, 3> envelope_lines(const JobParameters& job);

// The lines of the template file: "@@top" and "@@bottom" with nothing between them,
// then the lines after "@@bottom". The encoder keeps only the first 256 characters
// of a top section, which would cut the header: faltex puts the header into each job
// itself (job_header).
std::vector<std::string> template_file_lines(const HeaderTemplate& header);
// Each writes its file as CR LF text (a work file of our own, create_work_file);
// false after reporting the failure.
bool write_template_file(Console& con, const HeaderTemplate& header);
bool write_envelope_file(Console& con, const JobParameters& job);

// Before the encoder runs: false after a report when a part file of the name (from an
// earlier run, which would be taken for one of this run's) or job 1 is already there.
bool check_before_encoding(Console& con, const JobParameters& job);

// "7plus <name>.<ext> -sp <parts> -tb faltex.cfg", the file and the part count each
// one shell word whatever they hold.
std::string encoder_command(const JobParameters& job);
// Runs the encoder and waits; false after reporting that it could not be started.
// status receives its exit status.
bool run_encoder(Console& con, const JobParameters& job, int& status);

// Part k of the encoder: name ".p" and k as two lower-case hexadecimal digits. A
// single part is name ".7pl".
constexpr std::string_view single_part_ext = ".7pl";
std::string part_file_name(std::string_view file_name, int k);
// Job k: 1000 + k and the extension (".wrk" or ".txt").
std::string job_file_name(int k, std::string_view ext);
// The parts the encoder left: the single part, or ".p01" on up to the first gap.
int count_part_files(std::string_view file_name);

// The header of every job text: lines 2 to 10 of the template (the header and the
// empty line that ends it), each ending in eol.
std::string job_header(const HeaderTemplate& header, std::string_view eol);

enum class QueueResult { done, stopped };
struct Queued {
    QueueResult result = QueueResult::stopped;
    int parts = 0;   // parts the encoder made
};
// Makes a job of every part file the encoder made, in order: the job text (the
// header, then the part from its first line that is not empty) and then its work
// file, each complete under a name of its own before it takes the job's name. Stops
// after a report when there is no part, when a part is missing before another one,
// when a job number is taken, or when a file cannot be written.
Queued make_queue_jobs(Console& con, const JobParameters& job, const HeaderTemplate& header);

// The endings, for the parts made against the count confirmed; each removes the work
// files and returns the exit status of the run.
int finish_run(Console& con);
int end_fewer_parts(Console& con, int made);
int end_more_parts(Console& con, int wanted, int made);

}  // namespace faltex
