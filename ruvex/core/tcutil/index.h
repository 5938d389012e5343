// The message index on the main screen: a page of index lines around the current
// message, each line drawn from the message's index entry. Above the mailbox layer,
// as it shows the mailbox's entries.
#pragma once
#include <string>

#include "ruvex/mailbox/bmutil.h"

struct Catalogue;
struct ConsoleState;
struct Settings;

// What the last drawing of the index showed: the first message of the page, and the
// page and selection drawn (-1: nothing drawn yet).
struct IndexView {
    int index_top = 0;
    int drawn_top = -1;
    int drawn_current = -1;
};

int page_size(const Settings& s);                          // rows - 15 with help lines, rows - 9 without
// view: what the screen shows, updated; the main screen is then valid (console).
void show_index(const Settings& s, const Catalogue& texts, IndexView& view, ConsoleState& console,
                const MessageIndex& index, int current);
// entry_texts: those of its index.
void show_index_line(const Settings& s, const Catalogue& texts, const EntryTexts& entry_texts,
                     const MessageEntry& entry);
std::string sender_name(const std::string& from);
std::string strip_enclosing(const std::string& text);
