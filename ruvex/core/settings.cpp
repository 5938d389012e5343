// The Settings record: the environment, the built-in defaults and the lines of
// ruvex.rc. Keywords are a table in matching order; each entry says how its value
// is stored (string with its limit, flag, number, or a rule of its own).
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"

#include "ruvex/core/tcutil.h"

namespace {

unsigned char ascii_lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_nocase(a, b);
}

namespace {

// Decimal integer read like atoi: leading blanks, optional sign, digits up to the
// first other character. Nothing when there are no digits or the number overflows.
bool parse_int(std::string_view text, int& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), out);
    return ec == std::errc() && p != text.data() + i;
}

bool flag_not_zero(const std::string& v) { return v.empty() || v[0] != '0'; }

enum class Kind { ignore, string, flag, special };

using Apply = void (*)(Settings&, const std::string&);

struct Keyword {
    const char* name;
    Kind kind;
    std::string Settings::*text = nullptr;   // Kind::string
    size_t limit = 0;
    bool Settings::*flag = nullptr;          // Kind::flag (first character not "0")
    Apply apply = nullptr;                   // Kind::special
};

void set_user(Settings& s, const std::string& v) {
    // MAILBOX wins over the file; of several lines the first with a name wins.
    if (platform::dos_has_env("MAILBOX") || !s.user.empty()) return;
    s.user = cut_to_limit(v, 63);
}

void set_maxlet(Settings& s, const std::string& v) {
    // An index must hold at least one message, and maxlet + 1 records must be
    // countable: other values keep the old one.
    int n = 0;
    if (parse_int(v, n) && n >= 1 && n < INT_MAX) s.maxlet = n;
}

void set_video(Settings& s, const std::string& v) { s.video = !v.empty() && v[0] == '1'; }

bool begins_mmdf(const std::string& v) { return starts_with_nocase(v, "mmdf"); }

void set_soh_uucp(Settings& s, const std::string& v) {
    s.soh_uucp = cut_to_limit(v, 19);
    s.mmdf[TRANSPORT_UUCP] = begins_mmdf(s.soh_uucp);
}

void set_soh_ham(Settings& s, const std::string& v) {
    s.soh_ham = cut_to_limit(v, 19);
    s.mmdf[TRANSPORT_HAM] = begins_mmdf(s.soh_ham);
}

void set_start(Settings& s, const std::string& v) {
    s.start = cut_to_limit(v, 19);
    s.transport = starts_with_nocase(v, "uucp") ? TRANSPORT_UUCP : TRANSPORT_HAM;
}

void set_colors(Settings& s, const std::string& v) {
    // "%2x,%2x,%2x,%2x,%2x": reading stops at the first number that does not fit.
    unsigned c[5] = {0, 0, 0, 0, 0};
    int got = std::sscanf(v.c_str(), "%2x,%2x,%2x,%2x,%2x", &c[0], &c[1], &c[2], &c[3], &c[4]);
    uint8_t* dest[5] = {&s.colours.normal, &s.colours.highlight, &s.colours.input,
                        &s.colours.startup, &s.colours.message};
    for (int i = 0; i < got && i < 5; ++i) *dest[i] = static_cast<uint8_t>(c[i]);
}

void set_queuedir(Settings& s, const std::string& v) {
    s.queuedir = strip_trailing_separator(cut_to_limit(v, 255));
    s.queue_pattern = s.queuedir + "/*.wrk";
}

void set_print(Settings& s, const std::string& v) {
    s.print = cut_to_limit(v, 9);
    s.printer = printer_number(s.print);
}

void set_weedout(Settings& s, const std::string& v) {
    s.weedout.clear();
    size_t i = 0;
    while (i < v.size() && s.weedout.size() < 20) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        size_t start = i;
        while (i < v.size() && v[i] != ' ' && v[i] != '\t') ++i;
        if (i > start) s.weedout.push_back(v.substr(start, i - start));
    }
}

// "utf-8" (or "utf8") in any case; anything else keeps code page 437.
void set_charset(Settings& s, const std::string& v) {
    const bool utf8 = (v.size() == 5 && starts_with_nocase(v, "utf-8")) || (v.size() == 4 && starts_with_nocase(v, "utf8"));
    s.charset = utf8 ? CHARSET_UTF8 : CHARSET_CP437;
}

void set_escape(Settings& s, const std::string& v) {
    if (!v.empty()) s.escape = v[0];
}

void set_help(Settings& s, const std::string& v) {
    int n = 0;
    s.help = parse_int(v, n) ? n : 0;
}

void set_saveall(Settings& s, const std::string& v) {
    s.saveall = v.empty() ? 0 : static_cast<unsigned char>(v[0]);
}

template <int N>
void set_opthdr(Settings& s, const std::string& v) { s.opthdr[N] = cut_to_limit(v, 255); }

constexpr Keyword str(const char* name, std::string Settings::*field, size_t limit) {
    return {name, Kind::string, field, limit, nullptr, nullptr};
}
constexpr Keyword flag(const char* name, bool Settings::*field) {
    return {name, Kind::flag, nullptr, 0, field, nullptr};
}
constexpr Keyword special(const char* name, Apply fn) { return {name, Kind::special, nullptr, 0, nullptr, fn}; }

// The keywords in matching order: the first one that a line begins with wins.
constexpr Keyword keywords[] = {
    {"fido", Kind::ignore},
    str("smtp", &Settings::smtp, 255),
    str("host", &Settings::host, 63),
    str("uucphost", &Settings::uucphost, 63),
    special("user", set_user),
    str("edit", &Settings::edit, 255),
    str("zone", &Settings::zone, 6),
    str("fullname", &Settings::fullname, 63),
    str("reply", &Settings::reply, 256),
    special("maxlet", set_maxlet),
    special("video", set_video),
    special("SOH-UUCP", set_soh_uucp),
    special("SOH-ham", set_soh_ham),
    special("start", set_start),
    str("ham-ext", &Settings::ham_ext, 4),
    str("uucp-ext", &Settings::uucp_ext, 4),
    special("colors", set_colors),
    str("uucpcall", &Settings::uucpcall, 255),
    special("queuedir", set_queuedir),
    str("sequence", &Settings::sequence, 12),
    special("print", set_print),
    special("weedout", set_weedout),
    special("escape", set_escape),
    flag("use-ed", &Settings::use_ed),
    special("help", set_help),
    special("opthdr0", set_opthdr<0>),
    special("opthdr1", set_opthdr<1>),
    special("opthdr2", set_opthdr<2>),
    special("opthdr3", set_opthdr<3>),
    special("opthdr4", set_opthdr<4>),
    special("opthdr5", set_opthdr<5>),
    special("opthdr6", set_opthdr<6>),
    special("opthdr7", set_opthdr<7>),
    special("opthdr8", set_opthdr<8>),
    special("opthdr9", set_opthdr<9>),
    str("uucpreply", &Settings::uucpreply, 256),
    str("hamreply", &Settings::reply, 256),
    str("quote", &Settings::quote, 9),
    str("pager", &Settings::pager, 255),
    str("multimedia", &Settings::multimedia, 255),
    flag("ask-toggle", &Settings::ask_toggle),
    flag("dosify", &Settings::dosify),
    flag("delete-unread", &Settings::delete_unread),
    flag("exitconfirm", &Settings::exitconfirm),
    special("saveall", set_saveall),
    flag("defaultreceived", &Settings::defaultreceived),
    flag("enablemime", &Settings::enablemime),
    flag("nosigdashes", &Settings::nosigdashes),
    flag("autosave", &Settings::autosave),
    flag("slash_ed", &Settings::slash_ed),
    special("charset", set_charset),
};

// Copy an environment variable into a field when it is set.
bool env_into(const char* name, std::string& field, size_t limit) {
    if (!platform::dos_has_env(name)) return false;
    field = cut_to_limit(platform::dos_getenv(name), limit);
    return true;
}

}  // namespace

std::string cut_to_limit(std::string_view value, size_t limit) {
    return std::string(value.substr(0, limit));
}

std::string strip_trailing_separator(std::string path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// Separators in the command processor's form. On POSIX that form is "/" itself, so the
// mapping is no change by design; the calls stay to mark each path handed to the shell.
std::string to_backslashes(std::string path) { return path; }

int printer_number(const std::string& value) {
    if (value.size() == 3 && starts_with_nocase(value, "prn")) return 0;
    if (value.size() == 4 && starts_with_nocase(value, "lpt") && value[3] >= '1' && value[3] <= '4')
        return value[3] - '1';
    return 99;
}

void form_mailbox_path(Settings& s) {
    if (!s.mailbox_file.empty()) {
        // A mailbox named on the command line: its own path, its file name on the
        // status line, whatever smtp, user and the extension say.
        s.mailbox_path = s.mailbox_file;
        const size_t slash = s.mailbox_file.find_last_of('/');
        s.mailbox_name = slash == std::string::npos ? s.mailbox_file : s.mailbox_file.substr(slash + 1);
        return;
    }
    s.mailbox_path = folder_path(s, s.mailbox_name, s.transport);
}

std::string folder_path(const Settings& s, const std::string& name, Transport transport) {
    return platform::dos_path(s.smtp + "/" + name + (transport == TRANSPORT_UUCP ? s.uucp_ext : s.ham_ext));
}

void read_environment(Settings& s) {
    env_into("EDITOR", s.edit, 255);
    env_into("MAILDIR", s.smtp, 255);
    env_into("MAILBOX", s.user, 63);
    env_into("NAME", s.fullname, 63);
    env_into("HOME", s.home_dir, 255);
    env_into("RUVEX", s.home_dir, 255);
    s.home_dir = strip_trailing_separator(s.home_dir);
    env_into("NODENAME", s.uucphost, 63);
    env_into("HAMNODENAME", s.host, 63);
    if (env_into("SPOOLDIR", s.queuedir, 255)) {
        s.queuedir = to_backslashes(strip_trailing_separator(s.queuedir));
        s.queue_pattern = s.queuedir + "/*.wrk";
    }
}

void set_builtin_defaults(Settings& s) {
    s.default_folder = "mbox";
    s.zone = "GMT";
    s.sequence = "seqf";
    platform::TextInfo info = platform::gettextinfo();
    s.colours.startup = platform::cell_at(info.cur_x, info.cur_y).attr;
    // A terminal is taken as a colour display; the colour toggle switches sets.
    s.colour_flag = true;
    set_colour_set(s, s.colour_flag);
    s.ham_ext = ".txt";
    s.uucp_ext = ".";
    s.soh_ham = "From ";
    s.soh_uucp = "From ";
    s.quote = ">";
    s.multimedia.clear();
    s.pager.clear();
    s.mmdf = {false, false};
    s.printer = 0;
}

void apply_configuration_line(Settings& s, const std::string& piece) {
    // A NUL byte ends the line as it ended the C string of the line buffer.
    std::string line = piece.substr(0, piece.find('\0'));
    strip_newline(line);
    if (line.size() < 5 || line[0] == '#') return;
    for (const Keyword& k : keywords) {
        std::string_view name = k.name;
        if (!starts_with_nocase(line, name)) continue;
        if (k.kind == Kind::ignore) return;
        // One character after the keyword is skipped, whatever it is.
        size_t from = name.size() + 1;
        std::string_view rest = from < line.size() ? std::string_view(line).substr(from) : "";
        std::optional<std::string> value = unescape_text(rest);
        if (!value) return;
        switch (k.kind) {
        case Kind::string: s.*k.text = cut_to_limit(*value, k.limit); break;
        case Kind::flag: s.*k.flag = flag_not_zero(*value); break;
        case Kind::special: k.apply(s, *value); break;
        case Kind::ignore: break;
        }
        return;
    }
}

bool read_configuration_file(Settings& s, const std::string& path) {
    // Only a regular file: a FIFO would hold start-up, a device would never end.
    platform::DosFile f = platform::dos_open_regular(path, "r", platform::LineMode::binary);
    if (!f) return false;
    s.mmdf = {false, false};
    std::string piece;
    while (platform::read_piece(f, piece, 255)) apply_configuration_line(s, piece);
    platform::dos_close(f);
    return true;
}
