// The message catalogue: numbered texts loaded once from ruvex.msg, the value
// decoding with quotes and backslash escapes, and the line-end cutter.
#pragma once
#include <optional>
#include <string>
#include <string_view>

int load_catalogue(const std::string& path);    // 0, -1 cannot open, -2 no memory
const std::string& msg_text(int n);             // the text, or "\nMSG # %d\n"
std::optional<std::string> unescape_text(std::string_view text);   // nothing: rejected
void strip_newline(std::string& line);          // cut at the first CR, then the first LF
void reset_catalogue();                         // empty catalogue (tests)

// A catalogue text used as a format: filled with the given values (printf rules).
std::string msg_format(int n, ...);
