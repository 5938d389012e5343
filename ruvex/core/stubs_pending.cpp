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

// sending
int send_message(platform::DosFile*, const std::string&, const std::string*, bool) { return 1; }
long next_sequence_number() { return 0; }
std::string rfc822_date(std::time_t) { return {}; }
std::optional<std::string> build_uucp_command(const std::string&, const std::string&, const std::string&, const std::string&) { return std::nullopt; }
int compose_message(std::string&, bool, bool) { return 0; }
int expand_aliases(std::string&) { return 0; }
