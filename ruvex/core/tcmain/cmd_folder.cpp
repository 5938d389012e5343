// The change-folder commands of the main loop: another mailbox of the mail directory
// by name (an empty answer lists them), after the write-back question for a changed
// mailbox; one of them also switches the transport. With ask-toggle the full name and
// the host name can be changed as well, "$NAME" taking an environment variable.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/dirutil.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"

namespace {

constexpr int FOLDER_ANSWER_LIMIT = 64;
constexpr size_t MAILBOX_NAME_LIMIT = 8;
constexpr size_t DEFAULT_ANSWER_LIMIT = 80;
constexpr size_t NAME_FIELD_LIMIT = 63;    // fullname, host and uucphost

// The write-back question for a changed mailbox. False when the user wanted it written
// back and the write-back gave up: the old mailbox then stays open, marks and all.
bool leave_old_mailbox(Context& context) {
    const Settings& s = context.settings;
    if (!context.mailbox.flags.mailbox_changed) {
        close_working_copy(context.mailbox.scan);
        return true;
    }
    platform::gotoxy(1, screen_rows() - 2);
    platform::clreol();   // the create question may stand there
    platform::gotoxy(10, screen_rows() - 2);
    put_colored(s, s.colours.highlight, msg_text(context.catalogue, MSG_WRITE_BACK_CHANGES));
    int key = wait_for_key();
    if (is_yes_key(context.catalogue, key)) {
        platform::con_write(msg_text(context.catalogue, MSG_YES) + "\r\n");
        take_said_message(context.console);
        if (write_back_shown(context)) {
            // Why it gave up stays on the message line through the redraw.
            set_message(context.loop, take_said_message(context.console));
            return false;
        }
        platform::con_write(msg_text(context.catalogue, MSG_WRITTEN_BACK) + " ");
        return true;
    }
    platform::con_write(msg_text(context.catalogue, MSG_NO) + "\r\n");
    close_working_copy(context.mailbox.scan);
    platform::con_write(msg_text(context.catalogue, MSG_LEFT_UNCHANGED) + " ");
    return true;
}

// Whether the folder answered can be opened, asked before the current mailbox is
// left: a name that opens nothing (a typo answered no, a directory, a FIFO) keeps
// the current mailbox open with its marks, and the reason is the loop's message.
bool folder_can_open(const Settings& s, const Catalogue& texts, const std::string& path, const std::string& name,
                     std::string& message, bool& valid) {
    platform::DosFile probe = platform::dos_open_regular(path, "r", platform::LineMode::binary);
    if (probe) return true;
    const int error = errno;
    if (error == ENODEV || error == EISDIR) {
        message = msg_format(texts, MSG_NOT_REGULAR_FILE, path.c_str());
        return false;
    }
    if (error != ENOENT && error != ENOTDIR) {
        message = msg_format(texts, MSG_MAILBOX_UNREADABLE, path.c_str(), std::strerror(error));
        return false;
    }
    // The question on a row of its own, below the answer.
    valid = false;
    platform::gotoxy(1, screen_rows() - 2);
    platform::clreol();
    platform::con_write(msg_format(texts, MSG_CREATE_MAILBOX, path.c_str()));
    if (!is_yes_key(texts, wait_for_key())) {   // Escape and the end of input are no as well
        platform::con_write(msg_text(texts, MSG_NO));
        message = msg_format(texts, MSG_FOLDER_NOT_OPENED, name.c_str(), s.mailbox_name.c_str());
        return false;
    }
    platform::con_write(msg_text(texts, MSG_YES));
    platform::DosFile created = platform::dos_open(path, "a", platform::LineMode::binary);
    if (!created) {
        message = msg_text(texts, MSG_MAILBOX_NOT_CREATED);
        return false;
    }
    return true;
}

}  // namespace

void change_folder(Context& context, std::string& buffer, bool switch_transport) {
    Settings& s = context.settings;
    platform::con_write(msg_text(context.catalogue, MSG_FOLDER_PROMPT));
    buffer.clear();
    if (get_line(buffer, FOLDER_ANSWER_LIMIT) == GET_LINE_ENDED) {
        buffer.clear();
        return;
    }
    if (buffer.empty()) {
        buffer = s.smtp + "/*" + s.extension();
        list_folders(s, context.catalogue, context.console, buffer);
        return;
    }
    std::string answer = buffer;
    buffer.clear();
    platform::con_write(" ");   // what is written next stands apart from the answer
    const std::string name = cut_to_limit(answer, MAILBOX_NAME_LIMIT);
    const Transport transport =
        switch_transport ? (s.transport == TRANSPORT_HAM ? TRANSPORT_UUCP : TRANSPORT_HAM) : s.transport;
    if (!folder_can_open(s, context.catalogue, folder_path(s, name, transport), name, buffer,
                         context.console.screen_valid))
        return;
    if (!leave_old_mailbox(context)) {
        buffer = context.loop.message;
        context.console.screen_valid = false;
        return;
    }
    s.mailbox_name = name;
    s.mailbox_file.clear();   // a folder of the mail directory from now on
    if (s.ask_toggle) ask_user_and_host(s, context.catalogue, context.console);
    s.transport = transport;
    form_mailbox_path(s);
    context.index_view = IndexView{};
    read_mailbox_afresh(context);
}

void ask_user_and_host(Settings& s, const Catalogue& texts, const ConsoleState& console) {
    s.fullname = cut_to_limit(ask_with_default(s, texts, console, msg_text(texts, MSG_WORD_FULL_NAME), s.fullname),
                              NAME_FIELD_LIMIT);
    std::string& host = s.transport == TRANSPORT_UUCP ? s.uucphost : s.host;
    host =
        cut_to_limit(ask_with_default(s, texts, console, msg_text(texts, MSG_WORD_HOST_NAME), host), NAME_FIELD_LIMIT);
    platform::con_write("\n");
}

std::string ask_with_default(const Settings& s, const Catalogue& texts, const ConsoleState& console,
                             const std::string& what, const std::string& old) {
    platform::textattr(s.colours.normal);
    std::string title = msg_format(texts, MSG_NAME_TITLE, what.c_str());
    std::string answer = cut_to_limit(old, DEFAULT_ANSWER_LIMIT);
    ask_in_box(5, 17, 40, s.colours.input, answer, title);
    if (answer.empty()) {
        platform::con_write(msg_text(texts, MSG_OLD_VALUE_KEPT));
        return old;
    }
    if (answer[0] != '$') return answer;
    for (char& c : answer) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string name = answer.substr(1);
    if (!platform::dos_has_env(name.c_str())) {
        put_colored(s, s.colours.message, msg_text(texts, MSG_VARIABLE_NOT_SET));
        wait_seconds(console, 2);
        return old;
    }
    std::string value = platform::dos_getenv(name.c_str());
    platform::con_write(msg_format(texts, MSG_FROM_ENVIRONMENT, value.c_str()));
    return value;
}

void command_change_folder(Context& context, int command) {
    std::string buffer;
    change_folder(context, buffer, command == COMMAND_CHANGE_FOLDER_TRANSPORT);
    set_message(context.loop, buffer);
}
