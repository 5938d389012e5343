// The reply and forward commands' dialogue: the address and subject asked at their
// prompts (proposed from the message answered), then the message sent through the
// composer, with the prepared reply text or each forwarded message's header quoted.
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/encoded_words.h"
#include "ruvex/send/send.h"

namespace {

constexpr int FORWARD_TEXT_LIMIT = 79;
constexpr int FORWARD_PROMPT_COLUMN = 10;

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
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return {answer, ascii ? text : decode_encoded_words(text)};
}

// One message of the forward: its subject asked, the message with its header quoted
// sent to the address.
void forward_one(const Settings& s, const Catalogue& texts, MailboxState& box, ComposerState& composer,
                 ConsoleState& console, int i, const std::string& address) {
    const MessageEntry& entry = box.index.entries[size_t(i)];
    platform::gotoxy(1, screen_rows() - 2);
    platform::clreol();
    platform::con_write(msg_text(texts, MSG_SUBJECT_PROMPT));
    std::string old_subject =
        entry.header_flags & HAVE_SUBJECT ? header_data(entry_subject(box.index.texts, entry)) : std::string();
    std::string subject =
        edit_header_text(s, old_subject + msg_text(texts, MSG_FORWARD_SUFFIX), FORWARD_TEXT_LIMIT).sent;
    if (subject.empty()) subject = msg_text(texts, MSG_NO_SUBJECT);

    // The message with its header quoted goes straight into the body file, as the
    // composer takes in a file given as the body.
    const auto write = [&s, &texts, &box, i](BodyLines& out) {
        box.flags.forward_quote = true;
        show_copy_outcome(s, copy_message(s, texts, box, i, out, COPY_WHOLE));
        // A message whose header never ends leaves the flag set; the next copy of any
        // message would then be quoted as a forward.
        box.flags.forward_quote = false;
    };
    show_send_outcome(s, console,
                      send_written_body(s, texts, composer, send_outcome_shown(s, console), address, subject, write));
    show_message(s, console, msg_text(texts, MSG_DONE));
}

}   // namespace

std::string reply_to_message(MailboxState& box, Composer composer, int& current) {
    const Settings& s = composer.editor.settings;
    const Catalogue& texts = composer.editor.texts;
    ConsoleState& console = composer.editor.console;
    platform::DosFile* wc = box.scan.working_copy;
    if (!wc) return msg_text(texts, MSG_NO_MESSAGES);
    const int n = current;
    ReplyHeader h = read_reply_header(s, box.index, *wc, n);
    // Under "charset utf-8" the quoted text is read as UTF-8: so is the name above it.
    const std::string name = s.charset == CHARSET_UTF8 ? decode_encoded_words(h.name) : h.name;
    std::string attribution = msg_format(texts, MSG_ATTRIBUTION, h.message_id.c_str(), name.c_str());

    platform::con_write("\r\n" + msg_text(texts, MSG_REPLY_TO_PROMPT));
    std::string address = h.address;
    get_line(address, int(REPLY_TEXT_LIMIT));
    platform::con_write("\r\n");
    if (address.find_first_not_of(" \t") == std::string::npos) return msg_text(texts, MSG_CANCELLED);
    // A malformed address is refused (and named) before anything is written.
    if (Outcome<SendStatus> checked = check_recipients(texts, address); !checked.ok()) {
        show_send_outcome(s, console, checked);
        return {};
    }

    platform::con_write(msg_text(texts, MSG_SUBJECT_PROMPT));
    EditedText edited = edit_header_text(s, h.subject, REPLY_TEXT_LIMIT);
    std::string subject = edited.sent;
    if (subject.empty()) subject = edited.shown = msg_text(texts, MSG_NO_SUBJECT);
    platform::clrscr();
    platform::con_write(msg_format(texts, MSG_REPLY_SUMMARY, address.c_str(), edited.shown.c_str()));

    platform::DosFile prepared;
    Outcome<CopyStatus> copied;
    const bool written =
        !box.flags.reply_quote || write_prepared_reply(s, texts, box, composer.state, prepared, n, attribution, copied);
    show_copy_outcome(s, copied);
    if (!written) {
        const int error = errno;
        platform::dos_release_held(prepared);
        const std::string why = fixed_file_refused(texts, platform::dos_getcwd() + "/" + PREPARED_REPLY, error);
        return why.empty() ? msg_text(texts, MSG_WORK_FILE_ERROR) : why;
    }
    composer.state.prepared_reply_waiting = box.flags.reply_quote;
    show_send_outcome(
        s, console,
        send_message(composer, send_outcome_shown(s, console), nullptr, address, &subject, false, &h.thread));
    // Taken in by the composer: the quoting is over.
    if (!composer.state.prepared_reply_waiting) box.flags.reply_quote = false;
    composer.state.prepared_reply_waiting = false;
    // The composer has taken it in (as the body file, removed by now), unless the send
    // was refused first: then its name goes. The pages go with this last descriptor.
    platform::dos_remove_held(prepared);
    close_in_background(std::move(prepared));
    return {};
}

void forward_messages(const Settings& s, const Catalogue& texts, MailboxState& box, ComposerState& composer,
                      ConsoleState& console) {
    platform::gotoxy(FORWARD_PROMPT_COLUMN, screen_rows() - 3);
    platform::clreol();
    platform::con_write(msg_text(texts, MSG_FORWARD_TO));
    std::string address;
    get_line(address, FORWARD_TEXT_LIMIT);
    size_t start = address.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    address.erase(0, start);
    // A malformed address is refused once, before any subject is asked; the tags stay.
    if (Outcome<SendStatus> checked = check_recipients(texts, address); !checked.ok()) {
        show_send_outcome(s, console, checked);
        return;
    }
    for_tagged_or_current(box.index, [&](int i) { forward_one(s, texts, box, composer, console, i, address); });
    // What the sending wrote at the cursor stands over the index.
    console.screen_valid = false;
}
