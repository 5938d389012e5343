// Console output and keys of the main screen: key codes and read_key, colour sets,
// text at a position with highlight toggles, centred lines, the continue prompt,
// beeps; and the registry of work files. The message index display, which shows the
// mailbox's entries, is tcutil/index.h.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/keyboard.h"
#include "platform/lock.h"
#include "platform/screen.h"
#include "ruvex/core/outcome.h"

struct Settings;
struct Catalogue;

// Key codes that other modules test.
enum KeyCode : int {
    KEY_NONE = 0,
    KEY_ENTER = 13, KEY_ESCAPE = 27,
    KEY_BACKSPACE = 270, KEY_TAB = 271,
    KEY_F1 = 315, KEY_F2 = 316, KEY_F3 = 317, KEY_F4 = 318, KEY_F5 = 319,
    KEY_F6 = 320, KEY_F7 = 321, KEY_F8 = 322, KEY_F9 = 323, KEY_F10 = 324,
    KEY_HOME = 327, KEY_UP = 328, KEY_PGUP = 329, KEY_LEFT = 331, KEY_RIGHT = 333,
    KEY_END = 335, KEY_DOWN = 336, KEY_PGDN = 337, KEY_INSERT = 338, KEY_DELETE = 339,
};
constexpr int KEY_SHIFT_FLAG = 0x200, KEY_CTRL_FLAG = 0x400, KEY_ALT_FLAG = 0x800,
              KEY_GREY_FLAG = 0x1000;

// A typed character that code page 437 lacks: read_key and the key waits give it only
// to a caller that takes such characters (the built-in editor under charset utf-8),
// with the character in *unicode; to any other such a key is passed over.
constexpr int KEY_UNICODE = 0x2000;

int translate_key(uint16_t bios_word, uint8_t shift_flags);   // BIOS word to key code
int read_key(char32_t* unicode = nullptr);       // 0 when no key is waiting
// Waits for a key: polls read_key on the full screen, reads the terminal in line
// mode. Returns 0 only when input has ended (no terminal, a test script ran dry).
// on_resize, when given, is called on the full screen each time the terminal has
// changed its size during the wait (the screen model has the new size then).
int wait_for_key(const std::function<void()>& on_resize = {});
// As wait_for_key, but a change of the terminal's size during the wait ends it with
// KEY_RESIZED, for a screen that draws itself again before it waits on.
constexpr int KEY_RESIZED = -2;
int wait_for_key_or_resize(char32_t* unicode = nullptr);
// True when key is the first letter of the catalogue's yes answer, in either case.
bool is_yes_key(const Catalogue& texts, int key);

// Screen rows and columns of the main screen.
int screen_rows();
int screen_cols();

void set_colour_set(Settings& s, bool colour);
void put_text(const Settings& s, int x, int y, uint8_t colour, std::string_view text);
void show_centered(const Settings& s, int row, uint8_t colour, std::string_view text);
struct ConsoleState;
void show_message(const Settings& s, ConsoleState& console, std::string_view text);
// The last text show_message was given, without the blanks around it, and forgotten:
// what a step that is no command (a scan, the new-mail check) said on the message
// line, for the main loop to keep through the redraw that follows.
std::string take_said_message(ConsoleState& console);
void put_colored(const Settings& s, uint8_t colour, std::string_view text);
// put_colored for a text that tells why a step gave up, written where the message
// line is: take_said_message gives it, as it gives show_message's.
void say_colored(const Settings& s, ConsoleState& console, uint8_t colour, std::string_view text);
void clear_to_end();
// redraw, when given, draws the screen again after a change of the terminal's size
// (a lambda that holds what it draws).
void wait_for_continue(const Settings& s, const Catalogue& texts, const std::function<void()>& redraw = {});
std::string fill_chars(int n, char ch);
void normal_cursor();
void insert_cursor();
void restore_text_info(const platform::TextInfo& saved);
// The waits after messages: end at a key (tests may shorten).
void wait_seconds(const ConsoleState& console, int seconds);
void wait_ms(const ConsoleState& console, int ms);   // short pauses (sounds); none when waits are shortened
// Waits are skipped when set, or when the environment holds RUVEX_TEST_FAST.
void set_fast_waits(ConsoleState& console, bool on);
bool fast_waits(const ConsoleState& console);

// The state of the main screen's console: whether the screen shows what it should,
// the waits and the last text said on the message line.
struct ConsoleState {
    // Set false by every command that disturbs the main screen; the next prompt redraws.
    bool screen_valid = false;
    int forced_fast = -1;       // the waits shortened (1) or not (0); -1: follow the environment
    std::string said_message;   // the last text show_message put on the message line
};

// Work files: unique names from "RUVEXXXXXXX" in the current directory, registered
// and deleted by the exit procedure.
struct WorkFile {
    platform::DosFile file;   // closed for fixed-name files and after close_temp_file
    std::string path;         // absolute, so a later change of directory does not matter
    bool deleted = false;
};
// The registry: records are appended in order and stay until exit, so the open files
// handed out keep their address.
struct WorkFiles {
    std::list<WorkFile> records;
};
enum class WorkFileStatus { created, not_created };
// A new work file, registered, in file. One that cannot be created shows why at the
// cursor: not_created, with that text (the directory and the reason) and its errno.
Outcome<WorkFileStatus> open_temp_file(const Settings& s, const Catalogue& texts, WorkFiles& files,
                                       platform::LineMode mode, platform::DosFile*& file);
void close_temp_file(platform::DosFile* f);                      // close now; still deleted at exit
void discard_temp_file(WorkFiles& files, platform::DosFile* f);  // close and delete now
void keep_temp_file(WorkFiles& files, platform::DosFile* f);     // close now and keep it after exit
// At start-up: the work files in the current directory that a ruvex which is gone
// left behind are removed, but for those named in keep (absolute paths). Only what is
// provably such a leftover goes: a regular file of our own user, on the home
// directory's list of the work files ruvex made (as that very file), and held by no
// living process. A file of the user's own with a name like theirs stays.
// In dir (a queue directory) instead of the current directory, after_removal is
// told each leftover removed, with the file it was.
void remove_abandoned_work_files(
    const Settings& s, const std::vector<std::string>& keep, const std::string& dir = {},
    const std::function<void(const std::string& path, const platform::FileId& id)>& after_removal = {});
// A work file from "RUVEXXXXXXX" in dir (empty: the current directory) that is not
// kept in the registry (its caller deletes it): held and listed as open_temp_file's
// are, so that a kill leaves a leftover the next start can tell for ours.
platform::DosFile open_listed_work_file(const Settings& s, const std::string& dir, platform::LineMode mode);
void register_work_file(WorkFiles& files, const std::string& path);   // a fixed-name file to delete at exit
// Why a fixed-name file could not be made when the name is taken by another user's
// file or one a living ruvex holds (errno EPERM or EBUSY of dos_create_fixed): the
// text that names it. Empty for any other error.
std::string fixed_file_refused(const Catalogue& texts, const std::string& path, int error);
void delete_work_files(WorkFiles& files);

// Leaving ruvex. The exit procedure: a line end, back to the start directory, the
// work files deleted, the start-up colour, the full screen closed. The start-up
// registers it with platform/ (install_exit_procedure of the Context), which runs it
// once, at the first of exit_ruvex and the normal end of the process.
void exit_procedure(const Settings& s, WorkFiles& work_files);
// The one way out: leaves the full screen, runs the exit procedure, then writes the
// reason (when there is one) on the terminal's own screen, where it stays readable:
// to standard error for a failure (code not 0), else to standard output.
[[noreturn]] void exit_ruvex(int code, std::string_view reason = {});
