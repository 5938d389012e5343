// The header of an outgoing copy: the Date text, the Cc list, the destination host of
// the job work file, and the header rows as a table in their fixed order.
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/dos.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/version.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {


std::string line(std::string text) { return text + "\n"; }

const std::string& reply_to_value(const Settings& s, const HeaderValues& v) {
    if (v.uucp && !s.uucpreply.empty()) return s.uucpreply;
    return s.reply;
}

std::string opthdr_lines(const Settings& s) {
    std::string out;
    for (const std::string& h : s.opthdr)
        if (!h.empty()) out += line(h);
    return out;
}

// The full name as a comment after the address; one that is not ASCII goes as
// encoded words before the address in angle brackets, where readers decode it (a
// comment they may drop).
std::string from_line(const Settings& s, const HeaderValues&) {
    const std::string address = s.user + "@" + s.host_name();
    if (!s.fullname.empty() && text_charset(s, s.fullname) != "us-ascii")
        return line("From: " + encoded_words(s, s.fullname) + " <" + address + ">");
    std::string text = "From: " + address;
    if (!s.fullname.empty()) text += " (" + s.fullname + ")";
    return line(text);
}

// The MIME rows: the attach command's choice, or a typed body that is not ASCII
// declared as text in its charset, sent as it stands (8bit).
std::string content_type(const HeaderValues& v) {
    return v.mime ? v.mime->content_type : "text/plain; charset=" + v.body_charset;
}

std::string transfer_encoding(const HeaderValues& v) { return v.mime ? v.mime->encoding : "8bit"; }

using Applies = bool (*)(const Settings&, const HeaderValues&);
using Text = std::string (*)(const Settings&, const HeaderValues&);

bool always(const Settings&, const HeaderValues&) { return true; }
bool uucp_only(const Settings&, const HeaderValues& v) { return v.uucp; }
bool with_mime(const Settings&, const HeaderValues& v) { return v.mime || !v.body_charset.empty(); }

struct HeaderRow {
    Applies applies;
    Text text;
};

// The rows of every outgoing message, in this order.
constexpr HeaderRow HEADER_ROWS[] = {
    {uucp_only,
     [](const Settings& s, const HeaderValues&) { return line("From " + s.user + " remote from " + s.host_name()); }},
    {always, [](const Settings&, const HeaderValues& v) { return "Date: " + v.date; }},
    {always,
     [](const Settings& s, const HeaderValues& v) {
         return line("Message-Id: <" + std::to_string(v.job) + "@" + s.host_name() + ">");
     }},
    {with_mime, [](const Settings&, const HeaderValues&) { return line("MIME-Version: 1.0"); }},
    {with_mime, [](const Settings&, const HeaderValues& v) { return line("Content-Type: " + content_type(v)); }},
    {with_mime,
     [](const Settings&, const HeaderValues& v) { return line("Content-Transfer-Encoding: " + transfer_encoding(v)); }},
    {always, from_line},
    {[](const Settings& s, const HeaderValues& v) { return !reply_to_value(s, v).empty(); },
     [](const Settings& s, const HeaderValues& v) { return line("Reply-To: " + reply_to_value(s, v)); }},
    {always, [](const Settings&, const HeaderValues& v) { return line("To: " + (v.to.empty() ? v.recipient : v.to)); }},
    {[](const Settings&, const HeaderValues& v) { return !v.cc.empty(); },
     [](const Settings&, const HeaderValues& v) { return line("Cc: " + v.cc); }},
    {always, [](const Settings& s, const HeaderValues& v) { return line("Subject: " + encoded_words(s, v.subject)); }},
    {always, [](const Settings&, const HeaderValues& v) { return line("Lines: " + std::to_string(v.lines)); }},
    {[](const Settings&, const HeaderValues& v) { return !v.thread.in_reply_to.empty(); },
     [](const Settings&, const HeaderValues& v) { return line("In-Reply-To: " + v.thread.in_reply_to); }},
    {[](const Settings&, const HeaderValues& v) { return !v.thread.references.empty(); },
     [](const Settings&, const HeaderValues& v) { return line("References: " + v.thread.references); }},
    {always, [](const Settings& s, const HeaderValues&) { return opthdr_lines(s); }},
    {always, [](const Settings&, const HeaderValues&) { return line(std::string("X-Mailer: ") + VERSION_TEXT); }},
    {always, [](const Settings&, const HeaderValues&) { return line(""); }},
};

}  // namespace

std::string rfc822_date(std::time_t t) {
    // The system's own offset for that moment, so readers get the true time; the
    // zone's abbreviation follows as a comment when the system has one.
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::string zone = tm.tm_zone ? tm.tm_zone : "";
    const bool comment = !zone.empty() && zone.find_first_of("()\\\r\n") == std::string::npos;
    return platform::rfc5322_date(t) + (comment ? " (" + zone + ")" : "") + "\n";
}

std::string header_text(const Settings& s, const HeaderValues& values) {
    std::string out;
    for (const HeaderRow& row : HEADER_ROWS)
        if (row.applies(s, values)) out += row.text(s, values);
    return out;
}

std::string cc_list(const std::string& list, const std::string& recipient) {
    std::vector<std::string> seen;
    std::string out;
    for (const Mailbox& r : split_recipients(list).mailboxes) {
        if (r.address == recipient) continue;
        bool again = false;
        for (const std::string& s : seen) again = again || s == r.address;
        if (again) continue;
        seen.push_back(r.address);
        if (!out.empty()) out += ", ";
        out += r.text;
    }
    return out;
}

std::string destination_host(const Settings& s, const std::string& recipient) {
    size_t at = recipient.rfind('@');
    if (at == std::string::npos) return s.host;
    return recipient.substr(at + 1);
}

AddressList split_recipients(const std::string& list) { return parse_address_list(list); }
