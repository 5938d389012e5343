// Reply and forward are not built yet: until their module lands, the two commands
// do nothing (the main loop's reply moves on as after an empty status text).
#include <cstdlib>
#include <string>

#include "ruvex/core/tcmain.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/send.h"

std::string reply_to_message(int&) { return {}; }
void forward_messages(int&) {}

