// Outgoing mail: building each message for UUCP or the packet-radio queue, the
// composition workflow (body collection, editors, signature) and the queue list.
#pragma once
#include <ctime>
#include <optional>
#include <string>

#include "platform/dosfile.h"

// ---- Sending -------------------------------------------------------------------

// The answered message a reply refers to: the values of its In-Reply-To: and
// References: lines (RFC 5322), none written when empty.
struct ReplyThreading {
    std::string in_reply_to, references;
};

// body: an open file positioned where the body starts, or null to collect it.
// thread: what a reply refers to, or null. 0 when the list has been worked through,
// 1 when refused or abandoned.
int send_message(platform::DosFile* body, const std::string& recipients,
                 const std::string* subject, bool mime, const ReplyThreading* thread = nullptr);
// Whether a recipient list can be sent to as far as its form goes: false, with the
// malformed address named on the message line, when one is malformed.
bool check_recipients(const std::string& list);
// The next job number (1 .. 100000000), recorded in the sequence file under a lock.
long next_sequence_number();
// "Wed, 05 Jan 1994 12:38:05 +0100 (CET)\n": local time with the system's numeric
// offset from UTC, its zone abbreviation as a comment.
std::string rfc822_date(std::time_t t);
// The hand-over command from the uucpcall template: "$" the file, "%" the recipient,
// "&" the subject, each value as one shell word. Nothing when it would be too long.
std::optional<std::string> build_uucp_command(const std::string& templ, const std::string& file,
                                              const std::string& recipient, const std::string& subject);
// At start: the queue jobs a killed ruvex left half made (a text without its work
// file, beside the work name it was written under) are taken away; nothing else.
void clear_abandoned_jobs();
// Appends the body file to out; false when the body file cannot be opened.
bool copy_body(platform::DosFile& out);

// Everything the header of one outgoing copy is made of.
struct HeaderValues {
    bool uucp = false;             // UUCP transport: envelope line, uucpreply
    std::string date;              // rfc822_date text, with its line end
    long job = 0;                  // this recipient's job number
    std::string recipient;         // the address (the work file's, the hand-over command's)
    std::string to;                // the recipient as the list gave it (for the To line); empty: recipient
    std::string cc;                // the other recipients; no Cc line when empty
    std::string subject;
    int lines = 0;
    bool mime = false;             // an attachment: the MIME rows of the attach choice
    std::string body_charset;      // a typed body that is not ASCII: declared text/plain in it
    ReplyThreading thread;
};
// The header rows in their fixed order, each line ending in "\n", the empty line last.
std::string header_text(const HeaderValues& values);
// The other recipients of list (as split_recipients splits it: those whose address is
// not recipient) once each, in list order, as the list gives them, separated by ", "
// as address lists are.
std::string cc_list(const std::string& list, const std::string& recipient);
// Job work file line 1: the part after the last "@", else the host setting.
std::string destination_host(const std::string& recipient);

// Content type and transfer encoding of the last attach command (MIME header rows).
struct MimeChoice {
    std::string content_type;
    std::string encoding;
    bool encoded_already = false;   // the user's file is in the encoding: sent as it stands
};
MimeChoice& mime_choice();
// The attach command's two questions; false when the user gave an empty answer.
bool ask_mime_choice();
// For a file said to be encoded already: whether it is valid in the chosen encoding.
// The file is positioned at its start again.
bool attachment_is_encoded(platform::DosFile& file);
// Writes the body file from an attached file: encoded in the chosen encoding, or as it
// stands when it is encoded already (base64 in lines of 76), with its line count. A
// text type chosen from the menu gains the charset of the file's bytes. false when
// the body file cannot be written (it is then gone).
bool write_attachment_body(platform::DosFile& file, int& lines);
// send_message of an attached file as the body of a MIME message.
int send_attachment(platform::DosFile& file, const std::string& recipients, const std::string& subject);

// ---- Composition ---------------------------------------------------------------

// The prepared reply text in the current directory: the quoted start of a reply's
// body, written by the reply command and taken in (then deleted) by collect_body.
constexpr const char* PREPARED_REPLY = "!QWERTY.$$$";

int compose_message(std::string& buffer, bool send_file, bool attach);
// Fills the body file from given (or interactively / from standard input). 0 with the
// line count set, 2 when the user abandoned the message.
int collect_body(platform::DosFile* given, int& lines, const std::string& recipients,
                 const std::string& subject);
void append_signature(platform::DosFile& body);
// Runs the editor on the body file; returns it opened again for appending.
platform::DosFile run_editor(platform::DosFile& body, const std::string& recipients,
                             const std::string& subject);
// Lines of a file counted in pieces of at most 255 characters.
int count_body_lines(const std::string& path, platform::LineMode mode);
// One line of a body source, at most 255 characters, its line end kept when it fits
// (a line of exactly 255 characters is one piece, its line end consumed).
bool read_body_piece(platform::DosFile& f, std::string& piece);

// Where non-interactive body lines come from: the standard input, or a file set by
// tests (their hook set_body_input, in tests/support/test_hooks.h).
platform::DosFile& body_input();

// ---- The queue list ------------------------------------------------------------

// The jobs of the mail queue (pattern: the work files, "<queuedir>/*.wrk") with their
// lock marks, then the removal prompt until an empty answer.
void list_queued_jobs(const std::string& pattern);
// Its two steps: the list (false for an empty queue, whose text is then shown) and one
// answer of the removal prompt (false for an empty answer: the command ends).
bool show_queued_jobs(const std::string& pattern);
bool answer_removal_prompt();
// Removes job n (digits): its work file, then its text file; a locked job only with
// force, which deletes the lock first. 0 removed, 1 not or not completely.
int remove_queued_job(const std::string& job, bool force);
