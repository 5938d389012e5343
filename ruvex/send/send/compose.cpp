// The composition workflow: the To/Cc/Subject prompts, the body file from a given
// file, the prepared reply text, typed lines with escape commands or the standard
// input, the editors and the signature.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/notepad.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr size_t PIECE_LIMIT = 255;
constexpr int ANSWER_WIDTH = 79;
constexpr int BODY_LINE_WIDTH = 80;
constexpr int FILE_NAME_WIDTH = 64;
constexpr char END_OF_FILE_MARK = 26;
constexpr const char* BUILTIN_EDITOR = "builtin+";

std::string skip_blanks(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    return i == std::string::npos ? std::string() : text.substr(i);
}

// "w": the body file made anew (what another user keeps under its name is refused);
// "a": the one made before, after the editor.
Outcome<BodyStatus> open_body(const Settings& s, const Catalogue& texts, ComposerState& composer, const char* how,
                              platform::DosFile& body) {
    if (how[0] == 'w') forget_body(composer);
    body = how[0] == 'w' ? platform::dos_create_fixed(s.body_file, s.line_mode())
                         : platform::dos_open(s.body_file, how, s.line_mode(), true);
    if (body) return {};
    const int error = errno;
    const std::string why = fixed_file_refused(texts, s.body_file, error);
    return failed(BodyStatus::file_not_created,
                  why.empty() ? msg_format(texts, MSG_BODY_FILE_NOT_CREATED, s.body_file.c_str()) : why, error);
}

void write_line(platform::DosFile& body, std::string line) {
    strip_newline(line);
    line += '\n';
    platform::dos_write(body, line);
}

// Copies every line of a file to the body, cut at its line end and at a character 26.
void copy_lines_cut(platform::DosFile& from, platform::DosFile& body) {
    std::string piece;
    while (read_body_piece(from, piece)) {
        size_t eof = piece.find(END_OF_FILE_MARK);
        if (eof != std::string::npos) piece.resize(eof);
        write_line(body, piece);
    }
}

// The prepared reply text into the body: its lines are quoted whole, and one longer
// than a body line goes in as several body lines, each behind the quote prefix, so
// that no part of it is sent unquoted.
void copy_quoted_lines(const Settings& s, platform::DosFile& from, platform::DosFile& body) {
    const std::string& prefix = s.quote;
    const size_t room = prefix.size() < PIECE_LIMIT ? PIECE_LIMIT - prefix.size() : 1;
    std::string line;
    while (platform::read_line(from, line)) {
        strip_newline(line);
        size_t eof = line.find(END_OF_FILE_MARK);
        if (eof != std::string::npos) line.resize(eof);
        std::string_view rest(line);
        write_line(body, std::string(rest.substr(0, PIECE_LIMIT)));
        rest.remove_prefix(std::min(rest.size(), PIECE_LIMIT));
        while (!rest.empty()) {
            write_line(body, prefix + std::string(rest.substr(0, room)));
            rest.remove_prefix(std::min(rest.size(), room));
        }
    }
}

// Whether the prepared reply text is still as the reply command wrote it in body
// lines for a body file of this line mode.
bool prepared_reply_as_written(const KnownBody& note, platform::LineMode mode) {
    platform::FileId id;
    return note.valid && note.mode == mode && platform::own_regular_file(PREPARED_REPLY, id) && id == note.id &&
           platform::dos_file_length(PREPARED_REPLY) == note.bytes;
}

Outcome<BodyStatus> take_prepared_reply(const Settings& s, const Catalogue& texts, ComposerState& composer,
                                        platform::DosFile& body) {
    const KnownBody note = composer.prepared_note;
    composer.prepared_note = KnownBody{};
    // Written as body lines already, it becomes the body file by its name alone, in
    // place of the empty one just made. It goes to a free name: a rename over a file
    // has the file system (ext4) write the renamed file out at once, which a body file
    // removed after the send never needs. Another file system, or a text changed
    // since, is copied line by line.
    if (prepared_reply_as_written(note, body.mode)) {
        platform::dos_release_held(body);
        const bool renamed =
            platform::put_in_place_noreplace(PREPARED_REPLY, s.body_file, platform::Source::goes);
        Outcome<BodyStatus> reopened = open_body(s, texts, composer, renamed ? "a" : "w", body);
        if (!reopened.ok()) return reopened;
        if (renamed) {
            know_body(composer, note);
            composer.prepared_reply_waiting = false;
            return {};
        }
    }
    platform::DosFile reply = platform::dos_open(PREPARED_REPLY, "r", platform::LineMode::text);
    if (reply) {
        copy_quoted_lines(s, reply, body);
        platform::dos_close(reply);
        platform::dos_remove(PREPARED_REPLY);
    } else {
        put_colored(s, s.colours.message, msg_text(texts, MSG_REPLY_TEXT_UNREADABLE));
    }
    composer.prepared_reply_waiting = false;
    return {};
}

// ---- Escape commands -------------------------------------------------------------

enum class EscapeResult { go_on, abandon };

struct EscapeContext {
    Composer composer;
    platform::DosFile& body;
    const std::string& recipients;
    const std::string& subject;
    char escape;
    Outcome<BodyStatus> end;   // why the body was given up
};

using EscapeAction = EscapeResult (*)(EscapeContext&, const std::string& argument);

EscapeResult escape_help(EscapeContext& c, const std::string&) {
    const Settings& s = c.composer.editor.settings;
    const Catalogue& texts = c.composer.editor.texts;
    char e = c.escape;
    for (int n : {MSG_ESCAPE_HELP_HELP, MSG_ESCAPE_HELP_EDIT, MSG_ESCAPE_HELP_MESSAGE, MSG_ESCAPE_HELP_PRINT,
                  MSG_ESCAPE_HELP_READ})
        put_colored(s, s.colours.highlight, msg_format(texts, n, e));
    put_colored(s, s.colours.highlight, msg_format(texts, MSG_ESCAPE_HELP_QUIT, e, e, e));
    return EscapeResult::go_on;
}

EscapeResult escape_edit(EscapeContext& c, const std::string&) {
    c.end = run_editor(c.composer, c.body, c.recipients, c.subject);
    return c.end.ok() ? EscapeResult::go_on : EscapeResult::abandon;
}

EscapeResult escape_message(EscapeContext& c, const std::string& argument) {
    const Settings& s = c.composer.editor.settings;
    const Catalogue& texts = c.composer.editor.texts;
    std::string word = skip_blanks(argument);
    char* stop = nullptr;
    long n = std::strtol(word.c_str(), &stop, 10);
    if (word.empty() || stop == word.c_str()) {
        put_colored(s, s.colours.message, msg_text(texts, MSG_NO_MESSAGE_NUMBER));
        return EscapeResult::go_on;
    }
    MailboxState* box = c.composer.state.mailbox;
    if (!box || box->scan.working_copy == nullptr || n < 1 || n > box->index.count) {
        put_colored(s, s.colours.message, msg_text(texts, MSG_NO_SUCH_MESSAGE));
        return EscapeResult::go_on;
    }
    put_colored(s, s.colours.message, msg_format(texts, MSG_INCLUDING_MESSAGE, int(n)));
    show_copy_outcome(s, copy_message(s, texts, *box, int(n - 1), c.body, COPY_BODY));
    return EscapeResult::go_on;
}

EscapeResult escape_print(EscapeContext& c, const std::string&) {
    const Settings& s = c.composer.editor.settings;
    platform::dos_flush(c.body);
    platform::DosFile so_far = platform::dos_open(s.body_file, "r", s.line_mode());
    std::string line;
    while (so_far && platform::read_line(so_far, line)) {
        strip_newline(line);
        platform::con_write(line);
        // A line that filled its last row has moved the cursor to the next one
        // already; a second line end would show an empty line that is not there.
        bool wrapped = !line.empty() && platform::console_mode() == platform::ConsoleMode::screen &&
                       platform::wherex() == platform::gettextinfo().win_left;
        if (!wrapped) platform::con_write("\r\n");
    }
    return EscapeResult::go_on;
}

EscapeResult escape_quit(EscapeContext& c, const std::string&) {
    const Settings& s = c.composer.editor.settings;
    const Catalogue& texts = c.composer.editor.texts;
    forget_body(c.composer.state);
    platform::dos_close(c.body);
    platform::dos_remove(s.body_file);
    c.composer.state.signature_appended = false;
    c.end = failed(BodyStatus::abandoned, msg_text(texts, MSG_ABANDONED));
    return EscapeResult::abandon;
}

EscapeResult escape_read(EscapeContext& c, const std::string& argument) {
    const Settings& s = c.composer.editor.settings;
    const Catalogue& texts = c.composer.editor.texts;
    std::string name = skip_blanks(argument);
    if (name.empty()) {
        put_colored(s, s.colours.message, msg_text(texts, MSG_NO_FILE_NAME));
        return EscapeResult::go_on;
    }
    if (name.find_first_of("?*") != std::string::npos) {
        std::vector<std::string> found = platform::dos_find(name);
        if (found.empty()) {
            platform::con_write(msg_format(texts, MSG_NO_FILE_MATCHES, name.c_str()));
            return EscapeResult::go_on;
        }
        std::string list = msg_format(texts, MSG_FILES_MATCHING, name.c_str());
        char cell[PIECE_LIMIT + 20];
        for (const std::string& f : found) {
            std::snprintf(cell, sizeof cell, "%-16s", f.substr(0, PIECE_LIMIT).c_str());
            list += cell;
        }
        put_colored(s, s.colours.highlight, list + "\r\n");
        return EscapeResult::go_on;
    }
    platform::DosFile file = platform::dos_open(name, "r", platform::LineMode::binary);
    if (!file) {
        put_colored(s, s.colours.message, msg_text(texts, MSG_FILE_NOT_OPENED));
        return EscapeResult::go_on;
    }
    platform::con_write(msg_format(texts, MSG_READING_FILE, name.c_str()));
    copy_lines_cut(file, c.body);
    return EscapeResult::go_on;
}

struct EscapeCommand {
    char key;
    EscapeAction action;
};

constexpr EscapeCommand ESCAPE_COMMANDS[] = {
    {'?', escape_help}, {'e', escape_edit}, {'m', escape_message},
    {'p', escape_print}, {'q', escape_quit}, {'r', escape_read},
};

// A typed line that starts with the escape character.
EscapeResult run_escape(EscapeContext& c, const std::string& line) {
    const Settings& s = c.composer.editor.settings;
    const Catalogue& texts = c.composer.editor.texts;
    char key = line.size() > 1 ? line[1] : '\0';
    if (key == c.escape) {
        write_line(c.body, line.substr(1));   // a doubled escape is text
        return EscapeResult::go_on;
    }
    const EscapeCommand* command = nullptr;
    for (const EscapeCommand& e : ESCAPE_COMMANDS)
        if (e.key == key) command = &e;
    if (!command) {
        put_colored(s, s.colours.highlight, msg_format(texts, MSG_UNKNOWN_ESCAPE, c.escape, c.escape));
    } else if (command->action(c, line.substr(2)) == EscapeResult::abandon) {
        return EscapeResult::abandon;
    }
    platform::textattr(s.colours.normal);
    platform::con_write(msg_text(texts, MSG_CONTINUE));
    return EscapeResult::go_on;
}

// ---- Line input ------------------------------------------------------------------

// Whether a full line of 80 characters typed from column x has run onto the next
// screen row by itself: only on the full screen whose window ends within them. A
// terminal in line mode keeps the cursor on the row after its last column.
bool full_line_wrapped(int x) {
    if (platform::console_mode() == platform::ConsoleMode::line) return false;
    return x + BODY_LINE_WIDTH > platform::gettextinfo().win_right;
}

// One typed line: starts with the character that overflowed the previous one (kept
// in overflow_char). ended is set when the keyboard input is gone.
std::string typed_line(int& overflow_char, bool& ended) {
    std::string line;
    if (overflow_char) line.push_back(char(overflow_char));
    overflow_char = 0;
    int x = platform::wherex();
    int over = get_line(line, BODY_LINE_WIDTH);
    ended = over == GET_LINE_ENDED;
    if (ended) {
        platform::con_write("\r\n");
    } else if (over != 0) {
        overflow_char = over;
        // The cursor is back at the start of the row; the next line must not
        // overwrite this one where the row did not end with it.
        if (!full_line_wrapped(x)) platform::con_write("\n");
    } else if (line.size() < size_t(BODY_LINE_WIDTH) || !full_line_wrapped(x)) {
        platform::con_write("\r\n");
    }
    return line;
}

// Typed lines with escape commands until a lone escape character, or the end of an
// escape command that gave the body up.
Outcome<BodyStatus> interactive_input(Composer composer, platform::DosFile& body, const std::string& recipients,
                                      const std::string& subject) {
    char e = composer.editor.settings.escape;
    EscapeContext context{composer, body, recipients, subject, e, {}};
    for (;;) {
        bool ended = false;
        std::string line = typed_line(composer.state.overflow_char, ended);
        if (ended) {
            // No keyboard any more: what was typed is the body, as after a lone escape.
            if (!line.empty() && line != std::string(1, e)) write_line(body, line);
            return {};
        }
        if (line == std::string(1, e)) return {};
        if (!line.empty() && line[0] == e) {
            if (run_escape(context, line) == EscapeResult::abandon) return context.end;
            continue;
        }
        write_line(body, line);
    }
}

// Lines of the standard input, all of them text; only a last line holding the escape
// character without a line end ends early.
void piped_input(const Settings& s, ComposerState& composer, platform::DosFile& body) {
    const std::string lone(1, s.escape);
    std::string piece;
    platform::DosFile& in = body_input(composer);
    while (read_body_piece(in, piece)) {
        if (piece == lone) break;
        write_line(body, piece);
    }
}

Outcome<BodyStatus> finish_body(const Settings& s, ComposerState& composer, platform::DosFile& body, int& lines) {
    platform::dos_close(body);
    lines = count_body_lines(composer, s.body_file, s.line_mode());
    composer.signature_appended = false;
    return {};
}

}  // namespace

bool read_body_piece(platform::DosFile& f, std::string& piece) {
    if (!platform::read_piece(f, piece, PIECE_LIMIT)) return false;
    if (piece.size() == PIECE_LIMIT && piece.back() != '\n' && f.fp) {
        // A full piece: a line end right behind it belongs to this line.
        int c = platform::dos_getc(f);
        if (c == '\r' && f.mode == platform::LineMode::binary) {
            int d = std::getc(f.fp);
            if (d != '\n' && d != EOF) std::ungetc(d, f.fp);
        } else if (c != '\n' && c != EOF) {
            std::ungetc(c, f.fp);
        }
    }
    return true;
}

int count_body_lines(const ComposerState& composer, const std::string& path, platform::LineMode mode) {
    platform::DosFile f = platform::dos_open(path, "r", mode);
    int lines = 0;
    // The lines the composer wrote itself were counted as they went.
    if (const KnownBody* k = skip_known_body(composer, f)) {
        if (k->mode == mode) lines = k->lines;
        else platform::dos_seek(f, 0);
    }
    std::string piece;
    while (f && read_body_piece(f, piece)) ++lines;
    return lines;
}

void remove_body_file(const Settings& s) {
    const std::string& path = s.body_file;
    platform::DosFile last = platform::dos_open(path, "r", platform::LineMode::binary);
    platform::dos_remove(path);
    close_in_background(std::move(last));
}

void note_prepared_reply(ComposerState& composer, const BodyLines& out) { composer.prepared_note = known_from(out); }

void know_body(ComposerState& composer, const KnownBody& k) { composer.known_body = k; }

void forget_body(ComposerState& composer) { composer.known_body = KnownBody{}; }

const KnownBody* skip_known_body(const ComposerState& composer, platform::DosFile& f) {
    const KnownBody& known = composer.known_body;
    platform::FileId id;
    if (!known.valid || !f.fp || !platform::own_regular_file(platform::dos_fd(f), id) || !(id == known.id)) return nullptr;
    const int64_t at = platform::dos_tell(f);
    if (platform::dos_seek_end(f) && platform::dos_tell(f) >= known.bytes && platform::dos_seek(f, known.bytes))
        return &known;
    platform::dos_seek(f, at);
    return nullptr;
}

Outcome<BodyStatus> collect_written_body(const Settings& s, const Catalogue& texts, ComposerState& composer,
                                         const std::function<void(BodyLines&)>& write, int& lines) {
    platform::DosFile body;
    if (Outcome<BodyStatus> opened = open_body(s, texts, composer, "w", body); !opened.ok()) return opened;
    BodyLines out(s, body, BodyRule::given_file);
    write(out);
    out.finish();
    know_body(composer, known_from(out));
    return finish_body(s, composer, body, lines);
}

platform::DosFile& body_input(ComposerState& c) {
    if (c.test_input) return *c.test_input;
    if (!c.standard_input_opened) {
        c.standard_input_opened = true;
        c.standard_input = platform::dos_standard_input(platform::LineMode::text, "-");
    }
    return c.standard_input;
}

void append_signature(const Settings& s, ComposerState& composer, platform::DosFile& body) {
    if (composer.signature_appended || s.home_dir.empty()) return;
    // Read as text so that its lines take the body's line end, whichever they had.
    platform::DosFile sig = platform::dos_open(s.home_dir + "/" + s.user + ".sig", "r", platform::LineMode::text);
    if (!sig) return;
    std::string line;
    bool line_ended = true;
    while (platform::read_line(sig, line)) {
        platform::dos_write(body, line);
        line_ended = line.back() == '\n';
    }
    // A last line without its line end would run into the next body line.
    if (!line_ended) platform::dos_write(body, "\n");
    platform::dos_close(sig);
    composer.signature_appended = true;
}

Outcome<BodyStatus> run_editor(Composer composer, platform::DosFile& body, const std::string& recipients,
                               const std::string& subject) {
    const Settings& s = composer.editor.settings;
    const Catalogue& texts = composer.editor.texts;
    platform::con_write("\r");
    platform::con_write(msg_text(texts, MSG_STARTING_EDITOR));
    append_signature(s, composer.state, body);

    // The editor may change any line: what was known of them is not known any more.
    forget_body(composer.state);
    platform::TextInfo cursor = platform::gettextinfo();
    std::vector<platform::Cell> saved = platform::save_rect(1, 1, screen_cols(), screen_rows());
    bool screen_saved = !saved.empty();
    if (!screen_saved) {
        platform::con_write(msg_text(texts, MSG_SCREEN_NOT_SAVED));
        wait_seconds(composer.editor.console, 1);
    }
    if (equals_nocase(s.edit, BUILTIN_EDITOR)) {
        platform::dos_write(body, "\n");
        platform::dos_close(body);
        const std::string title = msg_format(texts, MSG_COMPOSE_SUMMARY, recipients.c_str(), subject.c_str());
        edit_file(composer.editor, s.body_file, &title);
    } else {
        std::string command = s.edit + " " + platform::shell_quote(s.body_file);
        platform::dos_close(body);
        platform::dos_system(command);
    }
    if (screen_saved) {
        platform::restore_rect(1, 1, screen_cols(), screen_rows(), saved);
        platform::settextinfo(cursor);
        platform::con_write(msg_text(texts, MSG_BACK_FROM_EDITOR));
        platform::con_write("\r\n");
    }
    return open_body(s, texts, composer.state, "a", body);
}

Outcome<BodyStatus> collect_body(Composer composer, platform::DosFile* given, int& lines, const std::string& recipients,
                                 const std::string& subject) {
    const Settings& s = composer.editor.settings;
    const Catalogue& texts = composer.editor.texts;
    ComposerState& state = composer.state;
    platform::DosFile body;
    if (Outcome<BodyStatus> opened = open_body(s, texts, state, "w", body); !opened.ok()) return opened;
    if (given) {
        // Each line of the given file once; no signature, no escape commands.
        std::string piece;
        while (read_body_piece(*given, piece)) write_line(body, piece);
        return finish_body(s, state, body, lines);
    }
    if (state.prepared_reply_waiting) {
        if (Outcome<BodyStatus> taken = take_prepared_reply(s, texts, state, body); !taken.ok()) return taken;
    }
    if (s.interactive) {
        char e = s.escape;
        if (!s.use_ed) {
            put_colored(s, s.colours.highlight, msg_format(texts, MSG_COMPOSE_INTRO, e));
            put_colored(s, s.colours.highlight, msg_format(texts, MSG_COMPOSE_INTRO_KEYS, e, e, e));
        } else if (Outcome<BodyStatus> edited = run_editor(composer, body, recipients, subject); !edited.ok()) {
            return edited;
        }
        if (Outcome<BodyStatus> typed = interactive_input(composer, body, recipients, subject); !typed.ok())
            return typed;
        put_colored(s, s.colours.highlight, msg_text(texts, MSG_END_OF_TEXT));
    } else {
        piped_input(s, state, body);
    }
    append_signature(s, state, body);
    return finish_body(s, state, body, lines);
}

Outcome<ComposeStatus> compose_message(Composer composer, bool send_file, bool attach) {
    const Settings& s = composer.editor.settings;
    const Catalogue& texts = composer.editor.texts;
    ConsoleState& console = composer.editor.console;
    std::string to;
    platform::con_write("\r\n" + msg_text(texts, MSG_TO_PROMPT));
    get_line(to, ANSWER_WIDTH);
    if (to.empty()) return failed(ComposeStatus::no_recipient, std::string());
    to = skip_blanks(to);

    std::string cc;
    platform::con_write("\r\n" + msg_text(texts, MSG_CC_PROMPT));
    get_line(cc, ANSWER_WIDTH);
    // A comma keeps the last recipient of To apart from a display name that begins Cc.
    if (!cc.empty()) to += ", " + skip_blanks(cc);

    std::string subject;
    platform::con_write("\r\n" + msg_text(texts, MSG_SUBJECT_PROMPT));
    get_line(subject, ANSWER_WIDTH);
    if (subject.empty()) subject = msg_text(texts, MSG_NONE);

    if (attach && !ask_mime_choice(s, texts, composer.mime))
        return failed(ComposeStatus::not_sent, msg_text(texts, MSG_NOT_SENT));
    platform::DosFile file;
    if (attach || send_file) {
        std::string name;
        ask_in_box(15, 17, FILE_NAME_WIDTH, s.colours.input, name, msg_text(texts, MSG_FILE_TO_SEND));
        if (name.empty()) return failed(ComposeStatus::not_sent, msg_text(texts, MSG_NOT_SENT));
        file = platform::dos_open(name, "r", platform::LineMode::binary);
        if (!file) return failed(ComposeStatus::not_sent, msg_format(texts, MSG_FILE_NOT_OPENED_NAMED, name.c_str()));
        if (attach && composer.mime.encoded_already && !attachment_is_encoded(composer.mime, file))
            return failed(ComposeStatus::not_sent,
                          msg_format(texts, MSG_ATTACH_NOT_ENCODED, name.c_str(), composer.mime.encoding.c_str()));
    }
    platform::clrscr();
    if (!s.use_ed) platform::con_write(msg_format(texts, MSG_COMPOSE_SUMMARY, to.c_str(), subject.c_str()));

    bool sent = false;
    if (to.find_first_not_of(" \t") != std::string::npos) {
        const Outcome<SendStatus> end =
            attach
                ? send_attachment(composer, send_outcome_shown(s, console), file, to, subject)
                : send_message(composer, send_outcome_shown(s, console), file ? &file : nullptr, to, &subject, false);
        show_send_outcome(s, console, end);
        sent = end.ok();
    }
    if (file) platform::dos_close(file);
    if (!sent) return failed(ComposeStatus::not_sent, msg_text(texts, MSG_NOT_SENT));
    return Outcome<ComposeStatus>{ComposeStatus::sent, 0, msg_text(texts, MSG_DONE)};
}
