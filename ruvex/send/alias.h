// Aliases: short names in the alias file of the home directory that stand for one or
// more addresses.
#pragma once
#include <string>

int expand_aliases(std::string& recipients);   // 0 expanded or unchanged, 1 too long
