// The built-in full-screen editor: a text file held as a circular list of line
// records, shown with a status line, a ruler and the text rows, edited through a key
// table, and saved whole when it changed (see save_text).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mapping.h"

struct Catalogue;
struct ConsoleState;
struct Settings;

constexpr int LINE_CAPACITY = 160;          // characters a line holds
constexpr int LOAD_PIECE = 158;             // a file line is loaded in pieces of this many
constexpr int64_t LINE_RECORD_SIZE = 169;   // what one line costs against the memory budget
constexpr int SEARCH_TEXT_LIMIT = 64;

// One line, linked both ways; the first line's prev is the last. The text is length
// bytes without a terminator: in the loaded file (mapped, or read when it cannot be
// mapped) until the line is first changed, then in room of its own (line_room), so
// that a load costs no copy per line. The records come from blocks, so a line costs no allocation of its own
// either. A file line longer than a piece is loaded as several lines that join the
// next: they are saved as the one line they were.
// The record is 32 bytes (a 10 MB file is about 190,000 of them, in fresh memory the
// load waits for): the own room is text itself, freed with the record.
struct LineNode {
    LineNode* prev = nullptr;
    LineNode* next = nullptr;
    const char* text = nullptr;   // room > 0: the line's own room, from line_room
    int length = 0;
    int room : 31 = 0;            // bytes of the line's own room; 0: the text is borrowed
    bool joins_next : 1 = false;  // saved without a line end: the next line goes on with it
    LineNode() = default;
    LineNode(const LineNode&) = delete;
    LineNode& operator=(const LineNode&) = delete;
    ~LineNode() {
        if (room > 0) delete[] text;
    }
};
static_assert(sizeof(LineNode) == 32);

// A line as it was, for undo and the cut lines.
struct SavedLine {
    std::string text;
    bool joins_next = false;
};

// What one key changed: the lines from line `first` on as they were before it, and
// how many lines stand in their place after it.
struct UndoStep {
    int first = 1;
    int count_after = 0;
    std::vector<SavedLine> before;
    int cursor_line = 1, cursor_column = 1;
};

struct EditorState {
    LineNode* first = nullptr;
    LineNode* current = nullptr;
    int line_count = 0;
    int cursor_line = 1;
    int cursor_column = 1;       // may lie beyond the end of the line
    int top_line = 1;
    int left_column = 1;         // 1 plus a multiple of 10
    int left_margin = 1;         // 1 .. 39
    int right_margin = 65;       // 31 .. 159
    int tab_width = 4;           // 3 .. 19
    bool word_wrap = true;
    bool insert_mode = false;    // kept from one editing to the next
    bool modified = false;
    bool quit = false;
    std::string search_text;
    std::string title;
    unsigned changes = 0;         // raised by every change of the text
    std::deque<UndoStep> undo;    // the last changes, the latest at the back
    std::vector<SavedLine> cut;   // the lines the last cuts took
    bool cut_last_key = false;    // the key before was a cut: a cut adds to the lines
    bool cut_this_key = false;
    bool unicode_keys = false;    // every character can be typed (charset utf-8)
    char32_t typed = 0;           // the last such character that code page 437 lacks
};

constexpr size_t NODE_BLOCK = 65536;   // line records taken at once
constexpr int64_t DEFAULT_MEMORY_BUDGET = int64_t(256) << 20;

// A block of line records. Records are made as they are taken, so a block's pages
// are touched only as it fills: a text's first lines cost a page or two, not a pass
// over the block, before they are shown. The pages are plain ones: a huge page may
// cost the kernel tens of milliseconds of compaction to find.
struct NodeBlock {
    LineNode* nodes = nullptr;
    size_t used = 0;   // records taken, from the front
    NodeBlock();
    NodeBlock(NodeBlock&& o) noexcept : nodes(std::exchange(o.nodes, nullptr)), used(std::exchange(o.used, 0)) {}
    NodeBlock(const NodeBlock&) = delete;
    NodeBlock& operator=(const NodeBlock&) = delete;
    ~NodeBlock();
};

// Where the line records and the unchanged lines' bytes live while a text is edited.
struct TextStore {
    std::vector<NodeBlock> blocks;
    std::vector<LineNode*> spare;   // records of removed lines, used again first
    // The file as loaded: mapped, or read into memory of our own.
    platform::FileWindow window;
    std::unique_ptr<char[]> read_bytes;
    const char* data = nullptr;
    size_t size = 0;
    size_t walked = 0;             // the loaded bytes made into lines so far
    bool walk_text_mode = false;   // their line ends as read in text mode
    int64_t memory_budget = DEFAULT_MEMORY_BUDGET;
};

// Set when the last key typed a character into the last column: the cursor cannot go
// further, so the next character would replace it.
struct TypingState {
    bool typed_into_last_column = false;
};

// What the editor works on, handed to its functions from the command down: the
// settings it draws and reads the text by, the catalogue of its texts, the lines and
// cursor, the store the lines live in, the typing state and the console state its
// messages and waits go by. It refers to them and owns nothing, so it is passed by
// value.
struct Editor {
    const Settings& settings;
    const Catalogue& texts;
    EditorState& state;
    TextStore& text;
    TypingState& typing;
    ConsoleState& console;
};

// Edits the file; rewrites it only when it was changed and not discarded. title: the
// status-line text (used up to its first line end), or null for none. False when the
// file was not edited at all (it could not be loaded): what load_text showed on the
// message line tells why.
bool edit_file(Editor ed, const std::string& path, const std::string* title);

// ---- The text --------------------------------------------------------------------

// The lines the memory budget of the store allows (TextStore::memory_budget, in
// bytes: 256 MiB by default, tests lower it) at the record size each.
int64_t editor_line_limit(const TextStore& text);

// Loads the file into the state (one empty line when it does not exist or is
// empty). False, with no lines kept, when it has more lines than the budget allows
// (text 178 shown) or exists but cannot be read or is not a regular file (text 21
// with the path and the reason shown).
bool load_text(Editor ed, const std::string& path);
// The same, but of a file whose lines are sure to fit the budget only the first
// first_lines lines are made (the list a whole text of them), so that the first
// screen can be shown at once; finish_load makes the rest, before any key is taken.
bool load_text_start(Editor ed, const std::string& path, int64_t first_lines);
void finish_load(Editor ed);
// Writes the lines, each with a line end but those that join the next, and syncs
// them. A file of our own with one name gets a new file beside it renamed over it
// (its mode and group kept); a file with other names (hard links) or another owner is
// rewritten in place after a synced copy of it beside it, so that links and owner
// stay. A file without write permission (no write bit, or access refused) is not
// touched: false with errno EACCES. False (the old file as it was) when the save
// fails; errno tells why.
bool save_text(Editor ed, const std::string& path);
void free_text(Editor ed);
// Empties the state and gives it the lines (tests, and the start of an editing).
void set_text_lines(Editor ed, const std::string* lines, size_t count);
std::string line_string(const LineNode& line);
std::string_view line_view(const LineNode& line);
// The line's text in room of its own for at least bytes (its text copied there when
// it was borrowed); what the commands call before they change a line.
char* line_room(LineNode* line, int bytes);
void set_line_text(LineNode* line, std::string_view text);
LineNode* line_at(const EditorState& st, int number);   // 1 .. line count, walking from the current line
// A new empty line after (or before) the given one; null with text 178 shown when
// the budget allows no more lines.
LineNode* insert_line_after(Editor ed, LineNode* line);
LineNode* insert_line_before(Editor ed, LineNode* line);
void remove_line(Editor ed, LineNode* line);   // never the only line

// ---- Columns ---------------------------------------------------------------------
// Under charset utf-8 a line's bytes are UTF-8: a character, with the combining marks
// after it, takes one column, a wide one two (bytes that are no UTF-8 one column
// each); otherwise every byte is a character of one column. Cursor, margins, wrap and
// the 160 columns of a line count these columns, from 1.

struct ColumnChar {
    size_t offset = 0;   // where its bytes begin; beyond the end, past the text by the columns between
    size_t size = 0;     // its bytes; 0 beyond the end of the line
    int column = 1;      // the column it begins in
    int width = 1;
};

bool utf8_text(const Settings& settings);
// The character that covers the column (a blank of its own beyond the end).
ColumnChar char_at_column(const Settings& settings, const LineNode& line, int column);
int line_width(const Settings& settings, const LineNode& line);
// Bytes of the longest start of text within the columns; a character is never split.
size_t bytes_within(const Settings& settings, std::string_view text, int columns);
int column_of_offset(const Settings& settings, const LineNode& line, size_t offset);   // the column a byte is in

// ---- The screen ------------------------------------------------------------------

void draw_status_line(Editor ed);
void draw_ruler(Editor ed);
void draw_text_area(Editor ed);
void draw_current_row(Editor ed);
// Keeps cursor and view in range, scrolls by the rules (redrawing ruler and text
// when it did) and puts the screen cursor on the text cursor.
void place_cursor(Editor ed);

// ---- The commands ----------------------------------------------------------------

// One key as the editor's loop takes it: the command of the key, or the character
// typed; a change is recorded for undo.
void edit_key(Editor ed, int key);
// Runs the command of the key; false for a key that is no command and a character
// from 32 to 255 (the caller types it).
bool dispatch_key(Editor ed, int key);
// Types one character at the cursor (a code page 437 byte; under charset utf-8 the
// character it stands for). False (with a beep, nothing changed) when the line is
// full: a character is never pushed out of a line.
bool type_character(Editor ed, int ch);
// The same for a character given as its bytes and the columns it takes.
bool type_text(Editor ed, std::string_view bytes, int width);
// Forgets that the last key typed into the last column (every command key does).
void reset_typing_state(TypingState& typing);

// The commands that the key table names.
void new_line(Editor ed);
void backspace_key(Editor ed);
void delete_key(Editor ed);
void tab_key(Editor ed);
void editor_help(Editor ed);
void home_key(Editor ed);
void end_key(Editor ed);
void left_key(Editor ed);
void right_key(Editor ed);
void up_key(Editor ed);
void down_key(Editor ed);
void page_up(Editor ed);
void page_down(Editor ed);
void first_page(Editor ed);
void last_page(Editor ed);
void word_left(Editor ed);
void word_right(Editor ed);
void insert_key(Editor ed);
void switch_word_wrap(Editor ed);
void ask_left_margin(Editor ed);
void ask_right_margin(Editor ed);
void ask_tab_width(Editor ed);
void delete_line(Editor ed);
void insert_empty_line(Editor ed);
void find_text(Editor ed);
void save_and_leave(Editor ed);
void leave_without_saving(Editor ed);
// Beyond the key table of the description, on keys it leaves free: undo of the last
// changes, and cutting and pasting whole lines.
void undo_last_change(Editor ed);
void cut_line(Editor ed);
void paste_lines(Editor ed);
