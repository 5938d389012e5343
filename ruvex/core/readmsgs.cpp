// The message catalogue: every text ruvex shows is looked up by number in a table
// loaded once from ruvex.msg. Also the value decoding shared with the ruvex.rc
// reader (quotes and backslash escapes) and the line-end cutter.
#include "ruvex/core/readmsgs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/dosfile.h"

namespace {

constexpr size_t PIECE_CHARS = 254;    // a catalogue line is read in pieces of this
constexpr size_t TEXT_LIMIT = 256;     // most characters of a decoded text

// The leading number of a line, read as a string-to-integer conversion does:
// leading white space, an optional sign, digits up to the first non-digit.
// Values beyond the int range saturate; no digits give 0.
int leading_number(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

// A piece as the line reader saw it: the text up to its first NUL byte.
std::string_view as_c_text(const std::string& piece) {
    size_t nul = piece.find('\0');
    return nul == std::string::npos ? std::string_view(piece) : std::string_view(piece).substr(0, nul);
}

bool is_comment_or_empty(std::string_view line) {
    return !line.empty() && (line[0] == '#' || line[0] == '\n');
}

std::string fallback_text(int n) {
    return "\nMSG # " + std::to_string(n) + "\n";
}

// The conversions of each text by number, from the table of catalogue texts.
constexpr int HIGHEST_NAMED_TEXT = [] {
    int highest = 0;
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES) highest = e.number > highest ? e.number : highest;
    return highest;
}();

constexpr auto CONVERSIONS_BY_NUMBER = [] {
    std::array<std::string_view, HIGHEST_NAMED_TEXT + 1> by_number{};
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES) by_number[size_t(e.number)] = e.conversions;
    return by_number;
}();

constexpr bool numbers_are_distinct() {
    std::array<bool, HIGHEST_NAMED_TEXT + 1> seen{};
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES) {
        if (seen[size_t(e.number)]) return false;
        seen[size_t(e.number)] = true;
    }
    return true;
}
static_assert(numbers_are_distinct(), "two catalogue texts share a number");

}  // namespace

std::string_view up_to_newline(std::string_view line) {
    const size_t cr = line.find('\r');
    if (cr != std::string_view::npos) line = line.substr(0, cr);
    const size_t lf = line.find('\n');
    return lf == std::string_view::npos ? line : line.substr(0, lf);
}

void strip_newline(std::string& line) { line.resize(up_to_newline(line).size()); }

std::optional<std::string> unescape_text(std::string_view text) {
    // The text is a C string: it ends at its first NUL byte.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);

    std::string out;
    size_t i = 0;
    bool quoted = false;
    if (!text.empty() && text[0] == '"') {
        quoted = true;
        i = 1;
    } else if (!text.empty() && text[0] == ' ') {
        i = 1;    // one leading blank is dropped
    }
    const char end_mark = quoted ? '"' : ' ';
    out.reserve(std::min(text.size(), TEXT_LIMIT));
    while (i < text.size() && out.size() < TEXT_LIMIT) {
        // The plain characters up to the next backslash or end mark, as one run.
        size_t run = i;
        while (run < text.size() && text[run] != '\\' && text[run] != end_mark) ++run;
        if (run > i) {
            const size_t take = std::min(run - i, TEXT_LIMIT - out.size());
            out.append(text.data() + i, take);
            i += take;
            continue;
        }
        if (text[i] == end_mark) break;
        if (i + 1 >= text.size()) break;    // a backslash as last character ends the text
        char e = text[i + 1];
        if (e >= '0' && e <= '9') {
            size_t j = i + 1;
            int value = 0;
            int digits = 0;
            while (j < text.size() && digits < 3 && text[j] >= '0' && text[j] <= '9') {
                value = value * 10 + (text[j] - '0');
                ++j;
                ++digits;
            }
            // Three digits below 100 written with a leading zero and a fourth
            // digit behind them: the text is rejected as a whole.
            if (digits == 3 && j < text.size() && text[j] >= '0' && text[j] <= '9' && value < 100)
                return std::nullopt;
            out += static_cast<char>(value % 256);
            i = j;
            continue;
        }
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            default: out += e; break;
        }
        i += 2;
    }
    // A decoded code 0 ends the text, as it would end a C string.
    size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    return out;
}

Outcome<CatalogueStatus> load_catalogue(Catalogue& texts, const std::string& path) {
    // Only a regular file: a FIFO would hold start-up, a device would never end.
    platform::DosFile f = platform::dos_open_regular(path, "r", platform::LineMode::text);
    if (!f) return failed(CatalogueStatus::not_opened, std::string(), errno);

    // One reading gives both the highest number H over all lines that are neither
    // comments nor empty (negative numbers never raise it) and the texts: each
    // numbered line is decoded into its slot, a later line wins and a later rejected
    // line empties the slot. The table then gets its H + 1 slots.
    Catalogue loaded;
    std::string piece;
    int highest = 0;
    try {
        while (platform::read_piece(f, piece, PIECE_CHARS)) {
            std::string_view line = as_c_text(piece);
            if (is_comment_or_empty(line)) continue;
            int n = leading_number(line);
            if (n > highest) highest = n;
            if (highest > CATALOGUE_MAX_NUMBER) {
                platform::dos_close(f);
                return failed(CatalogueStatus::no_memory, std::string());
            }
            size_t colon = line.find(':');
            if (colon == std::string_view::npos || n < 1 || colon + 1 == line.size()) continue;
            // The text ends at its first CR or LF (strip_newline).
            std::string_view text = line.substr(colon + 1);
            size_t end = 0;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
            text = text.substr(0, end);
            std::optional<std::string> decoded = unescape_text(text);
            if (loaded.slots.size() <= size_t(n)) loaded.slots.resize(size_t(n) + 1);
            loaded.slots[size_t(n)] = std::move(decoded);
        }
        loaded.slots.resize(static_cast<size_t>(highest) + 1);
    } catch (const std::bad_alloc&) {
        platform::dos_close(f);
        return failed(CatalogueStatus::no_memory, std::string());
    }
    platform::dos_close(f);
    loaded.highest = highest;
    texts = std::move(loaded);
    return {};
}

const std::string& msg_text(const Catalogue& texts, int n) {
    if (n >= 0 && n <= texts.highest && static_cast<size_t>(n) < texts.slots.size() &&
        texts.slots[static_cast<size_t>(n)])
        return *texts.slots[static_cast<size_t>(n)];
    texts.fallback = fallback_text(n);
    return texts.fallback;
}

std::string conversion_list(std::string_view format) {
    std::string list;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        std::string conv = "%";
        // flags, width, precision
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
        auto skip_number = [&] {
            while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '*')) {
                if (format[i] == '*') {
                    if (!list.empty()) list += ' ';
                    list += '*';
                }
                ++i;
            }
        };
        skip_number();
        if (i < format.size() && format[i] == '.') {
            ++i;
            skip_number();
        }
        // length modifiers, then the conversion character
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos)
            conv += format[i++];
        if (i < format.size()) conv += format[i];
        if (!list.empty()) list += ' ';
        list += conv;
    }
    return list;
}

std::string_view expected_conversions(int n) {
    if (n < 0 || n > HIGHEST_NAMED_TEXT) return {};
    return CONVERSIONS_BY_NUMBER[size_t(n)];
}

std::string string_precisions_removed(std::string_view format, std::vector<int>& precisions) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        out += format[i];
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += format[++i];
            continue;
        }
        size_t j = i + 1;   // past flags and width
        while (j < format.size() && std::string_view("-+ #0123456789").find(format[j]) != std::string_view::npos) ++j;
        size_t k = j;       // past the precision
        int precision = -1;
        if (k < format.size() && format[k] == '.') {
            precision = 0;
            for (++k; k < format.size() && format[k] >= '0' && format[k] <= '9'; ++k) precision = precision * 10 + (format[k] - '0');
        }
        if (k < format.size() && format[k] == 's') {
            out.append(format.substr(i + 1, j - i - 1));
            out += 's';
            precisions.push_back(precision);
            i = k;
        }
    }
    return out;
}

void format_text(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    platform::vformat(out, format, args);
    va_end(args);
}

std::string msg_format(const Catalogue& texts, int n, ...) {
    const std::string& text = msg_text(texts, n);
    if (conversion_list(text) != expected_conversions(n)) return fallback_text(n);
    std::string format = text;   // msg_text's fallback buffer may be reused below
    va_list args;
    va_start(args, n);
    std::string out;
    platform::vformat(out, format.c_str(), args);
    va_end(args);
    return out;
}
