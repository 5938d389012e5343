// Aliases: short names in the alias file of the home directory that stand for one or
// more addresses.
#pragma once
#include <string>

#include "ruvex/core/outcome.h"

// The home directory's "alias" file.
std::string alias_file_path();
enum class AliasStatus { expanded, too_long };
// Replaces each alias name of the list by its value, in place; the list stays as it is
// without an alias file. expanded (also when unchanged), or too_long with its text
// (the list unchanged).
Outcome<AliasStatus> expand_aliases(std::string& recipients);
// Opens the alias file in the built-in editor, creating it first with its comment
// line when missing or empty; clears screen_drawn so the main screen is drawn anew.
// When the file cannot be created, result holds text 23 and nothing is edited; when
// the editor cannot load it, result holds the editor's message.
void edit_alias_file(std::string& result, bool& screen_drawn);
