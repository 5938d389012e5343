// The mailbox engine's steps as the commands and the start-up run them: the scan with
// its progress line at the foot of the screen, and what a step came to shown on the
// screen, or the program ended where it cannot go on.
#pragma once
#include "ruvex/core/outcome.h"
#include "ruvex/mailbox/bmutil.h"

// A scan with the progress line, its outcome shown (show_scan_outcome). Returns the
// count of messages in the index.
int scan_shown(bool incremental);
// The incremental scan shown, as the write-back runs it for the mail delivered since
// the last scan.
inline void read_new_mail() { scan_shown(true); }
// A scan's outcome on the screen: the text on the message line (after a working copy
// that could not be written whole, for a while); a mailbox that cannot be read, or no
// working copy, ends the program; for a missing mailbox the question whether to
// create it, where any answer but yes ends.
void show_scan_outcome(const Outcome<ScanStatus>& r);
