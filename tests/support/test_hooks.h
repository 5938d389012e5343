// Hooks that tests and benchmark drivers use to feed the programs: the scripted key
// source of the keyboard (the file the composer reads body lines from is the
// ComposerState's test_input). They are defined in platform/ beside the state they
// set; no product code calls them.
#pragma once
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// Scripted key source: once any event is queued, key_poll reads only the script
// (key_script_active says so); when it runs dry key_poll reports no key.
void key_script_push(KeyEvent ev);
void key_script_bytes(std::string_view terminal_bytes);  // decoded like terminal input
void key_script_clear();
int key_script_polls();   // empty polls answered since the script was set up

}  // namespace platform
