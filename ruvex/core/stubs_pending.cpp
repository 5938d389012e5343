// Placeholders for functions whose modules are still being written; each module's
// owner removes its entries here when the real function lands.
#include <cstdlib>
#include <string>

#include "ruvex/core/tcmain.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/send.h"

// mailbox display / write-back / reply
void read_message(int) {}
void page_message(int) {}
bool copy_message(int, platform::DosFile&, CopyMode) { return false; }
int find_pattern(int, const std::string&, std::string&) { return -1; }
void scroll_window(int) {}
bool mark_deleted(int) { return false; }
void write_back_mailbox() {}
std::string reply_to_message(int&) { return {}; }
void forward_messages(int&) {}

// main loop and index display
[[noreturn]] void main_loop() { std::exit(0); }
int page_size() { return 10; }
void show_index(int) {}
void show_index_line(const MessageEntry&) {}
std::string sender_name(const std::string& from) { return from; }
std::string strip_enclosing(const std::string& text) { return text; }
void reset_index_display() {}

// scanning and new mail
MessageIndex& message_index() { static MessageIndex index; return index; }
bool allocate_index(int maxlet) { message_index().entries.resize(maxlet + 1); message_index().capacity = maxlet + 1; return true; }
platform::DosFile*& working_copy() { static platform::DosFile* f = nullptr; return f; }
void close_working_copy() {}
bool mailbox_changed = false;
bool reply_quote = false;
int scan_mailbox(bool) { return 0; }
int64_t& scanned_length() { static int64_t n = 0; return n; }
bool check_new_mail() { return false; }

// sending
int send_message(platform::DosFile*, const std::string&, const std::string*, bool) { return 1; }
long next_sequence_number() { return 0; }
std::string rfc822_date(std::time_t) { return {}; }
std::optional<std::string> build_uucp_command(const std::string&, const std::string&, const std::string&, const std::string&) { return std::nullopt; }
int compose_message(std::string&, bool, bool) { return 0; }
int expand_aliases(std::string&) { return 0; }
