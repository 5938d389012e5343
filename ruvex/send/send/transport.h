// Inside the send module: the two transports that send_message hands each copy to,
// the split of a recipient list, the message-line report of both modes, and the
// charset outgoing text is declared in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ruvex/mailbox/header.h"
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

// The recipients of a list as parse_address_list reads it: a display name with its
// angle address, or a plain address, each one recipient; commas and blanks between
// them.
AddressList split_recipients(const std::string& list);
// Those of them that can be sent to: one whose address starts with "-" is refused
// (reported on the message line, refused set) and nothing is sent to it. A list with
// a malformed address is refused whole (its address named on the message line).
std::vector<Mailbox> accepted_recipients(const std::string& list, bool& refused);

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What the bytes of a text are, fed in pieces: ASCII only, UTF-8, or other 8-bit bytes.
struct TextBytesScan {
    bool eight_bit = false;
    bool utf8 = true;
    std::string tail;   // a UTF-8 sequence cut by the end of the last piece

    void feed(std::string_view bytes);
    // "us-ascii", "utf-8" or "IBM437" (the code page ruvex shows other bytes in).
    // typed: text of the user's (body, subject, name), which under the cp437 setting
    // is code page 437 whatever it looks like.
    std::string charset(bool typed) const;
};
// The charset of a header text of the user's.
std::string text_charset(std::string_view text);
// The charset of the body file for its Content-Type; empty when it is ASCII only.
std::string body_file_charset(const std::string& path);
// A header text as RFC 2047 encoded words (B encoding, whole characters in each,
// separated by blanks) when it is not ASCII; ASCII text as it stands.
std::string encoded_words(std::string_view text);
