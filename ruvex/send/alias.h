// Aliases: short names in the alias file of the home directory that stand for one or
// more addresses.
#pragma once
#include <string>

#include "ruvex/core/outcome.h"

struct Catalogue;
struct Settings;
struct Editor;

// The home directory's "alias" file.
std::string alias_file_path(const Settings& s);
enum class AliasStatus { expanded, too_long };
// Replaces each alias name of the list by its value, in place; the list stays as it is
// without an alias file. expanded (also when unchanged), or too_long with its text
// (the list unchanged).
Outcome<AliasStatus> expand_aliases(const Settings& s, const Catalogue& texts, std::string& recipients);
enum class AliasEditStatus {
    edited,        // the editor ran: the main screen is to be drawn anew
    not_created,   // text 23: the file could not be created, nothing edited
    not_loaded,    // the editor's message: it could not load the file
};
// Opens the alias file in the built-in editor (ed), creating it first with its comment
// line when missing or empty, under the editor's settings and catalogue. What the
// editor says on the message line is taken from its console state.
Outcome<AliasEditStatus> edit_alias_file(Editor ed);
