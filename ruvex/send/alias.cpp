// Aliases: the alias file of the home directory maps short names, compared without
// regard to case, to one or more addresses; expand_aliases replaces each name of a
// recipient list (a plain address of it) by its value, and edit_alias_file opens the file in the built-in
// editor.
#include <cctype>
#include <ctime>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/version.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/notepad.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr size_t EXPANDED_LIMIT = 256;    // longer after an alias value: refused
constexpr size_t LIST_CAPACITY = 1024;

// The alias file's blanks: space, tab, line feed, vertical tab, form feed, return.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view skip_blanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    return text.substr(i);
}

// A line without its line end.
std::string_view without_line_end(std::string_view piece) {
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return piece;
}

enum class Lookup { none, found, too_long };

// Reads the alias file from its start for one name and appends the value of its first
// definition, each line of it followed by one blank. Lines are read whole however
// long, so that no address is ever cut in two; the limit on the expanded list
// refuses what is too long.
Lookup append_definition(platform::DosFile& file, const std::string& name, std::string& result) {
    platform::dos_seek(file, 0);
    bool matched = false;
    std::string piece;
    while (platform::read_line(file, piece)) {
        if (piece[0] == '#') continue;
        std::string_view line = without_line_end(piece);
        std::string_view text;
        if (!matched) {
            size_t end = line.find_first_of(" \t");
            if (is_blank(piece[0]) || end == std::string_view::npos) continue;
            if (!equals_nocase(line.substr(0, end), name)) continue;
            matched = true;
            text = skip_blanks(line.substr(end + 1));
        } else {
            if (!is_blank(piece[0])) break;
            text = skip_blanks(line);
        }
        result.append(text);
        result += ' ';
        if (result.size() > EXPANDED_LIMIT) return Lookup::too_long;
    }
    return matched ? Lookup::found : Lookup::none;
}

}  // namespace

std::string alias_file_path(const Settings& s) { return s.home_dir + "/alias"; }

Outcome<AliasStatus> expand_aliases(const Settings& s, const Catalogue& texts, std::string& recipients) {
    platform::DosFile file = platform::dos_open(alias_file_path(s), "r", s.line_mode());
    if (!file) return {};
    // The names are the plain addresses of the list; a display name, an angle address
    // or a quoted string is never taken for one. A malformed list stays as typed, for
    // the send to refuse by name.
    AddressList list = split_recipients(recipients);
    if (!list.malformed.empty()) {
        platform::dos_close(file);
        return {};
    }
    auto plain = [](const Mailbox& m) { return m.name.empty() && m.text == m.address; };
    bool all_plain = true;
    for (const Mailbox& m : list.mailboxes) all_plain = all_plain && plain(m);
    // A list of plain names stays one of words between single blanks; where a name
    // stands in it, commas keep each recipient apart from the name before it.
    const char* separator = all_plain ? " " : ", ";
    std::string result;
    for (const Mailbox& m : list.mailboxes) {
        if (!result.empty()) result += separator;
        Lookup found = plain(m) ? append_definition(file, m.text, result) : Lookup::none;
        if (found == Lookup::too_long) {
            platform::dos_close(file);
            return failed(AliasStatus::too_long, msg_text(texts, MSG_ALIAS_TOO_LONG));
        }
        if (found == Lookup::none) result += m.text;
        else if (!result.empty() && result.back() == ' ') result.pop_back();   // the blank after the value
    }
    recipients = cut_to_limit(result, LIST_CAPACITY);
    platform::dos_close(file);
    return {};
}

Outcome<AliasEditStatus> edit_alias_file(Editor ed) {
    const Settings& s = ed.settings;
    const std::string path = alias_file_path(s);
    if (platform::dos_file_length(path) <= 0) {
        // A new (or empty) alias file starts with one comment line: the version and
        // the date (asctime's text brings its own line end).
        platform::DosFile f = platform::dos_open(path, "w", s.line_mode(), true);
        std::time_t now = platform::dos_time();
        bool written = f && platform::dos_write(f, msg_format(ed.texts, MSG_ALIAS_FILE_START, VERSION_TEXT,
                                                              std::asctime(std::localtime(&now))));
        if (!platform::dos_close(f) || !written)
            return failed(AliasEditStatus::not_created, msg_format(ed.texts, MSG_ALIAS_FILE_NOT_CREATED, path.c_str()));
    }
    // A file that cannot be edited (a directory, no right to read it, too many lines)
    // says why on the message line; the result keeps that through the redraw.
    take_said_message(ed.console);
    if (!edit_file(ed, path, nullptr)) return failed(AliasEditStatus::not_loaded, take_said_message(ed.console));
    return {};
}
