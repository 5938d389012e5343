// The UUCP transport: the UUCP message file with its envelope line, and the
// hand-over command built from the uucpcall template, each value one shell word.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr size_t COMMAND_LIMIT = 256;

enum class Quoting { none, single, dbl };

// The value as one word at a place of the template with the given quoting: an open
// quote is closed around it and opened again, so the word goes on unbroken.
std::string insert_value(const std::string& value, Quoting q) {
    if (value.empty()) return {};
    std::string word = platform::shell_quote(value);
    switch (q) {
    case Quoting::single: return "'" + word + "'";
    case Quoting::dbl: return "\"" + word + "\"";
    case Quoting::none: break;
    }
    return word;
}

}  // namespace

std::optional<std::string> build_uucp_command(const std::string& templ, const std::string& file,
                                              const std::string& recipient, const std::string& subject) {
    if (templ.size() + file.size() + recipient.size() + subject.size() > COMMAND_LIMIT) return std::nullopt;
    struct Marker {
        char ch;
        const std::string& value;
        bool done;
    } markers[] = {{'$', file, false}, {'%', recipient, false}, {'&', subject, false}};

    // Markers are looked for in the template only, never inside a value already put
    // in; one the template escapes with a backslash is a plain character.
    std::string out;
    Quoting q = Quoting::none;
    for (size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c == '\\' && q != Quoting::single && i + 1 < templ.size()) {
            out += c;
            out += templ[++i];
            continue;
        }
        bool replaced = false;
        for (Marker& m : markers) {
            if (m.done || c != m.ch) continue;
            m.done = true;
            out += insert_value(m.value, q);
            replaced = true;
            break;
        }
        if (replaced) continue;
        if (c == '\'' && q != Quoting::dbl) q = q == Quoting::single ? Quoting::none : Quoting::single;
        else if (c == '"' && q != Quoting::single) q = q == Quoting::dbl ? Quoting::none : Quoting::dbl;
        out += c;
    }
    return out;
}

Outcome<SendStatus> hand_to_uucp(const Settings& s, const Catalogue& texts, const HeaderValues& values) {
    platform::DosFile f = platform::dos_create_fixed(s.uucp_file, platform::LineMode::binary);
    if (!f) {
        const int error = errno;
        const std::string why = fixed_file_refused(texts, s.uucp_file, error);
        return failed(SendStatus::uucp_file_not_created,
                      why.empty() ? msg_text(texts, MSG_UUCP_FILE_NOT_CREATED) : why + "\r\n", error);
    }
    platform::dos_write(f, header_text(s, values));
    bool copied = copy_body(s, f);
    bool closed = platform::dos_close(f);
    if (!copied || !closed) {
        platform::dos_remove(s.uucp_file);
        return failed(SendStatus::uucp_body_not_copied, msg_text(texts, MSG_UUCP_BODY_NOT_COPIED));
    }
    platform::dos_chdir(s.start_dir);

    std::optional<std::string> command =
        build_uucp_command(s.uucpcall, s.uucp_file, values.recipient, values.subject);
    if (!command) return failed(SendStatus::uucp_command_too_long, msg_text(texts, MSG_UUCP_COMMAND_TOO_LONG));
    std::string line = to_backslashes(*command);
    // An empty template hands the message to nobody: that is a failure, not a send.
    int status = line.find_first_not_of(" \t") == std::string::npos ? -1 : platform::dos_system(line);
    if (status != 0)
        return failed(SendStatus::uucp_command_failed, msg_format(texts, MSG_UUCP_COMMAND_FAILED, line.c_str()));
    platform::dos_chdir(s.start_dir);
    platform::dos_remove(s.uucp_file);
    return send_note(SendStatus::handed_over);
}
