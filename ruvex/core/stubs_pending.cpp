// Placeholders for functions whose modules are still being written; each module's
// owner removes its entries here when the real function lands.
#include <cstdlib>
#include <string>

#include "ruvex/core/tcmain.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/send.h"

// mailbox display / write-back / reply
std::string reply_to_message(int&) { return {}; }
void forward_messages(int&) {}

