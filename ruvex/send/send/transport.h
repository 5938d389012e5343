// Inside the send module: the two transports that send_message hands each copy to,
// the split of a recipient list, and the charset outgoing text is declared in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ruvex/mailbox/header.h"
#include "ruvex/send/send.h"

// Job numbers run from 1 to this one; the next after it is 1 again.
constexpr long LAST_JOB_NUMBER = 100000000;

// A note of a send on its way (failed() gives its ends).
inline Outcome<SendStatus> send_note(SendStatus status, std::string text = {}) {
    return Outcome<SendStatus>{status, 0, std::move(text)};
}

// Packet radio: job text file, then its work file. job_queued, or job_not_created when
// only the work file failed (the list goes on); queue_failed or queue_body_not_copied
// when the job text file could not be created or filled (the list stops).
Outcome<SendStatus> queue_job(HeaderValues& values);
// UUCP: the UUCP message file and the hand-over command. handed_over, or a failure of
// this copy that never stops the list; uucp_command_too_long ends the program.
Outcome<SendStatus> hand_to_uucp(const HeaderValues& values);

// The recipients of a list as parse_address_list reads it: a display name with its
// angle address, or a plain address, each one recipient; commas and blanks between
// them.
AddressList split_recipients(const std::string& list);
// Those of them that can be sent to, put in out: one whose address starts with "-" is
// refused (a note recipient_refused each, and the end refused) and nothing is sent to
// it. A list with a malformed address is refused whole (malformed_address, naming it).
Outcome<SendStatus> accepted_recipients(const std::string& list, const SendNotes& notes, std::vector<Mailbox>& out);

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
