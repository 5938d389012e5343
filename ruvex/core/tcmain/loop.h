// The main command loop: one turn (redraw what is stale, wait for a key while looking
// for new mail, carry out the command), the key-to-command mapping through the
// command-key list, the command table and the commands carried out in the loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/texts.h"   // CommandPosition
#include "ruvex/mailbox/bmutil.h"

struct Catalogue;
struct Settings;

// Results of command_for_key besides the command positions (CommandPosition) and
// kept key codes.
struct Context;

constexpr int COMMAND_IGNORED = 0;    // the key is no command; go on waiting
constexpr int COMMAND_DISPLAY = -1;   // Enter and the space bar
constexpr int COMMAND_NEW_MAIL = -3;  // from wait_for_command: the new-mail check spoke

constexpr size_t MESSAGE_BUFFER_LIMIT = 79;
constexpr int IDLE_POLLS_VIDEO = 32000;
constexpr int IDLE_POLLS_CONSOLE = 10000;
// The time one empty poll of the countdown stands for: the wait sleeps on the terminal
// and on the mailbox, and counts the polls that its sleep stood for.
constexpr long IDLE_POLL_MICROSECONDS = 300;

struct LoopState {
    std::string message;          // shown on the message line at the next prompt
    std::string command_keys;     // catalogue text 83, fetched once
    bool keys_loaded = false;
    int countdown = 0;            // empty polls left before the next new-mail check
    // The new-mail check the loop asks when the countdown runs out: the Context sets the
    // one of its mailbox (new_mail_shown); tests count it.
    std::function<bool()> new_mail_check;
};

void set_message(LoopState& loop, std::string_view text);   // the message buffer, cut to its limit

int command_for_key(int key, std::string_view command_keys);
// True when some key of the list gives one of the two quit commands: without one the
// main loop could never be left.
bool command_keys_can_quit(std::string_view command_keys);
bool run_command(Context& context, int command);   // false: no entry, unknown command shown

// One turn. The parts: the redraw of what is stale and the steps up to the prompt;
// the wait, returning the command, COMMAND_NEW_MAIL when the idle new-mail check
// reported (new mail, or a mailbox it cannot read), or COMMAND_IGNORED when, with
// max_polls of 0 or more, that many empty polls passed; then the command, or
// take_new_mail (the scan of what arrived, the bell, the screen stale, and what was
// said on the message line kept in the message buffer).
void draw_turn(Context& context);
int wait_for_command(Context& context, long max_polls = -1);
void take_new_mail(Context& context);
bool loop_turn(Context& context, long max_polls = -1);   // false: no command was carried out

// The wildcard match of the subject search: "*", "?", "[a-z]" / "[^...]" sets and "\"
// for a literal; the text may go on with "/" after the pattern is used up.
bool wildcard_match(std::string_view text, std::string_view pattern);

// Commands of the loop, by what they do (each takes its command number). run_command
// runs them when what they need is there (the command table says what: a command on
// the current or the tagged messages needs a mailbox with messages).
void command_display(Context&, int);
void command_delete(Context&, int);
void command_undelete(Context&, int);
void command_write_back(Context&, int);
void command_forward(Context&, int);
void command_reply(Context&, int);     // COMMAND_REPLY_QUOTING quotes
void command_save(Context&, int);      // whole messages, or COMMAND_SAVE_BODIES
void command_compose(Context&, int);   // also COMMAND_SEND_FILE, COMMAND_ATTACH
void command_next_unread(Context&, int);
void command_alias(Context&, int);   // edit the alias file
void command_colour_switch(Context&, int);
void command_redraw(Context&, int);
void command_tag(Context&, int);
void command_untag(Context&, int);
void command_quit_write_back(Context&, int);
void command_quit_no_write(Context&, int);
void command_dos(Context&, int);
void command_separator(Context&, int);
void command_search(Context&, int);
void command_video_switch(Context&, int);
void command_print(Context&, int);           // 24
void command_queue_list(Context&, int);      // 9
void command_change_folder(Context&, int);   // 11, and 20 switching the transport
void command_help(Context&, int);            // "?" and F1
void command_about(Context&, int);           // 23, the information screen
void command_move(Context&, int key);        // Home, Up, PgUp, End, Down, PgDn

// Change folder: the mailbox named by the answer (its first 8 characters), under the
// other transport when asked; an empty answer lists the folders. current and valid
// are the loop's selection and screen_valid; buffer holds the text to show next.
void change_folder(Context& context, std::string& buffer, bool switch_transport);
void ask_user_and_host(Settings& s, const Catalogue& texts,
                       const ConsoleState& console);   // the full name and the current transport's host name
// The boxed question for a value: empty keeps old, "$NAME" takes the variable NAME.
std::string ask_with_default(const Settings& s, const Catalogue& texts, const ConsoleState& console,
                             const std::string& what, const std::string& old);

// Reply and forward (cmd_reply.cpp): the address and subject asked, then the message
// sent through the composer (told to take in the prepared reply text of a reply that
// quotes); the reply returns what the message line is to say.
std::string reply_to_message(MailboxState& box, Composer composer, int& current);
void forward_messages(const Settings& s, const Catalogue& texts, MailboxState& box, ComposerState& composer,
                      ConsoleState& console);

// Printing: the tagged messages, or the current one (which stays selected), to the
// spooler when one runs, else directly to the port of the print setting.
void print_messages(Context& context);
// The printer problem that a BIOS status byte shows (its catalogue text), "" for none.
std::string printer_problem_text(const Catalogue& texts, uint8_t status);

// The prompt of the shell that the DOS command starts with an empty answer.
constexpr const char* DOS_PROMPT = "(Ruvex active)$_$p$g ";
constexpr const char* SHELL_PROMPT = "(Ruvex active)\n$PWD> ";
