// The message catalogue: numbered texts loaded once from ruvex.msg, the value
// decoding with quotes and backslash escapes, and the line-end cutter.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvex/core/outcome.h"
#include "ruvex/core/texts.h"   // the texts by name: msg_text(texts, MSG_NO_MESSAGES)

// The texts of the loaded catalogue, by number.
struct Catalogue {
    int highest = 0;                                 // H
    std::vector<std::optional<std::string>> slots;   // H + 1 slots, empty if no line
    mutable std::string fallback;                    // the last "\nMSG # %d\n" given out
};

// The catalogue of the file; a failure keeps the one loaded before. Its texts cannot
// say why: the caller has a text of its own (error: the errno of opening).
enum class CatalogueStatus { loaded, not_opened, no_memory };
Outcome<CatalogueStatus> load_catalogue(Catalogue& texts, const std::string& path);
const std::string& msg_text(const Catalogue& texts, int n);   // the text, or "\nMSG # %d\n"
std::optional<std::string> unescape_text(std::string_view text);   // nothing: rejected
void strip_newline(std::string& line);          // cut at the first CR, then the first LF
std::string_view up_to_newline(std::string_view line);   // the same, as a view of it

// A catalogue text used as a format: filled with the given values (printf rules).
// A text whose conversions differ from those its callers pass (see
// expected_conversions) is not used as a format: the result is then the fallback
// "\nMSG # %d\n" of its number, so a damaged catalogue cannot corrupt memory.
std::string msg_format(const Catalogue& texts, int n, ...);

// The printf conversions of a format text in order, separated by blanks, with
// flags, width and precision left out and "%%" skipped: "%-8.8s %3ld" gives
// "%s %ld". A "*" width or precision shows as "*".
std::string conversion_list(std::string_view format);
// The format with the precision of every %s conversion taken out; the precisions
// go to precisions in order (-1 for a %s without one), for callers that cut their
// strings themselves (by display columns rather than bytes).
std::string string_precisions_removed(std::string_view format, std::vector<int>& precisions);
// printf into out with a format text the caller has checked (see msg_format).
void format_text(std::string& out, const char* format, ...);
// The conversions that the callers of text n pass ("" for a plain text), from the
// table of catalogue texts.
std::string_view expected_conversions(int n);

// Highest number a catalogue may use; a file whose highest number lies above it
// gets -2 from load_catalogue (its table would not fit the memory budget).
constexpr int CATALOGUE_MAX_NUMBER = 65535;
