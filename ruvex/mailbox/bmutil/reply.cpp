// Reply and forward: not built yet. Until they are, the two commands do nothing (the
// main loop's reply moves on as after an empty status text).
#include <string>

#include "ruvex/mailbox/bmutil.h"

std::string reply_to_message(int&) { return {}; }
void forward_messages(int&) {}
