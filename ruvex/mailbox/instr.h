// The pattern search of the pager and the built-in editor: a case-blind match in which
// "?" stands for any one character.
#pragma once
#include <string>

// 0-based position of the first match at or after start, or -1. The pattern is turned
// into upper case in place. An empty pattern matches at start when start lies inside
// the text.
int find_pattern(int start, const std::string& text, std::string& pattern);
