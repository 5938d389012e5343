// korvane: finds the parts of a uuencoded posting by their marker lines and writes
// their data lines in part order into the ".uu" file. The input is read twice: once
// through to record positions, then once per part from its recorded position.
#include "korvane/merge.h"

#include <algorithm>
#include <climits>

#include "platform/files.h"

namespace korvane {

namespace {

const char* const USAGE_LINES[] = {
    "korvane, the uuencoded part merger.  Version Dec 13 1993",
    "",
    "This takes an inputfile containing uuencoded fragments and writes them",
    "to an outputfile in sorted order.  The email header information is also",
    nullptr,  // the line with the maximum number of parts
    "",
    "Usage:  inputfile part_number_prefix trim_left",
    "",
    "The outputfile name is the same as inputfile with extension .uu.",
    "Part number prefix is the character string preceding the part number",
    "in the file.  The default is \"Part \".  This is case sensitive.",
    "Trim left is the number of characters to ignore at the beginning of",
    "each line.  Default 0.",
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two names stand for one file: equal as written, or (where the file system folds
// letter case or a link leads to the input) the same existing file.
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    return platform::same_file(a, b);
}

// A marker line of some part: the prefix and a part number that is recorded.
bool is_marker_line(std::string_view text, std::string_view prefix) {
    unsigned number = 0;
    return marker_number(text, prefix, number) && number >= 1 && number <= static_cast<unsigned>(MAX_PARTS);
}

// Reads pieces until the first line of part p: "begin " for part 1, a uuencoded line
// that carries data for every other part. The start must come before the next marker
// line, or the part would take another part's data.
bool find_start_line(PieceReader& in, int p, std::string_view prefix, int trim_left, Piece& piece) {
    while (read_piece(in, piece)) {
        std::string_view text = from_column(piece.text, trim_left);
        if (p == 1 ? text.starts_with("begin ") : uuencoded_bytes(text) > 0) {
            return true;
        }
        if (is_marker_line(piece.text, prefix)) {
            return false;
        }
    }
    return false;
}

// Writes a piece from column trim_left on. A line that ends in CR LF goes out as it
// stands in the input, so that a run of such lines needs no copying.
void write_piece(const PieceReader& in, const Piece& piece, int trim_left, LineWriter& out) {
    std::string_view text = from_column(piece.text, trim_left);
    if (pieces_stay_valid(in) && piece.raw.size() == piece.text.size() + 2) {
        write_span(out, piece.raw.substr(piece.raw.size() - text.size() - 2));
    } else {
        write_line(out, text, piece.line_end);
    }
}

// Copies a part from its start line on: its uuencoded lines that carry data and, in
// the highest part, the empty line and the "end" line that close the data. Any other
// line ends the part and is not written. Returns the number of lines written.
unsigned copy_part(PieceReader& in, Piece piece, bool last, int trim_left, LineWriter& out) {
    // Full-length lines that go out as they stand (or with CR LF for LF) are passed
    // over in runs rather than one by one.
    const bool unchanged = pieces_stay_valid(in) && trim_left <= 0;
    unsigned count = 0;
    bool line_ended = true;
    for (;;) {
        write_piece(in, piece, trim_left, out);
        ++count;
        line_ended = piece.line_end;
        std::string_view text = from_column(piece.text, trim_left);
        if (last && text.starts_with("end")) {
            break;
        }
        if (unchanged) {
            if (LineRun run = take_data_lines(in); run.lines > 0) {
                if (run.crlf) {
                    write_span(out, run.bytes);
                } else {
                    write_lf_run(out, run);
                }
                count += static_cast<unsigned>(run.lines);
                line_ended = true;
            }
        }
        if (!read_piece(in, piece)) {
            break;
        }
        text = from_column(piece.text, trim_left);
        const int bytes = uuencoded_bytes(text);
        if (!(bytes > 0 || (last && (bytes == 0 || text.starts_with("end"))))) {
            break;
        }
    }
    // A part that stops inside a long line or at an input without a final line
    // end still ends its last line, so the next part does not run on into it.
    if (!line_ended) {
        write_line(out, {}, true);
    }
    flush_span(out);
    return count;
}

}  // namespace

int parse_trim_left(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

bool parse_arguments(const std::vector<std::string>& args, Arguments& out) {
    if (args.empty() || args[0].starts_with("?")) {
        return false;
    }
    out = Arguments{};
    out.inputfile = args[0];
    if (args.size() > 1) {
        out.part_number_prefix = args[1];
    }
    if (args.size() > 2) {
        out.trim_left = parse_trim_left(args[2]);
    }
    return true;
}

std::string output_name_for(const std::string& inputfile) {
    std::size_t sep = inputfile.rfind('/');
    if (sep == std::string::npos) {
        sep = inputfile.rfind('\\');
    }
    std::size_t base = sep == std::string::npos ? 0 : sep + 1;
    std::size_t dot = inputfile.rfind('.');
    std::string name = inputfile;
    if (dot != std::string::npos && dot >= base) {
        name.resize(dot);
    }
    name += ".uu";
    // Never the input itself: writing the output would empty it.
    while (same_file(name, inputfile)) {
        name += "u";
    }
    return name;
}

std::string_view from_column(std::string_view text, int trim_left) {
    std::size_t column = static_cast<std::size_t>(std::max(trim_left, 0));
    return column < text.size() ? text.substr(column) : std::string_view();
}

bool marker_number(std::string_view line, std::string_view prefix, unsigned& number) {
    std::size_t at = line.find(prefix);
    if (at == std::string_view::npos) {
        return false;
    }
    std::size_t i = at + prefix.size();
    while (i < line.size() && is_blank(line[i])) {
        ++i;
    }
    unsigned long long value = 0;
    for (; i < line.size() && is_digit(line[i]); ++i) {
        value = std::min<unsigned long long>(value * 10 + static_cast<unsigned>(line[i] - '0'),
                                             UINT_MAX);
    }
    number = static_cast<unsigned>(value);
    return true;
}

int find_parts(PieceReader& in, std::string_view prefix, PartTable& table, std::ostream& msg) {
    msg << "Searching for parts...\n";
    table.position.fill(NO_POSITION);
    table.highest = 0;
    // Only pieces where the prefix may stand are read; the rest is passed over.
    TextSearch search = make_text_search(prefix);
    Piece piece;
    while (skip_to_text(in, search) && read_piece(in, piece)) {
        unsigned number = 0;
        if (!marker_number(piece.text, prefix, number)) {
            continue;
        }
        if (number < 1 || number > static_cast<unsigned>(MAX_PARTS)) {
            msg << "  part number " << number << " ignored\n";
            continue;
        }
        table.position[number] = reader_tell(in);
        table.highest = std::max(table.highest, static_cast<int>(number));
        msg << "  found part " << number << "\n";
    }
    return table.highest;
}

bool write_parts(PieceReader& in, const PartTable& table, std::string_view prefix, int trim_left,
                 LineWriter& out, std::ostream& msg) {
    msg << "Writing parts...\n";
    bool complete = true;
    for (int p = 1; p <= table.highest; ++p) {
        if (table.position[p] == NO_POSITION) {
            // Parts missing one after another are named in one line.
            int last = p;
            while (table.position[last + 1] == NO_POSITION) {
                ++last;
            }
            if (last == p) {
                msg << "  part " << p << " not found\n";
            } else {
                msg << "  parts " << p << " to " << last << " not found\n";
            }
            complete = false;
            p = last;
            continue;
        }
        Piece piece;
        if (!reader_seek(in, table.position[p]) || !find_start_line(in, p, prefix, trim_left, piece)) {
            msg << "  no data found for part " << p << "\n";
            complete = false;
            continue;
        }
        unsigned count = copy_part(in, piece, p == table.highest, trim_left, out);
        msg << "  wrote " << count << " lines for part " << p << "\n";
    }
    return complete;
}

void show_usage(std::ostream& msg) {
    for (const char* line : USAGE_LINES) {
        if (line == nullptr) {
            msg << "removed.  Maximum " << MAX_PARTS << " parts.\n";
        } else {
            msg << line << "\n";
        }
    }
}

int run(const std::vector<std::string>& args, std::ostream& msg) {
    Arguments arguments;
    if (!parse_arguments(args, arguments)) {
        show_usage(msg);
        return EXIT_DONE;
    }
    const std::string outputfile = output_name_for(arguments.inputfile);

    PieceReader in;
    platform::FileStatus input;
    if ((platform::path_status(arguments.inputfile, input) && input.directory) ||
        !open_reader(in, arguments.inputfile)) {
        msg << "unable to read '" << arguments.inputfile << "'" << std::flush;
        return EXIT_UNREADABLE;
    }
    PartTable table;
    if (find_parts(in, arguments.part_number_prefix, table, msg) == 0) {
        msg << "No parts found.  Check the part_name_prefix.\n" << std::flush;
        return EXIT_NO_PARTS;
    }
    LineWriter out;
    if (!open_writer(out, outputfile)) {
        msg << "unable to write '" << outputfile << "'" << std::flush;
        return EXIT_UNWRITABLE;
    }
    const bool complete = write_parts(in, table, arguments.part_number_prefix, arguments.trim_left, out, msg);
    // Output lost on the way to the disk is a failure, not a finished run.
    if (!close_writer(out)) {
        msg << "unable to write '" << outputfile << "'" << std::flush;
        return EXIT_UNWRITABLE;
    }
    msg << "done." << std::flush;
    // A part that is missing leaves the output incomplete: the run says so.
    return complete ? EXIT_DONE : EXIT_INCOMPLETE;
}

}  // namespace korvane
