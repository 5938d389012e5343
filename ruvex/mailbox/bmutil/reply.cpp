// Reply and forward: the recipient and subject taken from a message of the working
// copy, the attribution and quoted body of a reply in the prepared reply text, and
// each forwarded message sent with its header quoted.
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/texts.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/reading.h"
#include "ruvex/mailbox/encoded_words.h"
#include "ruvex/mailbox/header.h"
#include "ruvex/send/send.h"

namespace {

constexpr size_t REPLY_TEXT_LIMIT = 256;
constexpr size_t HEADER_PIECE = 255;
constexpr int FORWARD_TEXT_LIMIT = 79;
constexpr int FORWARD_PROMPT_COLUMN = 10;
constexpr const char* NO_MESSAGE_ID = "(no message ID)";
constexpr std::string_view SECOND_REPLY = "Re: Re: ";

bool is_control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

// A text from a received header is data: a control character in it (a line end
// above all) must not start a new header line or work-file line, nor move the
// cursor when the text is shown for editing. Each becomes a blank.
std::string header_data(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (is_control(c)) c = ' ';
    return cut_to_limit(out, REPLY_TEXT_LIMIT);
}

// The value of a header line: after its first colon, blanks and tabs skipped.
std::string_view header_value(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// The address of a From: or Reply-To: line: inside angle brackets, else the value up
// to its first blank, "(" or control character; comment gets the parenthesised name.
std::string reply_address(std::string_view line, std::string& comment) {
    comment.clear();
    if (std::optional<std::string> inside = parse_address(line, &comment)) {
        comment = header_data(comment);
        std::string address = *inside;
        for (size_t i = 0; i < address.size(); ++i)
            if (is_control(address[i])) address.resize(i);
        return cut_to_limit(address, REPLY_TEXT_LIMIT);
    }
    comment = header_data(comment);
    std::string_view value = header_value(line);
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '(' && !is_control(value[end])) ++end;
    return cut_to_limit(value.substr(0, end), REPLY_TEXT_LIMIT);
}

std::string reply_subject(std::string_view line) {
    std::string_view answered = header_value(line);
    if (answered.substr(0, SECOND_REPLY.size()) == SECOND_REPLY) return header_data(answered);
    return header_data("Re: " + std::string(answered));
}

struct ReplyHeader {
    std::string address, comment, subject, message_id;
};

// The header lines of message n that a reply takes its texts from, up to the end of
// the header (where copy and display end it too). A line longer than a piece counts
// by its first piece only.
ReplyHeader read_reply_header(platform::DosFile& wc, int n) {
    ReplyHeader h;
    MessageRange range;
    if (!message_range(n, range)) return h;
    platform::dos_flush(wc);
    PieceReader r(wc, range.start, range.end, HEADER_PIECE);
    while (r.next()) {
        if (!r.line_start) continue;
        if (is_header_end(r.piece)) break;
        std::string_view line = r.piece;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        switch (classify_line(line)) {
        case HDR_REPLY_TO: h.address = reply_address(line, h.comment); break;
        case HDR_FROM:
            if (h.address.empty()) h.address = reply_address(line, h.comment);
            break;
        case HDR_SUBJECT: h.subject = reply_subject(line); break;
        case HDR_MESSAGE_ID: h.message_id = header_data(header_value(line)); break;
        default: break;
        }
    }
    if (h.message_id.empty()) h.message_id = NO_MESSAGE_ID;
    return h;
}

// The attribution and the quoted body of message n, in the prepared reply text; the
// file stays open (and so held by this process) until the reply is sent.
bool write_prepared_reply(platform::DosFile& file, int n, const std::string& attribution) {
    file = platform::dos_create_fixed(PREPARED_REPLY, platform::LineMode::text);
    if (!file) return false;
    platform::dos_write(file, attribution);
    copy_message(n, file, COPY_BODY);
    return platform::dos_flush(file);
}

// A header text edited at a prompt. Under "charset utf-8" encoded words are shown
// decoded, in the code page 437 the prompt edits in, as the index shows them; an
// answer left as proposed sends the text as it stood, encoded words and all, so that
// nothing is lost on the way. shown: the answer as the screen has it.
struct EditedText {
    std::string shown, sent;
};
EditedText edit_header_text(const std::string& text, size_t limit) {
    const bool decoded = settings().charset == CHARSET_UTF8;
    const std::string proposal =
        cut_to_limit(decoded ? platform::utf8_to_cp437(decode_encoded_words(text)) : text, limit);
    std::string answer = proposal;
    get_line(answer, int(limit));
    return {answer, decoded && answer == proposal ? text : answer};
}

// One message of the forward: its subject asked, the message with its header quoted
// in a work file, sent to the address.
void forward_one(int i, const std::string& address) {
    const MessageEntry& entry = message_index().entries[size_t(i)];
    platform::gotoxy(1, screen_rows() - 2);
    platform::clreol();
    platform::con_write(msg_text(MSG_SUBJECT_PROMPT));
    std::string old_subject = entry.header_flags & HAVE_SUBJECT ? header_data(entry_subject(entry)) : std::string();
    std::string subject = edit_header_text(old_subject + msg_text(MSG_FORWARD_SUFFIX), FORWARD_TEXT_LIMIT).sent;
    if (subject.empty()) subject = msg_text(MSG_NO_SUBJECT);

    platform::DosFile* file = open_temp_file(platform::LineMode::binary);
    if (!file) {
        show_message(msg_text(MSG_WORK_FILE_ERROR));
        wait_seconds(3);
        return;
    }
    forward_quote = true;
    copy_message(i, *file, COPY_WHOLE);
    // A message whose header never ends leaves the flag set; the next copy of any
    // message would then be quoted as a forward.
    forward_quote = false;
    platform::dos_seek(*file, 0);
    send_message(file, address, &subject, false);
    // The body has been copied into every job: the work file is not needed any more.
    discard_temp_file(file);
    show_message(msg_text(MSG_DONE));
}

}  // namespace

std::string reply_to_message(int& current) {
    platform::DosFile* wc = working_copy();
    if (!wc) return msg_text(MSG_NO_MESSAGES);
    const int n = current;
    ReplyHeader h = read_reply_header(*wc, n);
    const std::string& name = h.comment.empty() ? h.address : h.comment;
    std::string attribution = msg_format(MSG_ATTRIBUTION, h.message_id.c_str(), name.c_str());

    platform::con_write("\r\n" + msg_text(MSG_REPLY_TO_PROMPT));
    std::string address = h.address;
    get_line(address, int(REPLY_TEXT_LIMIT));
    platform::con_write("\r\n");
    if (address.find_first_not_of(" \t") == std::string::npos) return msg_text(MSG_CANCELLED);

    platform::con_write(msg_text(MSG_SUBJECT_PROMPT));
    EditedText edited = edit_header_text(h.subject, REPLY_TEXT_LIMIT);
    std::string subject = edited.sent;
    if (subject.empty()) subject = edited.shown = msg_text(MSG_NO_SUBJECT);
    platform::clrscr();
    platform::con_write(msg_format(MSG_REPLY_SUMMARY, address.c_str(), edited.shown.c_str()));

    platform::DosFile prepared;
    if (reply_quote && !write_prepared_reply(prepared, n, attribution)) {
        const int error = errno;
        platform::dos_release_held(prepared);
        const std::string why = fixed_file_refused(platform::dos_getcwd() + "/" + PREPARED_REPLY, error);
        return why.empty() ? msg_text(MSG_WORK_FILE_ERROR) : why;
    }
    send_message(nullptr, address, &subject, false);
    // The composer has taken it in and deleted it, unless the send was refused first.
    platform::dos_release_held(prepared);
    return {};
}

void forward_messages(int&) {
    platform::gotoxy(FORWARD_PROMPT_COLUMN, screen_rows() - 3);
    platform::clreol();
    platform::con_write(msg_text(MSG_FORWARD_TO));
    std::string address;
    get_line(address, FORWARD_TEXT_LIMIT);
    size_t start = address.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    address.erase(0, start);
    for_tagged_or_current([&](int i) { forward_one(i, address); });
    // What the sending wrote at the cursor stands over the index.
    screen_valid = false;
}
