// The folder list of the change-folder command: the names of the mailboxes that match
// a pattern, shown on the message line without their extensions; a list longer than
// the two bottom rows on a screen of its own, in columns and pages, until Enter.
#pragma once
#include <string>
#include <vector>

struct Catalogue;
struct ConsoleState;
struct Settings;

// pattern: a directory, "/" and DOS wildcards (case-insensitive). On return it holds
// catalogue text 1 when no file matched, else it is empty.
void list_folders(const Settings& s, const Catalogue& texts, ConsoleState& console, std::string& pattern);
// The screen of a long list: the names (cut at their first ".") in columns, page
// page (from 0) of them, with the line that names the page and the continue prompt.
void draw_folder_page(const Settings& s, const Catalogue& texts, std::vector<std::string> names, int page);
