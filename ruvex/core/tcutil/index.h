// The message index on the main screen: a page of index lines around the current
// message, each line drawn from the message's index entry. Above the mailbox layer,
// as it shows the mailbox's entries.
#pragma once
#include <string>

#include "ruvex/mailbox/bmutil.h"

int page_size();                          // rows - 15 with help lines, rows - 9 without
void show_index(int current);
void show_index_line(const MessageEntry& entry);
std::string sender_name(const std::string& from);
std::string strip_enclosing(const std::string& text);
void reset_index_display();               // forget the last drawing (tests, folder change)
