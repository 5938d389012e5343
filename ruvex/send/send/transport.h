// Inside the send module: the two transports that send_message hands each copy to,
// the split of a recipient list and the message-line report of both modes.
#pragma once
#include <string>
#include <vector>

#include "ruvex/send/send.h"

// Job numbers run from 1 to this one; the next after it is 1 again.
constexpr long LAST_JOB_NUMBER = 100000000;

// Packet radio: job text file, then its work file. 0 done (also when only the work
// file failed), 1 when the job text file could not be created or filled.
int queue_job(HeaderValues& values);
// UUCP: the UUCP message file and the hand-over command; failures are reported and
// never stop the list.
void hand_to_uucp(const HeaderValues& values);

// A text for the message line. Command-line mode has no screen and so no message
// line: there the text goes out at the cursor and ends its line.
void report_on_message_line(const std::string& text);

// The recipients of a list: words between blanks (a line end counts as a blank).
std::vector<std::string> split_recipients(const std::string& list);
// Those of them that can be sent to: one that starts with "-" is refused (reported on
// the message line, refused set) and nothing is sent to it.
std::vector<std::string> accepted_recipients(const std::string& list, bool& refused);
