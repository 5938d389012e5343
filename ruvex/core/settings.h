// The Settings record every module reads (one per process), its colour set and
// transport, and the steps that fill it from the environment, the built-in defaults
// and the lines of ruvex.rc.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

enum Transport { TRANSPORT_UUCP = 0, TRANSPORT_HAM = 1 };
// How mail text is shown: every byte as its code page 437 glyph, or valid UTF-8 as
// such (with RFC 2047 encoded words in From and Subject decoded).
enum Charset { CHARSET_CP437 = 0, CHARSET_UTF8 = 1 };

// The five screen colours (PC attribute bytes).
struct ColourSet {
    uint8_t normal = 0x70;
    uint8_t highlight = 0x7F;
    uint8_t input = 0x2F;
    uint8_t startup = 0x07;
    uint8_t message = 0x4F;
};

// One field per ruvex.rc keyword (named after it), then the derived fields.
struct Settings {
    std::string smtp;            // 255, mail directory
    std::string host;            // 63, packet-radio host name
    std::string uucphost;        // 63, UUCP host name
    std::string user;            // 63
    std::string edit = "builtin+";   // 255
    std::string zone = "GMT";    // 6
    std::string fullname;        // 63
    std::string reply;           // 256 (also hamreply)
    std::string uucpreply;       // 256
    int maxlet = 300;
    bool video = true;
    std::string soh_uucp = "From ";  // SOH-UUCP, 19
    std::string soh_ham = "From ";   // SOH-ham, 19
    std::string start;               // the start value as read
    std::string ham_ext = ".txt";    // 4
    std::string uucp_ext = ".";      // 4
    std::string uucpcall;        // 255
    std::string queuedir;        // 255
    std::string sequence = "seqf";   // 12
    std::string print;           // 9
    std::vector<std::string> weedout;   // at most 20 words (no end entry kept)
    char escape = '.';
    bool use_ed = false;
    int help = 0;
    std::array<std::string, 10> opthdr;   // opthdr0 .. opthdr9
    std::string quote = ">";     // 9
    std::string pager;           // 255
    std::string multimedia;      // 255
    bool ask_toggle = false;
    bool dosify = false;
    bool delete_unread = false;
    bool exitconfirm = false;
    int saveall = 0;
    bool defaultreceived = false;
    bool enablemime = false;
    bool nosigdashes = false;
    bool autosave = false;
    bool slash_ed = false;
    Charset charset = CHARSET_CP437;   // "cp437" or "utf-8"

    // Derived.
    std::string home_dir;
    std::string start_dir;
    std::string body_file;       // "<start dir>/mailtext."
    std::string uucp_file;       // "<start dir>/uucpmail."
    std::string mailbox_name;    // first 8 characters of user
    std::string mailbox_path;    // smtp "/" mailbox name, extension of the transport
    std::string mailbox_file;    // the -f path: opened as it stands, until a folder change
    std::string queue_pattern;   // queuedir "/*.wrk"
    Transport transport = TRANSPORT_HAM;
    std::array<bool, 2> mmdf = {false, false};   // per transport
    int printer = 0;             // 0-3, 99 for an unrecognised print value
    bool interactive = false;
    std::string default_folder = "mbox";
    ColourSet colours;
    bool colour_flag = true;     // colour (not monochrome) column in use

    // The transport's separator, extension, host and default line-end mode.
    const std::string& separator() const { return transport == TRANSPORT_UUCP ? soh_uucp : soh_ham; }
    std::string& separator() { return transport == TRANSPORT_UUCP ? soh_uucp : soh_ham; }
    const std::string& extension() const { return transport == TRANSPORT_UUCP ? uucp_ext : ham_ext; }
    const std::string& host_name() const { return transport == TRANSPORT_UUCP ? uucphost : host; }
    platform::LineMode line_mode() const {
        return transport == TRANSPORT_UUCP ? platform::LineMode::binary : platform::LineMode::text;
    }
};

// The steps of start-up that fill the record, which tests drive one by one.
void read_environment(Settings& s);              // EDITOR, MAILDIR, MAILBOX, NAME, HOME, RUVEX, ...
void set_builtin_defaults(Settings& s);
void apply_configuration_line(Settings& s, const std::string& line);   // one ruvex.rc line
bool read_configuration_file(Settings& s, const std::string& path);    // false: cannot be opened
void form_mailbox_path(Settings& s);             // smtp "/" name + extension of the transport
// That path for a folder of the mail directory under a transport.
std::string folder_path(const Settings& s, const std::string& name, Transport transport);

std::string strip_trailing_separator(std::string path);
std::string to_backslashes(std::string path);   // no change on POSIX: /bin/sh takes "/"
int printer_number(const std::string& value);
// The one rule for fields of limited capacity: a longer value is cut to the limit.
std::string cut_to_limit(std::string_view value, size_t limit);
// Letter case ignored, ASCII letters only (keywords, header and alias names, charset
// names): text begins with prefix; a and b are the same.
bool starts_with_nocase(std::string_view text, std::string_view prefix);
bool equals_nocase(std::string_view a, std::string_view b);
