// Reply and forward: the recipients, subject and references taken from a message of
// the working copy, the attribution and quoted body of a reply in the prepared reply
// text, and each forwarded message sent with its header quoted.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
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
// An unfolded header field is read up to this many characters.
constexpr size_t FIELD_LIMIT = 4096;
// RFC 5322's line of 998 characters holds a message identifier of this length.
constexpr size_t MESSAGE_ID_LIMIT = 250;
constexpr size_t REFERENCES_KEPT = 20;
constexpr size_t FOLD_COLUMN = 78;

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

// The address of a From: or Reply-To: value that is no well-formed address list:
// inside angle brackets, else the value up to its first blank, "(" or control
// character; comment gets the parenthesised name.
std::string reply_address(std::string_view value, std::string& comment) {
    comment.clear();
    if (std::optional<std::string> inside = parse_address(value, &comment)) {
        comment = header_data(comment);
        std::string address = *inside;
        for (size_t i = 0; i < address.size(); ++i)
            if (is_control(address[i])) address.resize(i);
        return cut_to_limit(address, REPLY_TEXT_LIMIT);
    }
    comment = header_data(comment);
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '(' && !is_control(value[end])) ++end;
    return cut_to_limit(value.substr(0, end), REPLY_TEXT_LIMIT);
}

std::string reply_subject(std::string_view answered) {
    if (answered.substr(0, SECOND_REPLY.size()) == SECOND_REPLY) return header_data(answered);
    return header_data("Re: " + std::string(answered));
}

// The message identifiers ("<...>") of a Message-Id:, In-Reply-To: or References:
// value, in order; anything else in it (comments, phrases, broken text) is left out.
std::vector<std::string> message_ids(std::string_view value) {
    std::vector<std::string> ids;
    for (size_t at = value.find('<'); at != std::string_view::npos; at = value.find('<', at)) {
        size_t end = at + 1;
        while (end < value.size() && value[end] != '>' && value[end] != '<' && value[end] != ' ' &&
               !is_control(value[end]))
            ++end;
        if (end < value.size() && value[end] == '>' && end > at + 1 && end - at < MESSAGE_ID_LIMIT) {
            ids.emplace_back(value.substr(at, end + 1 - at));
            at = end + 1;
        } else {
            at = end;
        }
    }
    return ids;
}

// Who a reply goes to, from a Reply-To: or From: value: every address of the list,
// and the name of the first for the attribution (its comment, else its display
// name, else its address). A value that is no address list gives the address of
// the old rule. The value ends at a control character other than a tab, so that
// what a lone carriage return hides never becomes an address.
struct ReplyAddress {
    std::string addresses, name;
};
ReplyAddress reply_recipients(std::string_view value) {
    ReplyAddress r;
    size_t end = 0;
    while (end < value.size() && (value[end] == '\t' || !is_control(value[end]))) ++end;
    value = value.substr(0, end);
    AddressList list = parse_address_list(value);
    if (list.mailboxes.empty() && list.malformed.empty()) return r;   // nobody, or an empty group
    if (list.mailboxes.empty()) {
        std::string comment;
        r.addresses = reply_address(value, comment);
        r.name = comment.empty() ? r.addresses : comment;
        return r;
    }
    for (const Mailbox& m : list.mailboxes) {
        // Whole addresses only, as many as the answer field holds.
        std::string more = r.addresses.empty() ? m.address : ", " + m.address;
        if (r.addresses.size() + more.size() > REPLY_TEXT_LIMIT) break;
        r.addresses += more;
    }
    const Mailbox& first = list.mailboxes.front();
    r.name = header_data(!first.comment.empty() ? first.comment : !first.name.empty() ? first.name : first.address);
    if (r.addresses.empty()) r.addresses = cut_to_limit(first.address, REPLY_TEXT_LIMIT);
    return r;
}

// What a reply refers to: the answered message's identifier, after the identifiers
// it referred to itself (its References:, else its one In-Reply-To:), as RFC 5322
// has replies thread. Nothing when the answered message has no identifier. A long
// chain keeps its first identifier and the latest ones; the references are folded
// into lines of 78 characters.
ReplyThreading reply_threading(std::string_view message_id, std::string_view references,
                               std::string_view in_reply_to) {
    ReplyThreading t;
    std::vector<std::string> own = message_ids(message_id);
    if (own.empty()) return t;
    t.in_reply_to = own.front();
    std::vector<std::string> chain = message_ids(references);
    if (chain.empty()) {
        std::vector<std::string> parent = message_ids(in_reply_to);
        if (parent.size() == 1) chain = std::move(parent);
    }
    chain.push_back(own.front());
    if (chain.size() > REFERENCES_KEPT)
        chain.erase(chain.begin() + 1, chain.end() - std::ptrdiff_t(REFERENCES_KEPT - 1));
    size_t column = std::string_view("References: ").size();
    for (const std::string& id : chain) {
        if (!t.references.empty()) {
            const bool fold = column + 1 + id.size() > FOLD_COLUMN;
            t.references += fold ? "\n " : " ";
            column = fold ? 1 : column + 1;
        }
        t.references += id;
        column += id.size();
    }
    return t;
}

struct ReplyHeader {
    std::string address, name, subject, message_id;
    ReplyThreading thread;
};

// Calls take with each field of message n's header up to the end of the header
// (where copy and display end it too): a line with its continuation lines, their
// line ends taken off and the blank or tab of each fold kept (so a folded value
// reads as RFC 5322 unfolds it), up to FIELD_LIMIT characters.
template <typename Take>
void for_each_header_field(const MessageIndex& index, platform::DosFile& wc, int n, Take take) {
    MessageRange range;
    if (!message_range(index, n, range)) return;
    platform::dos_flush(wc);
    PieceReader r(wc, range.start, range.end, HEADER_PIECE);
    std::string field;
    auto add = [&](std::string_view piece) {
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
        field += piece.substr(0, FIELD_LIMIT - std::min(FIELD_LIMIT, field.size()));
    };
    while (r.next()) {
        if (r.line_start) {
            if (is_header_end(r.piece)) break;
            if (!is_continuation(r.piece) && !field.empty()) {
                take(std::string_view(field));
                field.clear();
            }
        }
        add(r.piece);
    }
    if (!field.empty()) take(std::string_view(field));
}

// The texts a reply takes from the header of message n. Reply-To: wins over From:
// whatever their order; of two From: lines the first counts, of other fields the last.
ReplyHeader read_reply_header(const Settings& s, const MessageIndex& index, platform::DosFile& wc, int n) {
    ReplyHeader h;
    std::string from, reply_to, message_id, references, in_reply_to;
    for_each_header_field(index, wc, n, [&](std::string_view field) {
        switch (classify_line(s, field)) {
        case HDR_REPLY_TO:
            reply_to = header_value(field);
            break;
        case HDR_FROM:
            if (from.empty()) from = header_value(field);
            break;
        case HDR_SUBJECT:
            h.subject = reply_subject(header_value(field));
            break;
        case HDR_MESSAGE_ID:
            message_id = header_value(field);
            break;
        case HDR_OTHER:
            if (starts_with_nocase(field, "References:")) references = header_value(field);
            else if (starts_with_nocase(field, "In-Reply-To:")) in_reply_to = header_value(field);
            break;
        default:
            break;
        }
    });
    ReplyAddress to = reply_recipients(reply_to);
    if (to.addresses.empty()) to = reply_recipients(from);
    h.address = std::move(to.addresses);
    h.name = std::move(to.name);
    h.message_id = message_id.empty() ? NO_MESSAGE_ID : header_data(message_id);
    h.thread = reply_threading(message_id, references, in_reply_to);
    return h;
}

// The attribution and the quoted body of message n, in the prepared reply text, made
// into the body file's lines as the composer takes them, so that it can take the file
// in whole; the file stays open (and so held by this process) until the reply is sent.
bool write_prepared_reply(const Settings& s, MailboxState& box, ComposerState& composer, platform::DosFile& file, int n,
                          const std::string& attribution) {
    file = platform::dos_create_fixed(PREPARED_REPLY, s.line_mode());
    if (!file) return false;
    BodyLines out(file, BodyRule::prepared_reply);
    out.text(attribution);
    show_copy_outcome(s, copy_message(s, box, n, out, COPY_BODY));
    if (!out.finish()) return false;
    note_prepared_reply(composer, out);
    return true;
}

// A header text edited at a prompt. Under "charset utf-8" encoded words are shown
// decoded, in the code page 437 the prompt edits in, as the index shows them; an
// answer left as proposed sends the text as it stood, encoded words and all, so that
// nothing is lost on the way. shown: the answer as the screen has it.
struct EditedText {
    std::string shown, sent;
};
EditedText edit_header_text(const Settings& s, const std::string& text, size_t limit) {
    const bool decoded = s.charset == CHARSET_UTF8;
    const std::string proposal =
        cut_to_limit(decoded ? platform::utf8_to_cp437(decode_encoded_words(text)) : text, limit);
    std::string answer = proposal;
    get_line(answer, int(limit));
    if (!decoded || answer != proposal) return {answer, answer};
    // Encoded words beside raw 8-bit text would be encoded again as they stand: such a
    // text goes decoded, to be encoded whole.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return {answer, ascii ? text : decode_encoded_words(text)};
}

// One message of the forward: its subject asked, the message with its header quoted
// sent to the address.
void forward_one(const Settings& s, MailboxState& box, ComposerState& composer, int i, const std::string& address) {
    const MessageEntry& entry = box.index.entries[size_t(i)];
    platform::gotoxy(1, screen_rows() - 2);
    platform::clreol();
    platform::con_write(msg_text(MSG_SUBJECT_PROMPT));
    std::string old_subject =
        entry.header_flags & HAVE_SUBJECT ? header_data(entry_subject(box.index.texts, entry)) : std::string();
    std::string subject = edit_header_text(s, old_subject + msg_text(MSG_FORWARD_SUFFIX), FORWARD_TEXT_LIMIT).sent;
    if (subject.empty()) subject = msg_text(MSG_NO_SUBJECT);

    // The message with its header quoted goes straight into the body file, as the
    // composer takes in a file given as the body.
    show_send_outcome(s, send_written_body(s, composer, send_outcome_shown(s), address, subject, [&s, &box, i](BodyLines& out) {
        box.flags.forward_quote = true;
        show_copy_outcome(s, copy_message(s, box, i, out, COPY_WHOLE));
        // A message whose header never ends leaves the flag set; the next copy of any
        // message would then be quoted as a forward.
        box.flags.forward_quote = false;
    }));
    show_message(s, msg_text(MSG_DONE));
}

}  // namespace

std::string reply_to_message(const Settings& s, MailboxState& box, Composer composer, int& current) {
    platform::DosFile* wc = box.scan.working_copy;
    if (!wc) return msg_text(MSG_NO_MESSAGES);
    const int n = current;
    ReplyHeader h = read_reply_header(s, box.index, *wc, n);
    // Under "charset utf-8" the quoted text is read as UTF-8: so is the name above it.
    const std::string name = s.charset == CHARSET_UTF8 ? decode_encoded_words(h.name) : h.name;
    std::string attribution = msg_format(MSG_ATTRIBUTION, h.message_id.c_str(), name.c_str());

    platform::con_write("\r\n" + msg_text(MSG_REPLY_TO_PROMPT));
    std::string address = h.address;
    get_line(address, int(REPLY_TEXT_LIMIT));
    platform::con_write("\r\n");
    if (address.find_first_not_of(" \t") == std::string::npos) return msg_text(MSG_CANCELLED);
    // A malformed address is refused (and named) before anything is written.
    if (Outcome<SendStatus> checked = check_recipients(address); !checked.ok()) {
        show_send_outcome(s, checked);
        return {};
    }

    platform::con_write(msg_text(MSG_SUBJECT_PROMPT));
    EditedText edited = edit_header_text(s, h.subject, REPLY_TEXT_LIMIT);
    std::string subject = edited.sent;
    if (subject.empty()) subject = edited.shown = msg_text(MSG_NO_SUBJECT);
    platform::clrscr();
    platform::con_write(msg_format(MSG_REPLY_SUMMARY, address.c_str(), edited.shown.c_str()));

    platform::DosFile prepared;
    if (box.flags.reply_quote && !write_prepared_reply(s, box, composer.state, prepared, n, attribution)) {
        const int error = errno;
        platform::dos_release_held(prepared);
        const std::string why = fixed_file_refused(platform::dos_getcwd() + "/" + PREPARED_REPLY, error);
        return why.empty() ? msg_text(MSG_WORK_FILE_ERROR) : why;
    }
    composer.state.prepared_reply_waiting = box.flags.reply_quote;
    show_send_outcome(s, send_message(s, composer, send_outcome_shown(s), nullptr, address, &subject, false, &h.thread));
    // Taken in by the composer: the quoting is over.
    if (!composer.state.prepared_reply_waiting) box.flags.reply_quote = false;
    composer.state.prepared_reply_waiting = false;
    // The composer has taken it in (as the body file, removed by now), unless the send
    // was refused first: then its name goes. The pages go with this last descriptor.
    platform::FileStatus held;
    if (prepared && platform::file_status(platform::dos_fd(prepared), held))
        platform::remove_if_same_file(prepared.path.c_str(), held.id);
    close_in_background(std::move(prepared));
    return {};
}

void forward_messages(const Settings& s, MailboxState& box, ComposerState& composer, ConsoleState& console, int&) {
    platform::gotoxy(FORWARD_PROMPT_COLUMN, screen_rows() - 3);
    platform::clreol();
    platform::con_write(msg_text(MSG_FORWARD_TO));
    std::string address;
    get_line(address, FORWARD_TEXT_LIMIT);
    size_t start = address.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    address.erase(0, start);
    // A malformed address is refused once, before any subject is asked; the tags stay.
    if (Outcome<SendStatus> checked = check_recipients(address); !checked.ok()) {
        show_send_outcome(s, checked);
        return;
    }
    for_tagged_or_current(box.index, [&](int i) { forward_one(s, box, composer, i, address); });
    // What the sending wrote at the cursor stands over the index.
    console.screen_valid = false;
}
