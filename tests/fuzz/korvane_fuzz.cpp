// Fuzz target for korvane on whole postings: any bytes as the input file (the first
// byte chooses the prefix and the trim count) are searched and written out twice,
// through the mapped input with its fast ways and through plain buffered reading;
// both must give the same messages and the same output, made of CR LF lines that are
// begin lines, uuencoded lines and end lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "korvane/merge.h"
#include "korvane/pieces.h"
#include "support/files.h"

namespace {

using fuzz::check;

struct Merged {
    std::string messages, output;
    bool complete = false;
};

Merged merge(const std::string& input, const std::string& output, const std::string& prefix,
             int trim_left, korvane::ReadMode mode) {
    korvane::PieceReader in;
    check(korvane::open_reader(in, input, mode));
    korvane::PartTable table;
    std::ostringstream msg;
    Merged merged;
    if (korvane::find_parts(in, prefix, table, msg) > 0) {
        korvane::LineWriter out;
        check(korvane::open_writer(out, output));
        merged.complete = korvane::write_parts(in, table, prefix, trim_left, out, msg);
        check(korvane::close_writer(out));
        merged.output = read_file(output);
    }
    merged.messages = msg.str();
    return merged;
}

// Every output line ends in CR LF; where no input line is cut into pieces, each is a
// begin line, a uuencoded line or an end line.
void check_output(const std::string& output, bool whole_lines) {
    check(output.empty() || output.ends_with("\r\n"));
    if (!whole_lines) return;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        std::string_view line(output.data() + start, end - start);
        check(line.starts_with("begin ") || line.starts_with("end") || korvane::uuencoded_bytes(line) >= 0);
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const prefixes[] = {"Part ", "part ", "[", ""};
    const std::string prefix = prefixes[data[0] & 3];
    const int trim_left = static_cast<int>((data[0] >> 2) & 3) - 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static const std::string dir = fuzz::make_work_dir("korvane-fuzz");
    const std::string input = dir + "/post.txt", output = dir + "/post.uu";
    write_file(input, std::string(bytes));
    Merged fast = merge(input, output, prefix, trim_left, korvane::ReadMode::mapped);
    Merged plain = merge(input, output, prefix, trim_left, korvane::ReadMode::buffered);
    check(fast.messages == plain.messages);
    check(fast.output == plain.output);
    check(fast.complete == plain.complete);
    // Lines of at most 253 characters are never cut (a CR LF line of 254 is one piece).
    bool whole_lines = true;
    size_t line_start = 0;
    for (size_t i = 0; i <= bytes.size() && whole_lines; ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            whole_lines = i - line_start <= 253;
            line_start = i + 1;
        }
    }
    check_output(fast.output, whole_lines);
    // The whole program on the same input: it reports as the parts did.
    std::ostringstream msg;
    const int status = korvane::run({input, prefix, std::to_string(trim_left)}, msg);
    const bool found = fast.messages.find("Writing parts...") != std::string::npos;
    const int want = !found ? korvane::EXIT_NO_PARTS
                            : fast.complete ? korvane::EXIT_DONE : korvane::EXIT_INCOMPLETE;
    check(status == want);
    check(msg.str().starts_with(fast.messages));
    unlink(output.c_str());
    unlink(input.c_str());
    return 0;
}
