// Header line recognition: separator lines and MMDF markers, the known header names,
// the short index date, address and comment of an address line, and the weedout rule.
// None of these keeps state; the separator and MMDF flag come from the settings.
#include "ruvex/mailbox/header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ruvex/core/settings.h"

// Decides what a single line of a mailbox is and takes the date, address or hiding decision out of
// it. The list of known names is turned at compile time into lookup tables: comparison keys of
// 64-bit words, and for each possible first byte the few names that can match. classify_line takes
// separator and marker flag from the settings and passes them down through classify_line_with to
// classify_prefix. LineKinds copies the same tables, narrowed to the kinds its caller wants, so
// both routes rest on one list.
constexpr HeaderName HEADER_NAMES[11] = {
    {"From:", HDR_FROM},
    {"To:", HDR_TO},
    {"Date:", HDR_DATE},
    {"Message-Id:", HDR_MESSAGE_ID},
    {"Subject:", HDR_SUBJECT},
    {"Reply-To:", HDR_REPLY_TO},
    {"Sender:", HDR_SENDER},
    {"Status:", HDR_STATUS},
    {"Content-Type:", HDR_CONTENT_TYPE},
    {"Content-Transfer-Encoding:", HDR_ENCODING},
    {"MIME-Version:", HDR_MIME_VERSION},
};

namespace {

constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Handles ASCII only and is constexpr, because the tables are built with it at compile time and
// must not depend on a locale.
constexpr unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

using header_names::is_white;
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Both fields only accumulate, so a line cut at any point gives the same answer as the whole line.
// Nothing resets them: each line needs a fresh MarkerScan.
void MarkerScan::feed(std::string_view piece) {
    for (char c : piece) {
        if (c == '\x01') ++soh;
        else if (c != '\r' && c != '\n') clean = false;
    }
}

bool is_mmdf_marker(std::string_view line) {
    MarkerScan scan;
    scan.feed(line);
    return scan.is_marker();
}

// An empty separator is a prefix of any line, so every line then counts as a separator, as in
// classify_prefix.
bool is_separator_line(std::string_view line, std::string_view separator, bool mmdf) {
    return line.starts_with(separator) || (mmdf && is_mmdf_marker(line));
}

namespace {
constexpr std::string_view STATUS_NAME = "Status:";
}

// "Status: R" gives 8, the index of the R; "Status:R" gives npos because no blank follows the
// colon. The name itself is not checked here, only skipped by its length.
size_t status_letter_after_name(std::string_view line) {
    size_t i = STATUS_NAME.size();
    if (line.size() <= i) return std::string_view::npos;
    if (line[i] != ' ' && line[i] != '\t') return std::string_view::npos;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == '\r' || line[i] == '\n') return std::string_view::npos;
    return i;
}

namespace {

using header_names::NameKey;

// The known names by their first letter in either case, in the order of the list: a
// header line is compared with the few that begin as it does (no name is a prefix of
// another, so at most one can match and the order is kept).
struct NamesByFirst {
    uint8_t count = 0;
    uint8_t index[std::size(HEADER_NAMES)] = {};
};

struct NameTables {
    NameKey keys[std::size(HEADER_NAMES)];
    NamesByFirst by_first[256];
};

// For "To:" the key has length 3, one word, the bytes "to:" from the lowest upwards, fold 0x2020
// and care 0xffffff. The longest name, 26 bytes, needs (26 + 7) / 8 = 4 words, which is all that
// NAME_WORDS provides; a name over 32 bytes would need that raised.
constexpr NameTables make_name_tables() {
    NameTables t{};
    for (size_t i = 0; i < std::size(HEADER_NAMES); ++i) {
        const std::string_view name = HEADER_NAMES[i].name;
        NameKey& k = t.keys[i];
        k.length = uint8_t(name.size());
        k.words = uint8_t((name.size() + 7) / 8);
        k.kind = HEADER_NAMES[i].kind;
        k.text = name;
        for (size_t j = 0; j < name.size(); ++j) {
            const unsigned char c = lower(static_cast<unsigned char>(name[j]));
            const unsigned shift = unsigned(8 * (j % 8));
            k.name[j / 8] |= uint64_t(c) << shift;
            // Only letters are folded. With 0x20 set for the colon too, a byte 0x1A would pass as
            // ':' (0x3A).
            if (c >= 'a' && c <= 'z') k.fold[j / 8] |= uint64_t(0x20) << shift;
            k.care[j / 8] |= uint64_t(0xff) << shift;
        }
        const unsigned char c = static_cast<unsigned char>(name[0]);
        for (unsigned char form : {lower(c), static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)}) {
            NamesByFirst& n = t.by_first[form];
            // A first character that is no letter has the same form twice. Since i only grows,
            // comparing with the last entry is enough to keep a name from being listed double.
            if (n.count == 0 || n.index[n.count - 1] != i) n.index[n.count++] = uint8_t(i);
        }
    }
    return t;
}

constexpr NameTables NAME_TABLES = make_name_tables();

}  // namespace

// Serves lines too short for whole-word loads, such as "To: x" with 5 bytes against a word of 8,
// and machines that are not little-endian. The caller has already checked the white space after
// the name.
bool header_names::matches_slowly(std::string_view line, const NameKey& k) { return starts_with_nocase(line, k.text); }

// For "From " the care mask covers five bytes, 0xffffffffff. Both words stay 0 when the separator
// does not fit, which sends begins_with_separator to the plain string compare.
LineKinds::LineKinds(std::string_view sep, bool marker, uint32_t wanted) : separator(sep), mmdf(marker) {
    if (std::endian::native == std::endian::little && !separator.empty() && separator.size() <= 8) {
        for (size_t j = 0; j < separator.size(); ++j) {
            separator_word |= uint64_t(static_cast<unsigned char>(separator[j])) << (8 * j);
            separator_care |= uint64_t(0xff) << (8 * j);
        }
    }
    for (size_t i = 0; i < std::size(HEADER_NAMES); ++i) keys[i] = NAME_TABLES.keys[i];
    for (int c = 0; c < 256; ++c) {
        First& f = first[c];
        f.separator = !separator.empty() && static_cast<unsigned char>(separator[0]) == c;
        const NamesByFirst& names = NAME_TABLES.by_first[c];
        // First::index has room for four names. The fullest letter is S with three (Subject,
        // Sender, Status), so more than one further name in S needs a larger array.
        for (uint8_t i = 0; i < names.count; ++i)
            if (wanted & (uint32_t(1) << NAME_TABLES.keys[names.index[i]].kind)) f.index[f.count++] = names.index[i];
    }
}

HeaderKind classify_prefix(std::string_view line, std::string_view separator) {
    // This test comes before the one for an empty line, so an empty separator makes even an empty
    // line a separator; it also guards separator[0] below.
    if (separator.empty()) return HDR_SEPARATOR;
    if (line.empty()) return HDR_OTHER;
    // The first byte first: most lines differ there, without a call to compare.
    if (line[0] == separator[0] && line.starts_with(separator)) return HDR_SEPARATOR;
    const NamesByFirst& names = NAME_TABLES.by_first[static_cast<unsigned char>(line[0])];
    for (uint8_t i = 0; i < names.count; ++i) {
        const NameKey& k = NAME_TABLES.keys[names.index[i]];
        if (header_names::matches(line, k)) return k.kind;
    }
    return HDR_OTHER;
}

HeaderKind classify_line_with(std::string_view line, std::string_view separator, bool mmdf) {
    if (mmdf && is_mmdf_marker(line)) return HDR_SEPARATOR;
    return classify_prefix(line, separator);
}

HeaderKind classify_line(const Settings& s, std::string_view line) {
    return classify_line_with(line, s.separator(), s.mmdf[s.transport]);
}

// "Date: Fri, 03 Jan 2020 12:30:00 +0000" becomes " 3 Jan 12:30": the text up to the comma, the
// year, the seconds and the zone are dropped.
std::optional<ShortDate> short_date(std::string_view line) {
    // Characters past the end read as the end of the text, as a C string would.
    auto at = [&](size_t i) -> char { return i < line.size() ? line[i] : '\0'; };
    // Without a weekday and its comma the date is taken to start at index 6, just after "Date: ".
    size_t p = line.find(',');
    p = (p == std::string_view::npos) ? 6 : p + 1;
    while (at(p) == ' ') ++p;
    // p can lie beyond the end of a short line, so it is compared first; otherwise the unsigned
    // subtraction would wrap to a huge length.
    if (p >= line.size() || line.size() - p < 17) return std::nullopt;

    // Twelve characters at most, gathered in place.
    ShortDate d;
    char* out = d.text;
    size_t n = 0;
    auto add = [&](char c) { out[n++] = c; };
    add(at(p) == '0' ? ' ' : at(p));
    add(at(p + 1));
    add(' ');
    p += 2;
    // The numeric form, as in "03.01.2020 12:30:00": month 01 becomes "Jan", and the step of 3
    // passes two month digits and the second dot, leaving p at the year.
    if (at(p) == '.') {
        ++p;
        int month = 0;
        if (is_digit(at(p))) {
            month = at(p) - '0';
            if (is_digit(at(p + 1))) month = month * 10 + (at(p + 1) - '0');
        }
        // A month number without a name shows as blanks.
        for (char c : (month >= 1 && month <= 12) ? MONTH_NAMES[month - 1] : std::string_view("   ")) add(c);
        p += 3;
    } else {
        while (at(p) == ' ') ++p;
        for (int i = 0; i < 3; ++i) add(at(p + i));
        p += 3;
        while (at(p) == ' ') ++p;
    }
    while (is_digit(at(p))) ++p;
    while (p < line.size() && is_white(line[p])) ++p;
    add(' ');
    // An hour of one digit gets a leading blank and p stays on it, so the four characters copied
    // next are "9:05"; with "12:30" the 1 goes out first and "2:30" follows. Either way the text
    // comes to 12 characters, exactly the size of d.text.
    if (at(p + 1) == ':') {
        add(' ');
    } else {
        add(at(p));
        ++p;
    }
    for (int i = 0; i < 4; ++i) add(at(p + i));
    // A time cut off by the end of the line has put NUL characters into the text; the size stops
    // before the first of them.
    d.size = static_cast<unsigned char>(std::find(out, out + n, '\0') - out);
    return d;
}

// The comment is searched for independently of the address, so it can be filled in even when
// nothing is returned. Parentheses do not nest: "(a (b) c)" yields "a (b". An empty pair "<>"
// returns an empty string, not nothing.
std::optional<std::string> parse_address(std::string_view line, std::string* comment) {
    if (comment) {
        size_t open = line.find('(');
        if (open != std::string_view::npos) {
            size_t close = line.find(')', open + 1);
            if (close != std::string_view::npos)
                comment->assign(line.substr(open + 1, close - open - 1));
        }
    }
    size_t lt = line.find('<');
    if (lt == std::string_view::npos) return std::nullopt;
    size_t gt = line.find('>', lt + 1);
    if (gt == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(lt + 1, gt - lt - 1));
}

bool weedout_hides(std::string_view line, const std::vector<std::string>& words,
                   bool& previous_hidden) {
    // Returning here leaves the flag set, so a second and third folded line stay hidden too. A
    // continuation of a shown line goes on to the word test like any other line.
    if (previous_hidden && !line.empty() && is_white(line[0])) return true;
    int count = 0;
    for (const std::string& w : words) {
        // An empty word hides nothing (it would be a prefix of every line).
        if (!w.empty() && line.substr(0, w.size()) == w) ++count;
    }
    previous_hidden = count != 0;
    return previous_hidden;
}
