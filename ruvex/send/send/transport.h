// Inside the send module: the two transports that send_message hands each copy to,
// the split of a recipient list, and the charset outgoing text is declared in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ruvex/mailbox/header.h"
#include "ruvex/send/send.h"

struct Catalogue;
struct Settings;

// Job numbers run from 1 to this one; the next after it is 1 again.
constexpr long LAST_JOB_NUMBER = 100000000;

// A note of a send on its way (failed() gives its ends).
inline Outcome<SendStatus> send_note(SendStatus status, std::string text = {}) {
    return Outcome<SendStatus>{status, 0, std::move(text)};
}

// Packet radio: job text file, then its work file. job_queued, or job_not_created when
// only the work file failed (the list goes on); queue_failed or queue_body_not_copied
// when the job text file could not be created or filled (the list stops).
Outcome<SendStatus> queue_job(const Settings& s, const Catalogue& texts, HeaderValues& values);
// UUCP: the UUCP message file and the hand-over command. handed_over, or a failure of
// this copy that never stops the list; uucp_command_too_long ends the program.
Outcome<SendStatus> hand_to_uucp(const Settings& s, const Catalogue& texts, const HeaderValues& values);

// The recipients of a list as parse_address_list reads it: a display name with its
// angle address, or a plain address, each one recipient; commas and blanks between
// them.
AddressList split_recipients(const std::string& list);
// Those of them that can be sent to, put in out: one whose address starts with "-" is
// refused (a note recipient_refused each, and the end refused) and nothing is sent to
// it. A list with a malformed address is refused whole (malformed_address, naming it).
Outcome<SendStatus> accepted_recipients(const Settings& s, const Catalogue& texts, const std::string& list,
                                        const SendNotes& notes, std::vector<Mailbox>& out);

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What out has written (to a file that is or becomes the body file, under the same id).
KnownBody known_from(const BodyLines& out);
// The body file begins with these bytes; forget_body: the composer knows nothing of it
// (a new body file, or an editor that may have changed it).
void know_body(ComposerState& composer, const KnownBody& k);
void forget_body(ComposerState& composer);
// When f is the body file whose start the composer knows: f positioned right after
// that start, and what is known of it; null otherwise (f left where it was).
const KnownBody* skip_known_body(const ComposerState& composer, platform::DosFile& f);

// The charset of a header text of the user's.
std::string text_charset(const Settings& s, std::string_view text);
// The charset of the body file for its Content-Type; empty when it is ASCII only.
std::string body_file_charset(const Settings& s, const ComposerState& composer, const std::string& path);
// A header text as RFC 2047 encoded words (B encoding, whole characters in each,
// separated by blanks) when it is not ASCII; ASCII text as it stands.
std::string encoded_words(const Settings& s, std::string_view text);
