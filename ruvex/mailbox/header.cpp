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

constexpr unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

bool is_separator_line(std::string_view line, std::string_view separator, bool mmdf) {
    return line.starts_with(separator) || (mmdf && is_mmdf_marker(line));
}

bool is_header_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line.size() < 3;
}

size_t status_letter_position(std::string_view line) {
    constexpr std::string_view name = "Status:";
    if (line.size() <= name.size() || !starts_with_nocase(line, name)) return std::string_view::npos;
    size_t i = name.size();
    if (line[i] != ' ' && line[i] != '\t') return std::string_view::npos;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == '\r' || line[i] == '\n') return std::string_view::npos;
    return i;
}

namespace {

// The known names as 64-bit words for a compare of eight bytes at a time: the name in
// lower case, a fold mask with 0x20 where the name has a letter (a byte ORed with 0x20
// equals a lower-case letter only when it is that letter in either case) and a care
// mask over the name's bytes in its last word.
constexpr size_t NAME_WORDS = 4;   // the longest name has 26 bytes
struct NameKey {
    uint64_t name[NAME_WORDS] = {};
    uint64_t fold[NAME_WORDS] = {};
    uint64_t care[NAME_WORDS] = {};
    uint8_t words = 0;
    uint8_t length = 0;
    HeaderKind kind = HDR_OTHER;
};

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

constexpr NameTables make_name_tables() {
    NameTables t{};
    for (size_t i = 0; i < std::size(HEADER_NAMES); ++i) {
        const std::string_view name = HEADER_NAMES[i].name;
        NameKey& k = t.keys[i];
        k.length = uint8_t(name.size());
        k.words = uint8_t((name.size() + 7) / 8);
        k.kind = HEADER_NAMES[i].kind;
        for (size_t j = 0; j < name.size(); ++j) {
            const unsigned char c = lower(static_cast<unsigned char>(name[j]));
            const unsigned shift = unsigned(8 * (j % 8));
            k.name[j / 8] |= uint64_t(c) << shift;
            if (c >= 'a' && c <= 'z') k.fold[j / 8] |= uint64_t(0x20) << shift;
            k.care[j / 8] |= uint64_t(0xff) << shift;
        }
        const unsigned char c = static_cast<unsigned char>(name[0]);
        for (unsigned char form : {lower(c), static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)}) {
            NamesByFirst& n = t.by_first[form];
            if (n.count == 0 || n.index[n.count - 1] != i) n.index[n.count++] = uint8_t(i);
        }
    }
    return t;
}

constexpr NameTables NAME_TABLES = make_name_tables();

uint64_t load_word(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;   // little-endian: byte j of the line is bits 8j..8j+7, as in the keys
}

// line begins with the key's name in any case; line is longer than the name.
bool matches_name(std::string_view line, const NameKey& k) {
    if (std::endian::native != std::endian::little || line.size() < size_t(k.words) * 8) return starts_with_nocase(line, HEADER_NAMES[&k - NAME_TABLES.keys].name);
    for (size_t w = 0; w < k.words; ++w)
        if (((load_word(line.data() + 8 * w) & k.care[w]) | k.fold[w]) != k.name[w]) return false;
    return true;
}

}  // namespace

HeaderKind classify_prefix(std::string_view line, std::string_view separator) {
    if (separator.empty()) return HDR_SEPARATOR;
    if (line.empty()) return HDR_OTHER;
    // The first byte first: most lines differ there, without a call to compare.
    if (line[0] == separator[0] && line.starts_with(separator)) return HDR_SEPARATOR;
    const NamesByFirst& names = NAME_TABLES.by_first[static_cast<unsigned char>(line[0])];
    for (uint8_t i = 0; i < names.count; ++i) {
        const NameKey& k = NAME_TABLES.keys[names.index[i]];
        if (line.size() > k.length && is_white(line[k.length]) && matches_name(line, k)) return k.kind;
    }
    return HDR_OTHER;
}

HeaderKind classify_line_with(std::string_view line, std::string_view separator, bool mmdf) {
    if (mmdf && is_mmdf_marker(line)) return HDR_SEPARATOR;
    return classify_prefix(line, separator);
}

HeaderKind classify_line(std::string_view line) {
    const Settings& s = settings();
    return classify_line_with(line, s.separator(), s.mmdf[s.transport]);
}

std::optional<std::string_view> short_date(std::string_view line) {
    // Characters past the end read as the end of the text, as a C string would.
    auto at = [&](size_t i) -> char { return i < line.size() ? line[i] : '\0'; };
    size_t p = line.find(',');
    p = (p == std::string_view::npos) ? 6 : p + 1;
    while (at(p) == ' ') ++p;
    if (p >= line.size() || line.size() - p < 17) return std::nullopt;

    // Twelve characters at most, gathered in place.
    static char out[12];
    size_t n = 0;
    auto add = [&](char c) { out[n++] = c; };
    add(at(p) == '0' ? ' ' : at(p));
    add(at(p + 1));
    add(' ');
    p += 2;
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
    if (at(p + 1) == ':') {
        add(' ');
    } else {
        add(at(p));
        ++p;
    }
    for (int i = 0; i < 4; ++i) add(at(p + i));
    return std::string_view(out, size_t(std::find(out, out + n, '\0') - out));
}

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
    if (previous_hidden && !line.empty() && is_white(line[0])) return true;
    int count = 0;
    for (const std::string& w : words) {
        // An empty word hides nothing (it would be a prefix of every line).
        if (!w.empty() && line.substr(0, w.size()) == w) ++count;
    }
    previous_hidden = count != 0;
    return previous_hidden;
}
