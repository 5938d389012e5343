// Aliases: short names in the alias file of the home directory that stand for one or
// more addresses.
#pragma once
#include <string>

// The home directory's "alias" file.
std::string alias_file_path();
// Replaces each alias name of the list by its value, in place; the list stays as it is
// without an alias file. 0 expanded or unchanged, 1 too long (text 205 shown, list
// unchanged).
int expand_aliases(std::string& recipients);
