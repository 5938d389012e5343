// The main command loop of the interactive program: each turn redraws what is stale,
// waits for a key while looking for new mail when idle, maps the key to a command
// through the command-key list and runs it from the command table.
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/watch.h"
#include "ruvex/core/help.h"
#include "ruvex/core/klingel.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/core/version.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/send.h"

namespace {

// No entry of command_table carries this value, so run_command answers such a key with the
// unknown-command text. COMMAND_IGNORED, in contrast, never leaves the wait.
constexpr int COMMAND_NO_POSITION = -2;   // a key at a position that has no command
constexpr int GREY = KEY_GREY_FLAG;

// What a command needs before it runs; without it the key does nothing. A mailbox
// with messages also gives the command its current message (and the tagged-or-current
// rule one to take).
enum class Needs : unsigned char { nothing, messages };
constexpr Needs ANY = Needs::nothing, MESSAGES = Needs::messages;

// run_command takes the first entry whose number matches, so a second entry with the same number
// would never run. The number is handed on to the function, which lets one function serve several
// entries: command_save tells COMMAND_SAVE from COMMAND_SAVE_BODIES by it.
struct CommandEntry {
    int command;                 // command position, kept key code or COMMAND_DISPLAY
    void (*run)(Context& context, int command);
    Needs needs;
};

// clang-format off
constexpr CommandEntry command_table[] = {
    {COMMAND_DISPLAY,                 command_display,         MESSAGES},
    {COMMAND_DELETE,                  command_delete,          MESSAGES},
    {KEY_DELETE,                      command_delete,          MESSAGES},
    {KEY_DELETE + GREY,               command_delete,          MESSAGES},
    {COMMAND_WRITE_BACK,              command_write_back,      ANY},
    {COMMAND_FORWARD,                 command_forward,         MESSAGES},
    {COMMAND_REPLY_QUOTING,           command_reply,           MESSAGES},
    {COMMAND_REPLY,                   command_reply,           MESSAGES},
    {COMMAND_SAVE,                    command_save,            MESSAGES},
    {COMMAND_COMPOSE,                 command_compose,         ANY},
    {COMMAND_SAVE_BODIES,             command_save,            MESSAGES},
    {COMMAND_QUEUE_LIST,              command_queue_list,      ANY},
    {COMMAND_UNDELETE,                command_undelete,        MESSAGES},
    {KEY_INSERT,                      command_undelete,        MESSAGES},
    {KEY_INSERT + GREY,               command_undelete,        MESSAGES},
    {COMMAND_CHANGE_FOLDER,           command_change_folder,   ANY},
    {COMMAND_NEXT_UNREAD,             command_next_unread,     ANY},
    {COMMAND_COLOUR_SWITCH,           command_colour_switch,   ANY},
    {COMMAND_REDRAW,                  command_redraw,          ANY},
    {COMMAND_TAG,                     command_tag,             MESSAGES},
    {COMMAND_UNTAG,                   command_untag,           MESSAGES},
    {COMMAND_SEND_FILE,               command_compose,         ANY},
    {COMMAND_QUIT_WRITE_BACK,         command_quit_write_back, ANY},
    {COMMAND_QUIT_NO_WRITE,           command_quit_no_write,   ANY},
    {COMMAND_CHANGE_FOLDER_TRANSPORT, command_change_folder,   ANY},
    {COMMAND_DOS,                     command_dos,             ANY},
    {COMMAND_SEPARATOR,               command_separator,       ANY},
    {COMMAND_INFO,                    command_about,           ANY},
    {COMMAND_PRINT,                   command_print,           MESSAGES},
    {COMMAND_ALIASES,                 command_alias,           ANY},
    {COMMAND_SEARCH,                  command_search,          ANY},
    {COMMAND_ATTACH,                  command_compose,         ANY},
    {'?',                             command_help,            ANY},
    {KEY_F1,                          command_help,            ANY},
    {KEY_F2,                          command_video_switch,    ANY},
    {KEY_HOME,                        command_move,            MESSAGES},
    {KEY_HOME + GREY,                 command_move,            MESSAGES},
    {KEY_UP,                          command_move,            MESSAGES},
    {KEY_UP + GREY,                   command_move,            MESSAGES},
    {KEY_PGUP,                        command_move,            MESSAGES},
    {KEY_PGUP + GREY,                 command_move,            MESSAGES},
    {KEY_END,                         command_move,            MESSAGES},
    {KEY_END + GREY,                  command_move,            MESSAGES},
    {KEY_DOWN,                        command_move,            MESSAGES},
    {KEY_DOWN + GREY,                 command_move,            MESSAGES},
    {KEY_PGDN,                        command_move,            MESSAGES},
    {KEY_PGDN + GREY,                 command_move,            MESSAGES},
};
// clang-format on

bool needs_met(const MessageIndex& index, Needs needs) { return needs == Needs::nothing || index.count >= 1; }

// Asked anew at each start of the countdown, so a switch of the video setting counts from the next
// prompt. At 300 microseconds a poll, 32000 polls stand for 9.6 seconds and 10000 for 3 seconds.
int idle_polls(const Settings& s) { return s.video ? IDLE_POLLS_VIDEO : IDLE_POLLS_CONSOLE; }

// Where the mailbox cannot be watched, it is looked at this often while idle.
constexpr long UNWATCHED_CHECK_MS = 1000;

// The idle part of the wait: sleeps until a key is waiting, the mailbox changed, or
// the time that polls_left empty polls stand for has passed. Returns how many of those
// polls the sleep used up: all of them when the mailbox changed, so that the check
// follows at once. The scripted keys of the tests take no time.
long sleep_for_polls(const Settings& s, long polls_left) {
    // With nothing left to sleep for, the caller looks for a key once more and its next decrement
    // takes the countdown below zero, which starts the check.
    if (platform::key_script_active() || polls_left <= 0) return 0;
    bool watched = platform::watch_file(s.mailbox_path);
    // The added millisecond makes up for the integer division: one poll left gives 300 / 1000 = 0,
    // and the wait would not sleep at all. 31999 polls give 9599 + 1 = 9600 ms.
    long ms = polls_left * IDLE_POLL_MICROSECONDS / 1000 + 1;
    // A wait that is cut short here still ends as Wake::time and so uses up all the polls: the
    // check then comes after a second instead of after the whole countdown.
    if (!watched) ms = std::min(ms, UNWATCHED_CHECK_MS);
    auto start = std::chrono::steady_clock::now();
    platform::Wake wake = platform::key_idle_wait(platform::watch_fd(), ms);
    // A notice without a change of the mailbox falls through to the measured time below, so the
    // countdown goes on from where the sleep left it.
    if (wake == platform::Wake::notice && platform::watch_take_change()) return polls_left;
    if (wake == platform::Wake::time) return polls_left;
    // Woken early, the sleep is charged by the time it really took: 3 ms are 3000 / 300 = 10
    // polls. The limit to polls_left keeps the caller's countdown from going below zero here.
    auto slept = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return std::min(polls_left, long(slept.count() / IDLE_POLL_MICROSECONDS));
}

// Both draw_turn and wait_for_command call this, so either can run first or alone. The flag, not
// an empty command_keys, tells that the text was fetched; a later change of the catalogue is not
// picked up.
void load_command_keys(const Catalogue& texts, LoopState& st) {
    if (st.keys_loaded) return;
    st.command_keys = msg_text(texts, MSG_COMMAND_KEYS);
    st.keys_loaded = true;
}

std::string status_line(const Settings& s, const Catalogue& texts, const MailboxState& box) {
    const MessageIndex& index = box.index;
    // Has a name so that it outlives the choices below: msg_format reads the pointers of plural
    // and changed at the end of the function.
    const std::string empty;
    // "0 messages" and "1 message": the ending for every count but one.
    const std::string& plural = index.count != 1 ? msg_text(texts, MSG_PLURAL) : empty;
    const std::string& changed = box.flags.mailbox_changed ? msg_text(texts, MSG_CHANGED) : empty;
    const std::string& transport =
        msg_text(texts, s.transport == TRANSPORT_HAM ? MSG_TRANSPORT_HAM : MSG_TRANSPORT_UUCP);
    return msg_format(texts, MSG_STATUS_LINE, s.mailbox_name.c_str(), index.count, plural.c_str(), changed.c_str(),
                      VERSION_TEXT, transport.c_str());
}

void redraw_screen(const Settings& s, const Catalogue& texts, IndexView& view, ConsoleState& console,
                   const MessageIndex& index) {
    // The window is set to the whole screen before the clearing, so that a smaller window left by
    // a command does not limit it. The rows are asked for at each redraw, since the terminal can
    // change its size.
    int rows = screen_rows();
    platform::window(1, 1, screen_cols(), rows);
    platform::textattr(s.colours.normal);
    platform::clrscr();
    show_index(s, texts, view, console, index, index.current);
    // The four help lines must have consecutive catalogue numbers from MSG_HELP_LINE_1 on. On 25
    // rows they stand in rows 16 to 19.
    if (s.help == 0)
        for (int i = 0; i < 4; ++i)
            show_centered(s, rows - 9 + i, s.colours.normal, msg_text(texts, MSG_HELP_LINE_1 + i));
    console.screen_valid = true;
}

}  // namespace

// Replaces the text kept so far. draw_turn shows it without clearing it, so it comes back at each
// prompt until loop_turn empties it just before the next command.
void set_message(LoopState& loop, std::string_view text) { loop.message = cut_to_limit(text, MESSAGE_BUFFER_LIMIT); }

// Maps a key by its place in the list, counted from 1: with the list "dq", 'd' gives command 1 and
// 'q' command 2, while 'x' is not found and stays 120, its own code. Such kept codes are how
// entries like '?' are reached. If a character stands in the list twice, its first place counts.
int command_for_key(int key, std::string_view command_keys) {
    // Enter and the space bar are decided before the list is searched, so a space in the list only
    // holds a position open and can never give that position's command.
    if (key == KEY_ENTER || key == ' ') return COMMAND_DISPLAY;
    if (key < 32) return COMMAND_IGNORED;
    // Larger codes must not reach the search, because the narrowing to char would turn them into
    // other keys: 356 would become 100, which is 'd'.
    if (key <= 254) {
        size_t pos = command_keys.find(char(key));
        if (pos != std::string_view::npos)
            return pos < LAST_COMMAND_POSITION ? int(pos) + 1 : COMMAND_NO_POSITION;
    }
    return key;
}

// Each quit command's own character is sent back through command_for_key, as being in the list is
// not enough: a space, a control character or a character that also stands earlier in the list
// gives something else.
bool command_keys_can_quit(std::string_view command_keys) {
    for (int quit : {COMMAND_QUIT_WRITE_BACK, COMMAND_QUIT_NO_WRITE}) {
        if (command_keys.size() < size_t(quit)) continue;
        // Position N is at index N - 1. Without the unsigned cast, a character above 127 could
        // turn negative where char is signed, and command_for_key would ignore it as a control
        // key.
        const int key = static_cast<unsigned char>(command_keys[size_t(quit - 1)]);
        if (command_for_key(key, command_keys) == quit) return true;
    }
    return false;
}

// A known command whose needs are not met still returns true: the key does nothing, and no
// unknown-command text appears. Functions marked MESSAGES rely on this test and use the current
// message without looking at the count.
bool run_command(Context& context, int command) {
    for (const CommandEntry& entry : command_table)
        if (entry.command == command) {
            if (needs_met(context.mailbox.index, entry.needs)) entry.run(context, command);
            return true;
        }
    show_message(context.settings, context.console, msg_text(context.catalogue, MSG_UNKNOWN_COMMAND));
    return false;
}

// The order matters: the redraw clears the whole screen, so the status line, the prompt and the
// kept message are written after it. The status line and prompt are written every turn, the index
// only when screen_valid is false.
void draw_turn(Context& context) {
    const Settings& s = context.settings;
    LoopState& st = context.loop;
    load_command_keys(context.catalogue, st);
    std::string status = status_line(s, context.catalogue, context.mailbox);
    if (!context.console.screen_valid)
        redraw_screen(s, context.catalogue, context.index_view, context.console, context.mailbox.index);
    show_centered(s, 1, s.colours.normal, status);
    int rows = screen_rows();
    platform::textattr(s.colours.normal);
    // The lower row is cleared first, so that the cursor ends on the prompt's row, rows - 3, where
    // the text is then written.
    platform::gotoxy(1, rows - 2);
    platform::clreol();
    platform::gotoxy(1, rows - 3);
    platform::clreol();
    platform::con_write(msg_text(context.catalogue, MSG_COMMAND_PROMPT));
    st.countdown = idle_polls(s);
    if (!st.message.empty()) show_message(s, context.console, st.message);
    // command_reply only ever sets this flag. Cleared here, a quoting reply of one turn does not
    // make the plain reply of the next one quote as well.
    context.mailbox.flags.reply_quote = false;
}

// A negative max_polls waits without limit. With 0 the first empty read returns, with 2 the third;
// keys already waiting are always taken first. Ignored keys count neither as empty polls nor
// against the countdown.
int wait_for_command(Context& context, long max_polls) {
    LoopState& st = context.loop;
    load_command_keys(context.catalogue, st);
    long empty_polls = 0;
    for (;;) {
        int key = read_key();
        if (key != KEY_NONE) {
            int command = command_for_key(key, st.command_keys);
            if (command != COMMAND_IGNORED) return command;
            continue;
        }
        // The terminal changed its size: the screen is drawn anew for it.
        if (platform::console_take_resize()) {
            // The wait does not draw by itself: it returns so that draw_turn of the next turn
            // does.
            context.console.screen_valid = false;
            return COMMAND_IGNORED;
        }
        if (max_polls >= 0 && empty_polls++ >= max_polls) return COMMAND_IGNORED;
        // A full sleep brings the countdown to 0, not below: 32000 becomes 31999, the sleep takes
        // 31999, and only the next empty read gives -1 and lets the check run. A key that arrived
        // meanwhile thus goes first.
        if (--st.countdown >= 0) {
            st.countdown -= int(sleep_for_polls(context.settings, st.countdown));
            continue;
        }
        st.countdown = idle_polls(context.settings);
        // What was said earlier is dropped, so that the text take_new_mail picks up afterwards
        // comes from this check or from the scan.
        take_said_message(context.console);
        if (st.new_mail_check && st.new_mail_check()) return COMMAND_NEW_MAIL;
        // The check reported nothing but the screen is stale: the turn ends so that the next one
        // draws it anew.
        if (!context.console.screen_valid) return COMMAND_IGNORED;
    }
}

// Marking the mailbox as changed puts the changed text in the status line and lets
// command_write_back go ahead. The scan is incremental, adding to the index instead of building it
// afresh, and the message is fetched only after it, so that its texts are included.
void take_new_mail(Context& context) {
    context.mailbox.flags.mailbox_changed = true;
    new_mail_bell(context.console);
    scan_shown(context, true);
    context.console.screen_valid = false;
    // The redraw clears the message line: what the check (or the scan) said there
    // stays on it through the message buffer.
    set_message(context.loop, take_said_message(context.console));
}

// The message is emptied after the wait but before the command, so the user sees it at the prompt
// and the command can leave a new one. An unknown command also returns true; new mail, a resize or
// a wait that ran out returns false.
bool loop_turn(Context& context, long max_polls) {
    draw_turn(context);   // the redraw of what is stale, the status line, prompt and message
    int command = wait_for_command(context, max_polls);
    if (command == COMMAND_NEW_MAIL) {
        take_new_mail(context);
        return false;
    }
    if (command == COMMAND_IGNORED) return false;
    clear_to_end();
    context.loop.message.clear();
    run_command(context, command);
    return true;
}

// There is no way out of this loop but the end of the process, which the quit commands bring about
// through exit_ruvex.
void main_loop(Context& context) {
    for (;;) loop_turn(context);
}

// --- the small commands ---

void command_display(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    platform::con_write(msg_text(context.catalogue, MSG_OPENING_MESSAGE));
    read_message(context.settings, context.catalogue, context.mailbox, index.current);
    context.console.screen_valid = false;
}

void command_write_back(Context& context, int) {
    MessageIndex& index = context.mailbox.index;
    if (!context.mailbox.flags.mailbox_changed) {
        show_message(context.settings, context.console, msg_text(context.catalogue, MSG_NOTHING_TO_WRITE_BACK));
        return;
    }
    platform::con_write(msg_text(context.catalogue, MSG_WRITING_BACK_REREAD));
    // The selection goes back to the first message before the write-back, and stays there even
    // when the write-back is refused.
    index.current = 0;
    // True means that the write-back gave up: the index is then left as write_back_shown left it.
    // Only after a finished write-back is the mailbox read again, as the index still describes the
    // file before it.
    if (write_back_shown(context)) {
        context.console.screen_valid = false;
        return;
    }
    read_mailbox_afresh(context);
}

void command_forward(Context& context, int) {
    // Empties what was said before, so that the text fetched after the forward is the forward's
    // own.
    take_said_message(context.console);
    forward_messages(context.settings, context.catalogue, context.mailbox, context.composer, context.console);
    // The forward's last text stays on the message line through the redraw.
    if (!context.console.screen_valid) set_message(context.loop, take_said_message(context.console));
}

void command_reply(Context& context, int command) {
    MessageIndex& index = context.mailbox.index;
    if (command == COMMAND_REPLY_QUOTING) context.mailbox.flags.reply_quote = true;
    // Only a message already marked as read can be answered. The early return leaves the quote
    // flag set, which draw_turn clears at the next prompt.
    if (!(index.entries[size_t(index.current)].status & STATUS_READ)) {
        set_message(context.loop, msg_text(context.catalogue, MSG_NOT_READ_YET));
        return;
    }
    // The selection is handed over by reference, so the reply may move it; the step down
    // afterwards starts from wherever it then stands.
    set_message(context.loop, reply_to_message(context.mailbox, composer_of(context), index.current));
    platform::clrscr();
    context.console.screen_valid = false;
    move_selection_down(context.mailbox.index);
}

// Serves three entries of the table: COMMAND_SEND_FILE and COMMAND_ATTACH each set one of the two
// choices, COMMAND_COMPOSE neither.
void command_compose(Context& context, int command) {
    set_message(context.loop,
                compose_message(composer_of(context), command == COMMAND_SEND_FILE, command == COMMAND_ATTACH).text);
    context.console.screen_valid = false;
}

void command_alias(Context& context, int) {
    const Outcome<AliasEditStatus> edited = edit_alias_file(editor_of(context));
    if (edited.status != AliasEditStatus::not_created) context.console.screen_valid = false;
    set_message(context.loop, edited.text);
}

void command_colour_switch(Context& context, int) {
    Settings& s = context.settings;
    s.colour_flag = !s.colour_flag;
    // The new set must be in place before textattr, since the clearing below uses the normal
    // colour of s.colours.
    set_colour_set(s, s.colour_flag);
    platform::textattr(s.colours.normal);
    platform::clrscr();
    context.console.screen_valid = false;
}

// The terminal is cleared and drawn again whole, also where something was written to
// it behind ruvex's back.
void command_redraw(Context& context, int) {
    platform::console_repaint();
    context.console.screen_valid = false;
}

void command_quit_write_back(Context& context, int) {
    platform::con_write(msg_text(context.catalogue, MSG_WRITING_BACK));
    // A write-back that gave up keeps the program running, so nothing is lost.
    if (write_back_shown(context)) {
        context.console.screen_valid = false;
        return;
    }
    // Reached only when the write-back did not give up. Without the changed mark the program
    // leaves with no closing text.
    exit_ruvex(
        0, context.mailbox.flags.mailbox_changed ? msg_text(context.catalogue, MSG_WRITTEN_BACK) : std::string_view());
}

void command_quit_no_write(Context& context, int) {
    platform::con_write(msg_text(context.catalogue, MSG_LEAVING_NO_WRITE));
    // No write-back takes place on this path, so the marks made in the index are lost. The scan's
    // working copy is closed before exit_ruvex ends the program.
    close_working_copy(context.mailbox.scan);
    exit_ruvex(0, msg_text(context.catalogue, MSG_LEFT_UNCHANGED));
}

void command_separator(Context& context, int) {
    Settings& s = context.settings;
    LoopState& st = context.loop;
    std::string title = msg_format(context.catalogue, MSG_SEPARATOR_TITLE, s.separator().c_str());
    // The message buffer doubles as the input field: loop_turn has emptied it, the answer arrives
    // in it, and each way out overwrites it with the text to show. An answer of length 0 keeps the
    // old separator.
    if (ask_in_box(15, 17, 19, s.colours.input, st.message, title) == 0) {
        set_message(context.loop, msg_text(context.catalogue, MSG_SEPARATOR_UNCHANGED));
        return;
    }
    // separator() gives a reference into the settings, so this assignment changes them directly;
    // the answer is cut to 19 characters.
    s.separator() = cut_to_limit(st.message, 19);
    std::string lower = s.separator();
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // "MMDF", "Mmdf" and "mmdf" all switch the flag on, and any other separator switches it off.
    // It is kept for each transport, so the other one's flag stays as it is.
    s.mmdf[size_t(s.transport)] = lower == "mmdf";
    set_message(context.loop, msg_format(context.catalogue, MSG_SEPARATOR_CHANGED, s.separator().c_str()));
}

void command_video_switch(Context& context, int) {
    Settings& s = context.settings;
    // Besides the text shown, this changes how long the loop idles between checks, through
    // idle_polls at the next prompt.
    s.video = !s.video;
    set_message(context.loop, msg_text(context.catalogue, MSG_VIDEO_NOW) +
                                  msg_text(context.catalogue, s.video ? MSG_VIDEO_ON : MSG_VIDEO_OFF));
}

// The command number is not looked at, so '?' and F1 open the same screen.
void command_help(Context& context, int) { help_screen(context.settings, context.catalogue, context.console); }
void command_about(Context& context, int) { about_screen(context.settings, context.catalogue, context.console); }
