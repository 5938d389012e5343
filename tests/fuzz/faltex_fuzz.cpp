// Fuzz target for faltex's answer parsers: every line of any bytes goes through the
// answer rule and the number rule, and the bytes as typed input through the whole
// dialogue up to the confirmation; answers hold together with the line they came from
// and no header line of the template holds a line end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "faltex/dialogue.h"
#include "fuzz_support.h"
#include "faltex/io.h"
#include "faltex/jobs.h"

namespace {

using fuzz::check;

void check_answer(std::string_view line) {
    std::optional<std::string> answer = faltex::parse_answer(line);
    if (!answer) return;
    check(answer->size() <= line.size());
    check(answer->find('\0') == std::string::npos);
    const size_t first = line.find_first_not_of(" \t\n");
    const bool quoted = first != std::string_view::npos && line[first] == '"';
    if (!quoted) {
        check(answer->find(',') == std::string::npos);
        check(answer->empty() || (answer->back() != ' ' && answer->front() != ' ' && answer->front() != '\t'));
    }
    // The same answer typed in quotes is taken as it stands.
    if (answer->find('"') == std::string::npos) {
        std::optional<std::string> again = faltex::parse_answer("\"" + *answer + "\"");
        check(again && *again == *answer);
    }
    std::optional<float> number = faltex::parse_number(*answer);
    if (number) check(std::isfinite(*number));
    (void)faltex::allowed_part_count(number.value_or(0));
    check(faltex::to_cp437(*answer).size() <= answer->size());
}

// The dialogue reading the bytes as typed lines, output thrown away.
void dialogue(std::string_view bytes) {
    std::string typed(bytes);
    faltex::Console con;
    con.in = typed.empty() ? std::fopen("/dev/null", "r") : fmemopen(typed.data(), typed.size(), "r");
    con.out = std::fopen("/dev/null", "w");
    con.err = con.out;
    con.short_pause_ms = con.long_pause_ms = 0;
    con.now = [] { return std::time_t(1141302605); };
    if (!con.in || !con.out) std::abort();
    faltex::JobParameters job;
    if (faltex::ask_job_parameters(con, job) == faltex::Read::ok &&
        faltex::ask_part_count(con, job) == faltex::Read::ok) {
        const faltex::HeaderTemplate header = faltex::build_header_template(job, con.now());
        for (const std::string& line : header.lines) check(line.find('\n') == std::string::npos);
        // The header of every job ends with its one empty line, whatever was typed.
        const std::string job_header = faltex::job_header(header, "\n");
        check(job_header.ends_with("\n\n") && job_header.find("\n\n") == job_header.size() - 2);
        (void)faltex::confirm_header(con, header);
        (void)faltex::envelope_lines(job);
    }
    std::fclose(con.in);
    std::fclose(con.out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        check_answer(bytes.substr(start, end - start));
        start = end + 1;
    }
    dialogue(bytes);
    return 0;
}
