// What ruvex knows about mailbox and header lines: separator lines and MMDF markers,
// the eleven known header names, the short index date, the address and comment of an
// address line, and the weedout rule that hides header lines on display and copy.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
HeaderKind classify_line(std::string_view line);
// The same with the separator and MMDF flag given.
HeaderKind classify_line_with(std::string_view line, std::string_view separator, bool mmdf);
// Whether classify_line_with would call the line a separator (the test alone).
bool is_separator_line(std::string_view line, std::string_view separator, bool mmdf);
// The separator-string and header-name tests only (no MMDF marker test); for callers
// that made the marker test over a line themselves (a line read in pieces).
HeaderKind classify_prefix(std::string_view line, std::string_view separator);

// The end of a header: a line shorter than 3 characters once its line end (a line
// feed, or a carriage return and a line feed) is taken off. Scan, copy, display and
// write-back all end a header here.
bool is_header_end(std::string_view line);
// A status line is "Status:" (any case) followed by a blank or a tab; its letter is the
// first character after those blanks and tabs. The letter's position in the line, or
// npos when the line is no status line or ends before a letter.
size_t status_letter_position(std::string_view line);

// The MMDF marker test, fed with a line in one or more pieces: three or more Ctrl-A
// characters and nothing else but carriage returns and line feeds.
struct MarkerScan {
    bool clean = true;
    size_t soh = 0;
    void feed(std::string_view piece);
    bool is_marker() const { return clean && soh >= 3; }
};
bool is_mmdf_marker(std::string_view line);

// The 12-character index date (" 3 Jan 12:30") of a whole Date: line, or nothing when
// fewer than 17 characters follow the start of the date. The text lies in a buffer of
// the function's own, overwritten by the next call (no heap work: the scan takes a date
// from every message).
std::optional<std::string_view> short_date(std::string_view line);

// The address inside the first angle brackets of line, or nothing; comment (when
// given) receives the text inside the first parentheses, and is left alone when there
// are none. The line itself is not changed.
std::optional<std::string> parse_address(std::string_view line, std::string* comment = nullptr);

// The weedout rule for one header line (never the line that ends the header):
// a continuation line (white space first) of a hidden line is hidden; otherwise the
// line is hidden when it begins with one of the words (case counts). previous_hidden
// is the caller's flag, false at the start of each header; it is updated here.
bool weedout_hides(std::string_view line, const std::vector<std::string>& words,
                   bool& previous_hidden);
