// What ruvex knows about mailbox and header lines: separator lines and MMDF markers,
// the eleven known header names, the short index date, the address and comment of an
// address line, address lists, and the weedout rule that hides header lines on
// display and copy.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Settings;

enum HeaderKind {
    HDR_FROM = 1,
    HDR_TO = 2,
    HDR_DATE = 3,
    HDR_MESSAGE_ID = 4,
    HDR_SUBJECT = 5,
    HDR_SEPARATOR = 6,
    HDR_SENDER = 8,
    HDR_REPLY_TO = 9,
    HDR_OTHER = 10,
    HDR_STATUS = 11,
    HDR_CONTENT_TYPE = 13,
    HDR_ENCODING = 14,
    HDR_MIME_VERSION = 15,
};

// The known header names in the order they are compared.
struct HeaderName {
    std::string_view name;   // colon included
    HeaderKind kind;
};
extern const HeaderName HEADER_NAMES[11];

// The kind of a mailbox line under the active transport's separator and MMDF flag.
// The line may still end in its line end. The separator string is compared as it
// stands, letter case included: delivery agents quote a body line that begins with
// "From " as ">From ", never one that begins with "from ".
HeaderKind classify_line(const Settings& s, std::string_view line);
// The same with the separator and MMDF flag given.
HeaderKind classify_line_with(std::string_view line, std::string_view separator, bool mmdf);
// Whether classify_line_with would call the line a separator (the test alone).
bool is_separator_line(std::string_view line, std::string_view separator, bool mmdf);
// The separator-string and header-name tests only (no MMDF marker test); for callers
// that made the marker test over a line themselves (a line read in pieces).
HeaderKind classify_prefix(std::string_view line, std::string_view separator);

// A folded continuation of the header line above it: a blank or a tab first.
inline bool is_continuation(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The end of a header: a line shorter than 3 characters once its line end (a line
// feed, or a carriage return and a line feed) is taken off, unless it is a folded
// continuation (a blank or a tab first, and a character other than those after it,
// as " !" is). Scan, copy, display and write-back all end a header here.
inline bool is_header_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (line.size() >= 3) return false;
    return !is_continuation(line) || line.find_first_not_of(" \t") == std::string_view::npos;
}
// A status line is "Status:" (any case) followed by a blank or a tab; its letter is the
// first character after those blanks and tabs. For a line known to begin with "Status:"
// in some case (classified so): the letter's position in the line, or npos when a blank
// does not follow the name or the line ends before a letter.
size_t status_letter_after_name(std::string_view line);

// The MMDF marker test, fed with a line in one or more pieces: three or more Ctrl-A
// characters and nothing else but carriage returns and line feeds.
struct MarkerScan {
    bool clean = true;
    size_t soh = 0;
    void feed(std::string_view piece);
    bool is_marker() const { return clean && soh >= 3; }
};
bool is_mmdf_marker(std::string_view line);

namespace header_names {

inline bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A known name as 64-bit words for a compare of eight bytes at a time: the name in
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
    std::string_view text;   // the name as listed
};

inline uint64_t load_word(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;   // little-endian: byte j of the line is bits 8j..8j+7, as in the keys
}

bool matches_slowly(std::string_view line, const NameKey& k);

// The line begins with the key's name in any case, followed by a white-space character.
inline bool matches(std::string_view line, const NameKey& k) {
    if (line.size() <= k.length || !is_white(line[k.length])) return false;
    if (std::endian::native != std::endian::little || line.size() < size_t(k.words) * 8)
        return matches_slowly(line, k);
    for (size_t w = 0; w < k.words; ++w)
        if (((load_word(line.data() + 8 * w) & k.care[w]) | k.fold[w]) != k.name[w]) return false;
    return true;
}

}  // namespace header_names

// The line kinds that one caller tells apart, prepared once for a separator string
// and MMDF flag (a scan prepares them for each mailbox): of() gives what
// classify_line_with gives, except that known names whose kind is not wanted are
// not looked for (such lines come back as HDR_OTHER). The candidates are found by the
// line's first byte, so most lines take one compare of eight bytes, or none.
struct LineKinds {
    // wanted: a bit (1 << kind) for each header kind to tell apart.
    LineKinds(std::string_view separator, bool mmdf, uint32_t wanted);
    HeaderKind of(std::string_view line) const {
        if (mmdf && is_mmdf_marker(line)) return HDR_SEPARATOR;
        return of_prefix(line);
    }
    // Without the MMDF marker test (for a line whose marker test was made in pieces).
    HeaderKind of_prefix(std::string_view line) const {
        if (separator.empty()) return HDR_SEPARATOR;
        if (line.empty()) return HDR_OTHER;
        const First& f = first[static_cast<unsigned char>(line[0])];
        if (f.separator && begins_with_separator(line)) return HDR_SEPARATOR;
        for (uint8_t i = 0; i < f.count; ++i)
            if (header_names::matches(line, keys[f.index[i]])) return keys[f.index[i]].kind;
        return HDR_OTHER;
    }
    // The separator test alone (is_separator_line).
    bool separates(std::string_view line) const {
        return begins_with_separator(line) || (mmdf && is_mmdf_marker(line));
    }
    bool begins_with_separator(std::string_view line) const {
        if (separator_word && line.size() >= 8)
            return (header_names::load_word(line.data()) & separator_care) == separator_word;
        return line.starts_with(separator);
    }

private:
    struct First {
        bool separator = false;   // the separator string begins with this byte
        uint8_t count = 0;        // wanted names that begin with it in either case
        uint8_t index[4] = {};
    };
    std::string separator;
    bool mmdf = false;
    // A separator of at most eight bytes as a word and a mask over its bytes (0 when
    // longer, or when words are not little-endian).
    uint64_t separator_word = 0, separator_care = 0;
    First first[256];
    header_names::NameKey keys[11];
};

// The 12-character index date (" 3 Jan 12:30") of a whole Date: line, or nothing when
// fewer than 17 characters follow the start of the date. The text comes back in the
// record itself (no heap work: the scan takes a date from every message).
struct ShortDate {
    char text[12] = {};
    unsigned char size = 0;
    std::string_view view() const { return {text, size}; }
};
std::optional<ShortDate> short_date(std::string_view line);

// The address inside the first angle brackets of line, or nothing; comment (when
// given) receives the text inside the first parentheses, and is left alone when there
// are none. The line itself is not changed.
std::optional<std::string> parse_address(std::string_view line, std::string* comment = nullptr);

// One mailbox of an address list: its address (the local part and domain as
// written, quotes of a quoted local part kept, blanks and comments left out), its
// display name (quotes taken off, the words joined by single blanks, empty for a
// bare address), the text of its first comment (the name of the form
// "addr (Name)"), and the mailbox as it stands in the list.
struct Mailbox {
    std::string address, name, comment, text;
};
struct AddressList {
    std::vector<Mailbox> mailboxes;   // in list order, the members of a group in its place
    std::string malformed;            // the address of the list that is malformed (then no mailboxes)
};
// The mailboxes of an address list (a header value, its continuation lines
// included, or a typed recipient list) as RFC 5322 reads them: quoted strings,
// comments, angle addresses, groups, addresses separated by commas. Beyond that,
// plain addresses separated by blanks alone are several mailboxes, as typed lists
// have always been. An unbalanced quote, parenthesis or angle bracket, an empty
// angle address or a quoted string without an address makes the list malformed.
AddressList parse_address_list(std::string_view text);

// The weedout rule for one header line (never the line that ends the header):
// a continuation line (white space first) of a hidden line is hidden; otherwise the
// line is hidden when it begins with one of the words (case counts). previous_hidden
// is the caller's flag, false at the start of each header; it is updated here.
bool weedout_hides(std::string_view line, const std::vector<std::string>& words,
                   bool& previous_hidden);
