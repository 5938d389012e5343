// The folder list of the change-folder command: the names of the mailboxes that match
// a pattern, shown on the message line without their extensions.
#pragma once
#include <string>

// pattern: a directory, "/" and DOS wildcards (case-insensitive). On return it holds
// catalogue text 1 when no file matched, else it is empty.
void list_folders(std::string& pattern);
