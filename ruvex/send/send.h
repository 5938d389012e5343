// Outgoing mail: building each message for UUCP or the packet-radio queue, the
// composition workflow (body collection, editors, signature) and the queue list.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/lock.h"
#include "ruvex/core/outcome.h"
#include "ruvex/core/tcutil/pages.h"
#include "ruvex/send/notepad.h"

struct Catalogue;
struct Settings;

struct BodyLines;
struct Composer;   // what writing a message works with (under Composition below)
struct ComposerState;
struct ConsoleState;
struct MimeChoice;
struct MailboxState;

// ---- Sending -------------------------------------------------------------------

// The answered message a reply refers to: the values of its In-Reply-To: and
// References: lines (RFC 5322), none written when empty.
struct ReplyThreading {
    std::string in_reply_to, references;
};

// What the steps of a send say, each with its text. A send reports the notes of its
// way as they come and returns how it ended; it draws nothing itself.
enum class SendStatus {
    sent,   // the list has been worked through
    // Notes on the way; the send goes on.
    sending_to,              // the recipient now served
    job_queued,              // its packet-radio job is in the queue
    handed_over,             // its UUCP copy was handed over (no text)
    recipient_refused,       // one that would read as an option: nothing sent to it
    job_not_created,         // the work file failed: the job text is taken back
    uucp_file_not_created,   // this UUCP copy failed at its message file,
    uucp_body_not_copied,    //   at its body,
    uucp_command_failed,     //   or at the hand-over command
    // Ends of a send that did not go, or not to everyone.
    refused,                 // recipients were refused (their notes said so), the rest served
    alias_too_long,          // the list after its aliases: nothing sent
    malformed_address,       // the list names a malformed address: nothing sent
    abandoned,               // the user abandoned the message
    body_not_written,        // the body file could not be written
    queue_body_not_copied,   // a job's body could not be copied: that job deleted, no more
    queue_failed,            // a job could not be put in the queue (error: its errno)
    // Ends of the program, with the text.
    body_file_not_created,   // the body file could not be made (exit code 255)
    uucp_command_too_long,   // the hand-over command would be too long (exit code 1)
};
// Where a send's notes go as they come.
using SendNotes = std::function<void(const Outcome<SendStatus>&)>;

// body: an open file positioned where the body starts, or null to collect it.
// thread: what a reply refers to, or null. ok() when the list has been worked
// through, else refused, abandoned or failed.
Outcome<SendStatus> send_message(Composer composer, const SendNotes& notes, platform::DosFile* body,
                                 const std::string& recipients, const std::string* subject, bool mime,
                                 const ReplyThreading* thread = nullptr);
// Whether a recipient list can be sent to as far as its form goes: malformed_address,
// naming it, when one is malformed.
Outcome<SendStatus> check_recipients(const Catalogue& texts, const std::string& list);
// The next job number (1 .. 100000000), recorded in the sequence file under a lock.
long next_sequence_number(const Settings& s);
// "Wed, 05 Jan 1994 12:38:05 +0100 (CET)\n": local time with the system's numeric
// offset from UTC, its zone abbreviation as a comment.
std::string rfc822_date(std::time_t t);
// The hand-over command from the uucpcall template: "$" the file, "%" the recipient,
// "&" the subject, each value as one shell word. Nothing when it would be too long.
std::optional<std::string> build_uucp_command(const std::string& templ, const std::string& file,
                                              const std::string& recipient, const std::string& subject);
// At start: the queue jobs a killed ruvex left half made (a text without its work
// file, beside the work name it was written under) are taken away; nothing else.
void clear_abandoned_jobs(const Settings& s);
// Appends the body file to out; false when the body file cannot be opened. to_disk: for
// a file synced next (dos_copy).
bool copy_body(const Settings& s, platform::DosFile& out, bool to_disk = false);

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
    const MimeChoice* mime = nullptr;   // an attachment: the MIME rows of this attach choice
    std::string body_charset;      // a typed body that is not ASCII: declared text/plain in it
    ReplyThreading thread;
};
// The header rows in their fixed order, each line ending in "\n", the empty line last.
std::string header_text(const Settings& s, const HeaderValues& values);
// The other recipients of list (as split_recipients splits it: those whose address is
// not recipient) once each, in list order, as the list gives them, separated by ", "
// as address lists are.
std::string cc_list(const std::string& list, const std::string& recipient);
// Job work file line 1: the part after the last "@", else the host setting.
std::string destination_host(const Settings& s, const std::string& recipient);

// Content type and transfer encoding of the last attach command (MIME header rows).
struct MimeChoice {
    std::string content_type;
    std::string encoding;
    bool encoded_already = false;   // the user's file is in the encoding: sent as it stands
};
// The attach command's two questions, their answers into choice; false when the user
// gave an empty answer.
bool ask_mime_choice(const Settings& s, const Catalogue& texts, MimeChoice& choice);
// For a file said to be encoded already: whether it is valid in the chosen encoding.
// The file is positioned at its start again.
bool attachment_is_encoded(const MimeChoice& choice, platform::DosFile& file);
// Writes the body file from an attached file: encoded in the chosen encoding, or as it
// stands when it is encoded already (base64 in lines of 76), with its line count. A
// text type chosen from the menu gains the charset of the file's bytes. false when
// the body file cannot be written (it is then gone).
bool write_attachment_body(const Settings& s, MimeChoice& choice, platform::DosFile& file, int& lines);
// send_message with a body written straight into the body file by write, as a file it
// had filled would have been taken in (collect_written_body).
Outcome<SendStatus> send_written_body(const Settings& s, const Catalogue& texts, ComposerState& composer,
                                      const SendNotes& notes, const std::string& recipients, const std::string& subject,
                                      const std::function<void(BodyLines&)>& write);
// send_message of an attached file as the body of a MIME message.
Outcome<SendStatus> send_attachment(Composer composer, const SendNotes& notes, platform::DosFile& file,
                                    const std::string& recipients, const std::string& subject);

// ---- Body lines ----------------------------------------------------------------

// What the bytes of a text are, fed in pieces: ASCII only, UTF-8, or other 8-bit bytes.
struct TextBytesScan {
    bool eight_bit = false;
    bool utf8 = true;
    std::string tail;   // a UTF-8 sequence cut by the end of the last piece

    void feed(std::string_view bytes);
    // "us-ascii", "utf-8" or "IBM437" (the code page ruvex shows other bytes in).
    // cp437_typed: text of the user's (body, subject, name) under the cp437 setting,
    // which is code page 437 whatever it looks like.
    std::string charset(bool cp437_typed) const;
};

// How a source becomes lines of the body file. prepared_reply: a line is taken whole,
// cut at its first CR and its first character 26, and one longer than 255 characters
// goes in as several lines, each after the first behind the quote prefix.
// given_file: a line goes in as pieces of at most 255 characters (read_body_piece),
// each cut at its first CR.
enum class BodyRule { prepared_reply, given_file };

// Text made into body lines by a rule and written to an open file (in the body file's
// line ends) in large blocks, the lines counted and their bytes looked at as they go:
// the same bytes, line count and charset as writing the text to a file and taking that
// into the body file line by line.
struct BodyLines {
    BodyLines(const Settings& s, platform::DosFile& out, BodyRule r);
    platform::DosFile& file;
    BodyRule rule;
    const std::string& quote;   // the quote prefix the prepared reply rule puts lines behind
    std::string_view eol;
    std::string out;       // lines not yet written
    std::string partial;   // the start of a line put as text
    int lines = 0;
    int64_t bytes = 0;    // written to file, out included
    TextBytesScan scan;   // of the bytes written

    // Text with "\n" line ends, in pieces of any size.
    void text(std::string_view t);
    // One whole line, a then b (neither holds a line feed), as text(a), text(b),
    // text("\n") would give.
    void line(std::string_view a, std::string_view b);
    // The same for a line whose b is known to hold no CR and no character 26.
    void plain_line(std::string_view a, std::string_view b);
    // A last line without its line end is taken as a line; everything is written.
    // False when a write failed.
    bool finish();

    void whole_line(std::string_view l);
    void joined_line(std::string_view a, std::string_view b);   // a and b as one whole line
    void body_line(std::string_view l);
    void write_out();
    bool plain(std::string_view part) const;   // nothing in it that the rule cuts at
    bool plain_lead(std::string_view a);
    std::string_view lead_seen;   // the last a looked at, and whether it was plain
    bool lead_plain = false;
};

// ---- Composition ---------------------------------------------------------------

// The prepared reply text in the current directory: the quoted start of a reply's
// body, written by the reply command and taken in (then deleted) by collect_body.
constexpr const char* PREPARED_REPLY = "!QWERTY.$$$";

// The prepared reply text has been written as body lines by out (on the file the reply
// command holds): the composer then takes it in whole under its name, and counts and
// looks at only what follows it.
void note_prepared_reply(ComposerState& composer, const BodyLines& out);

// How the compose command ended; its text is for the message line ("Done" when sent).
enum class ComposeStatus {
    sent,
    no_recipient,   // the To answer was empty: nothing further asked
    not_sent,       // cancelled, a file that cannot be sent, or the send did not go
};
// The To, Cc and Subject prompts (and the attach command's questions and file), then
// the send. Shows what the send says (show_send_outcome).
Outcome<ComposeStatus> compose_message(Composer composer, bool send_file, bool attach);
// Shows what a send said: a note at the cursor or on the message line, with its
// wait; a failure as the caller's last word; an end of the program ends it.
void show_send_outcome(const Settings& s, ConsoleState& console, const Outcome<SendStatus>& outcome);
// show_send_outcome as the notes of a send, under these settings.
SendNotes send_outcome_shown(const Settings& s, ConsoleState& console);

// How the body collection ended.
enum class BodyStatus {
    collected,
    abandoned,          // by the user (its text says so)
    not_written,        // the body file could not be written
    file_not_created,   // the body file could not be made: the program ends
};
// The body file written straight by write, through the given file's rule: what
// collect_body makes of a file that write had filled; collected with the line count set.
Outcome<BodyStatus> collect_written_body(const Settings& s, const Catalogue& texts, ComposerState& composer,
                                         const std::function<void(BodyLines&)>& write, int& lines);
// Fills the body file from given (or interactively / from standard input): collected
// with the line count set.
Outcome<BodyStatus> collect_body(Composer composer, platform::DosFile* given, int& lines, const std::string& recipients,
                                 const std::string& subject);
void append_signature(const Settings& s, ComposerState& composer, platform::DosFile& body);
// Runs the editor on the body file, then opens it again for appending (body);
// file_not_created when it cannot be opened again.
Outcome<BodyStatus> run_editor(Composer composer, platform::DosFile& body, const std::string& recipients,
                               const std::string& subject);
// The body file removed once every copy has it; its pages are let go on a thread of
// their own (close_in_background).
void remove_body_file(const Settings& s);
// Lines of a file counted in pieces of at most 255 characters.
int count_body_lines(const ComposerState& composer, const std::string& path, platform::LineMode mode);
// One line of a body source, at most 255 characters, its line end kept when it fits
// (a line of exactly 255 characters is one piece, its line end consumed).
bool read_body_piece(platform::DosFile& f, std::string& piece);

// Where non-interactive body lines come from: the standard input, or the file a test
// set as the composer's test_input.
platform::DosFile& body_input(ComposerState& composer);

// What the composer knows of the first bytes of a file it wrote as body lines, so that
// the count of lines and the charset of the body file need not read them again.
struct KnownBody {
    bool valid = false;
    platform::FileId id;
    platform::LineMode mode = platform::LineMode::binary;
    int64_t bytes = 0;
    int lines = 0;
    TextBytesScan scan;
};
// What the composer keeps between messages and steps: whether the signature went into
// the body, the character that did not fit the last body line, the source of body
// lines (the standard input, opened on first use, or the file a test set), and what
// it knows of the files it wrote.
struct ComposerState {
    bool signature_appended = false;
    int overflow_char = 0;
    platform::DosFile* test_input = nullptr;
    platform::DosFile standard_input;
    bool standard_input_opened = false;
    KnownBody known_body;      // of the body file
    KnownBody prepared_note;   // of the prepared reply text, until the composer takes it in
    // A reply that quotes the message is composed: the composer takes in the prepared
    // reply text (set by the reply for its send).
    bool prepared_reply_waiting = false;
    MailboxState* mailbox = nullptr;   // the open mailbox, whose messages "~m" includes
};

// What writing a message works with, handed down from the command: the composer's
// state, the built-in editor for the body (whose settings, catalogue and console state
// the composer goes by too) and the attach command's choice. It refers to them and
// owns nothing, so it is passed by value.
struct Composer {
    ComposerState& state;
    Editor editor;
    MimeChoice& mime;
};

// ---- The queue list ------------------------------------------------------------

// The jobs of the mail queue (pattern: the work files, "<queuedir>/*.wrk") with their
// lock marks, then the removal prompt until an empty answer.
void list_queued_jobs(const Settings& s, const Catalogue& texts, ConsoleState& console, const std::string& pattern);
// The list on the screen: the jobs in job-number order, the line of each, the page.
struct QueueList {
    std::string pattern;
    std::vector<std::string> jobs;
    std::vector<std::string> lines;
    ListPages pages;
    std::string problem;   // text 21 for a work file that cannot be opened
};
// Its two steps: the list (false for an empty queue, whose text is then shown) and one
// answer of the removal prompt (false for an empty answer: the command ends).
bool show_queued_jobs(const Settings& s, const Catalogue& texts, ConsoleState& console, QueueList& list,
                      const std::string& pattern);
bool answer_removal_prompt(const Settings& s, const Catalogue& texts, ConsoleState& console, QueueList& list);
// How a removal ended; the text of a failure names the job.
enum class RemovalStatus { removed, not_a_job, locked, lock_not_deleted, work_not_deleted };
// Removes job n (digits): its work file, then its text file; a locked job only with
// force, which deletes the lock first.
Outcome<RemovalStatus> remove_queued_job(const Settings& s, const Catalogue& texts, const std::string& job, bool force);
