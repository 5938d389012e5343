// The pattern search: the pattern, in upper case, is compared with the text at each
// position from the start on; "?" matches any one character of the text.
#include "ruvex/mailbox/instr.h"

#include <cctype>

namespace {

unsigned char upper(char c) { return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

int find_pattern(int start, const std::string& text, std::string& pattern) {
    for (char& c : pattern) c = static_cast<char>(upper(c));
    if (start < 0) start = 0;
    const size_t n = text.size(), m = pattern.size();
    if (size_t(start) >= n) return -1;
    if (m > n) return -1;
    for (size_t i = size_t(start); i + m <= n; ++i) {
        size_t k = 0;
        while (k < m && (pattern[k] == '?' || static_cast<unsigned char>(pattern[k]) == upper(text[i + k])))
            ++k;
        if (k == m) return int(i);
    }
    return -1;
}
