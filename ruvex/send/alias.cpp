// Aliases: the recipient list as typed is used unchanged until the alias file is
// read.
#include "ruvex/send/alias.h"

int expand_aliases(std::string&) { return 0; }
