// From program start to the main loop: banner and exit procedure, the settings and
// their checks, the catalogue, the message index, command-line mode, the screen and
// the first scan; also the critical-error handler's logic.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/help.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/version.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/send.h"

namespace {

// The texts needed before the catalogue is loaded.
constexpr const char* RC_MISSING_1 = "Cannot open ";
constexpr const char* RC_MISSING_2 = ", check your installation:\n\r";
constexpr const char* RC_MISSING_3 = "Does the HOME or RUVEX environment variable contain the complete\n\r";
constexpr const char* RC_MISSING_4 = "path to the RUVEX.RC file? Check the manual for more details.\n\r";
constexpr const char* CATALOGUE_MISSING =
    "Can't read message file! This is the file where Ruvex keeps all its\n\r"
    "strings. It's called ruvex.msg, and it must be in your HOME directory.\n\r"
    "Please check the documentation for details.";
// A catalogue that leaves no key to quit with cannot run the main loop.
constexpr const char* NO_QUIT_KEY_1 = "The message file ";
constexpr const char* NO_QUIT_KEY_2 =
    " gives no key to quit Ruvex with:\n\r"
    "its text 83, the command keys, must hold a key at position 18 or 19.\n\r";
constexpr const char* NO_EXIT_PROCEDURE = "Can't install exit procedure, aborting ...\n";
constexpr const char* NO_PATH = "Can't get path\r\n";
constexpr const char* NO_MEMORY = "Out of memory\r\n";

// A start check: the field empty gives its text, fatal or as a warning.
struct StartCheck {
    std::string Settings::*field;
    CatalogueText text;
    bool fatal;
    const char* fallback = nullptr;   // a warning's value for the empty field
};

const StartCheck start_checks[] = {
    {&Settings::uucphost, MSG_CHECK_UUCPHOST, true},
    {&Settings::host, MSG_CHECK_HOST, true},
    {&Settings::user, MSG_CHECK_USER, true},
    {&Settings::edit, MSG_CHECK_EDIT, false, "builtin+"},
    {&Settings::zone, MSG_CHECK_ZONE, false},
    {&Settings::smtp, MSG_CHECK_SMTP, true},
    {&Settings::queuedir, MSG_CHECK_QUEUEDIR, true},
    {&Settings::fullname, MSG_CHECK_FULLNAME, false},
    {&Settings::soh_uucp, MSG_CHECK_SOH_UUCP, false},
    {&Settings::soh_ham, MSG_CHECK_SOH_HAM, false},
    {&Settings::ham_ext, MSG_CHECK_HAM_EXT, false},
    {&Settings::uucp_ext, MSG_CHECK_UUCP_EXT, false},
    {&Settings::uucpcall, MSG_CHECK_UUCPCALL, false},
    {&Settings::sequence, MSG_CHECK_SEQUENCE, false},
};

void write_start_text(const Settings& s, std::string_view text) {
    platform::textattr(s.colours.message);
    platform::con_write(text);
    platform::textattr(s.colours.startup);
}

// Why the full screen cannot be opened, in the catalogue's words.
std::string screen_problem_text(const Catalogue& texts, const platform::ScreenOpen& why) {
    const char* term = std::getenv("TERM") ? std::getenv("TERM") : "";
    switch (why.problem) {
    case platform::ScreenProblem::no_terminal:
        return msg_format(texts, MSG_NO_TERMINAL, std::strerror(why.error));
    case platform::ScreenProblem::unknown_type:
        return msg_format(texts, MSG_UNKNOWN_TERMINAL, term);
    case platform::ScreenProblem::no_cursor_addressing:
        return msg_format(texts, MSG_TERMINAL_NO_CURSOR, term);
    case platform::ScreenProblem::too_small:
        return msg_format(texts, MSG_TERMINAL_TOO_SMALL, why.cols, why.rows);
    case platform::ScreenProblem::none: break;
    }
    return {};
}

// While the terminal is too small, from the catalogue the screen was opened with.
std::string too_small_text(const void* texts, int cols, int rows) {
    return msg_format(*static_cast<const Catalogue*>(texts), MSG_TERMINAL_TOO_SMALL_WAIT, cols, rows);
}

void open_full_screen(const Catalogue& texts) {
    platform::console_set_too_small_text(too_small_text, &texts);
    if (platform::ScreenOpen opened = platform::console_open_screen(); !opened)
        exit_ruvex(1, screen_problem_text(texts, opened));
}

}  // namespace

void start_fatal(const Settings& s, std::string_view text, int exit_code) {
    write_start_text(s, text);
    exit_ruvex(exit_code);
}

void start_warning(const Settings& s, const ConsoleState& console, std::string_view text) {
    write_start_text(s, text);
    wait_seconds(console, 1);
}

void check_settings(Settings& s, const Catalogue& texts, const ConsoleState& console) {
    for (const StartCheck& c : start_checks) {
        if (!(s.*c.field).empty()) continue;
        if (c.fatal) start_fatal(s, msg_text(texts, c.text), 255);
        start_warning(s, console, msg_text(texts, c.text));
        if (c.fallback) s.*c.field = c.fallback;
    }
    if (s.printer == 99) start_warning(s, console, msg_text(texts, MSG_CHECK_PRINT) + s.print + "\r\n");
}

void read_configuration(Settings& s, Catalogue& texts, const ConsoleState& console) {
    std::string rc_path = s.home_dir + "/ruvex.rc";
    if (!read_configuration_file(s, rc_path))
        start_fatal(s, std::string(RC_MISSING_1) + rc_path + RC_MISSING_2 + RC_MISSING_3 + RC_MISSING_4, 255);
    if (!load_catalogue(texts, s.home_dir + "/ruvex.msg").ok()) start_fatal(s, CATALOGUE_MISSING, 255);
    check_settings(s, texts, console);
}

void load_settings(Settings& s, Catalogue& texts, const ConsoleState& console, MessageIndex& index) {
    s.edit.clear();   // no built-in editor value: an empty edit gives its warning
    read_environment(s);
    set_builtin_defaults(s);
    index.count = 0;

    std::string cwd = platform::dos_getcwd();
    if (cwd.empty()) start_fatal(s, NO_PATH, 2);
    s.start_dir = strip_trailing_separator(cwd);
    s.uucp_file = platform::dos_path(s.start_dir + "/uucpmail.");
    s.body_file = platform::dos_path(s.start_dir + "/mailtext.");

    read_configuration(s, texts, console);
    platform::textattr(s.colours.normal);
    s.smtp = strip_trailing_separator(s.smtp);
    s.edit = to_backslashes(s.edit);
    s.mailbox_name = s.user.substr(0, 8);

    bool allocated = false;
    try {
        allocated = allocate_index(index, s.maxlet);
    } catch (const std::bad_alloc&) {
        allocated = false;
    } catch (const std::length_error&) {
        allocated = false;
    }
    if (!allocated) start_fatal(s, NO_MEMORY, 1);
}

CriticalAnswer critical_error_handler(const Settings& s, const Catalogue& texts, ConsoleState& console, int& count,
                                      bool disk_error, int drive) {
    if (!disk_error) return CRITICAL_IGNORE;
    ++count;
    show_message(s, console, msg_format(texts, MSG_CRITICAL_ERROR, count, 'A' + drive));
    wait_seconds(console, 2);
    if (count > 20) {
        show_message(s, console, msg_text(texts, MSG_CANCELLED));
        return CRITICAL_ABORT;
    }
    show_message(s, console, msg_text(texts, MSG_RETRYING));
    return CRITICAL_RETRY;
}

int ruvex_main(int argc, char** argv) {
    // The state of the run. It lives to the end: every way out is an exit from within
    // (std::exit does not unwind), and the exit procedure still reads it.
    Context context;
    Settings& s = context.settings;
    platform::screen();   // built before the exit procedure is registered
    platform::writes_past_file_limit_fail();
    s.interactive = platform::dos_isatty(0);
    if (s.interactive) {
        show_banner();
        if (!install_exit_procedure(context)) {
            platform::con_write(NO_EXIT_PROCEDURE);
            exit_ruvex(1);
        }
    }
    s.reply.clear();
    s.uucpreply.clear();
    load_settings(s, context.catalogue, context.console, context.mailbox.index);
    context.mailbox.index.current = 0;
    clear_abandoned_jobs(s);

    // "-f PATH" opens that mailbox file; no address starts with "-", so any other
    // argument list is a message to send, as before.
    if (argc > 1 && argv[1][0] == '-') {
        if (std::string_view(argv[1]) != "-f" || argc != 3 || argv[2][0] == '\0')
            start_fatal(s, msg_text(context.catalogue, MSG_USAGE), 1);
        s.mailbox_file = argv[2];
        argc = 1;
    }

    if (argc > 1) {
        // Command-line mode: one message, no screen.
        std::string subject = argc > 2 ? argv[2] : "";
        const Outcome<SendStatus> end = send_message(composer_of(context), send_outcome_shown(s, context.console),
                                                     nullptr, argv[1], argc > 2 ? &subject : nullptr, false);
        show_send_outcome(s, context.console, end);   // ends the program where the send says so
        platform::con_write(msg_text(context.catalogue, MSG_DONE));
        platform::con_write("\n");
        // A refused or abandoned message must not look sent to the calling script.
        exit_ruvex(end.ok() ? 0 : 1);
    }

    if (!command_keys_can_quit(msg_text(context.catalogue, MSG_COMMAND_KEYS)))
        start_fatal(s, std::string(NO_QUIT_KEY_1) + s.home_dir + "/ruvex.msg" + NO_QUIT_KEY_2, 255);
    form_mailbox_path(s);
    // The full screen is left and the work files deleted at every exit, also when
    // the standard input is not a terminal.
    if (!install_exit_procedure(context)) {
        platform::con_write(NO_EXIT_PROCEDURE);
        exit_ruvex(1);
    }
    open_full_screen(context.catalogue);
    platform::key_watch_hangup();
    platform::window(1, 1, screen_cols(), screen_rows());
    take_said_message(context.console);
    // A write-back that a killed ruvex left half done is finished before the scan
    // reads the mailbox; then the working copies that ruvex left go.
    remove_abandoned_work_files(
        s, finish_interrupted_write_backs_shown(s, context.catalogue, context.console, context.mailbox.write_back));
    context.mailbox.index.count = scan_shown(context, false);
    set_message(context.loop, take_said_message(context.console));   // e.g. "index full": readable on the first screen too
    platform::textattr(s.colours.normal);
    platform::clrscr();
    context.console.screen_valid = false;
    main_loop(context);
}
