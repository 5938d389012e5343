// Change notices for one file while the program is idle: inotify on the file and on
// its directory, so that a file written, replaced, created or removed is noticed.
// Where inotify is missing the callers fall back to a timer.
#pragma once
#include <string>

namespace platform {

// Watches path from now on (a call with the path already watched costs nothing);
// false when no notices can come for it (no inotify, or no such directory).
bool watch_file(const std::string& path);
// Readable when notices are waiting; -1 while nothing is watched.
int watch_fd();
// Reads the waiting notices without blocking: true when one of them was about the
// watched file (or the watch was lost and must be taken to mean a change).
bool watch_take_change();
void watch_stop();

}  // namespace platform
