// The mailbox engine's steps as the commands and the start-up run them: the scan with
// its progress line at the foot of the screen, and what a step came to shown on the
// screen, or the program ended where it cannot go on.
#pragma once
#include <string>
#include <vector>

#include "ruvex/core/outcome.h"
#include "ruvex/core/settings.h"
#include "ruvex/mailbox/bmutil.h"

struct Catalogue;
struct Context;

// A scan with the progress line, its outcome shown (show_scan_outcome). Returns the
// count of messages in the index.
int scan_shown(Context& context, bool incremental);
// A scan's outcome on the screen: the text on the message line (after a working copy
// that could not be written whole, for a while); a mailbox that cannot be read, or no
// working copy, ends the program; for a missing mailbox the question whether to
// create it, where any answer but yes ends.
void show_scan_outcome(Context& context, const Outcome<ScanStatus>& r);

// The new-mail check of the idle loop, its text on the message line: true when it had
// one (new mail, or the mailbox's length unreadable).
bool new_mail_shown(const Settings& s, const Catalogue& texts, MailboxState& box, ConsoleState& console);

// A write-back with what it tells on its way shown as it comes (the scan of new mail
// with its progress line; the lock wait and the rewrites finished on the message line),
// then where it gave up the text, written on from where the cursor stands; a mailbox
// that could not be written ends the program. True when the program must go on with
// the mailbox open rather than leave it as written back: when it was refused (its text
// shown for a while), the working copy, the index and the user's marks are all still
// there; when this index was given up (a killed ruvex's rewrite finished first), the
// mailbox is read afresh, and why stays on the message line.
bool write_back_shown(Context& context);
// The mailbox read again from its start: a fresh index without tags, its first message
// current, the screen to be drawn again.
void read_mailbox_afresh(Context& context);
// At start-up: the interrupted write-backs finished, each text on the message line.
// Returns the working copies still needed.
std::vector<std::string> finish_interrupted_write_backs_shown(const Settings& s, const Catalogue& texts,
                                                              ConsoleState& console, const WriteBackTuning& tuning);
