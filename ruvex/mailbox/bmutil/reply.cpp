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

constexpr size_t HEADER_PIECE = 255;
constexpr const char* NO_MESSAGE_ID = "(no message ID)";
constexpr std::string_view SECOND_REPLY = "Re: Re: ";
// An unfolded header field is read up to this many characters.
constexpr size_t FIELD_LIMIT = 4096;
// RFC 5322's line of 998 characters holds a message identifier of this length.
constexpr size_t MESSAGE_ID_LIMIT = 250;
constexpr size_t REFERENCES_KEPT = 20;
constexpr size_t FOLD_COLUMN = 78;

bool is_control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

}   // namespace

std::string header_data(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (is_control(c)) c = ' ';
    return cut_to_limit(out, REPLY_TEXT_LIMIT);
}

namespace {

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

}   // namespace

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
bool write_prepared_reply(const Settings& s, const Catalogue& texts, MailboxState& box, ComposerState& composer,
                          platform::DosFile& file, int n, const std::string& attribution, Outcome<CopyStatus>& copied) {
    file = platform::dos_create_fixed(PREPARED_REPLY, s.line_mode());
    if (!file) return false;
    BodyLines out(s, file, BodyRule::prepared_reply);
    out.text(attribution);
    copied = copy_message(s, texts, box, n, out, COPY_BODY);
    if (!out.finish()) return false;
    note_prepared_reply(composer, out);
    return true;
}
