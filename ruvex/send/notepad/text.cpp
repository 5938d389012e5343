// The editor's text: the circular list of line records, the memory budget that
// limits it, loading a file in pieces and saving it in one piece (a synced new file
// renamed over the old one, its mode kept).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/texts.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr int64_t DEFAULT_MEMORY_BUDGET = int64_t(256) << 20;
constexpr size_t SAVE_CHUNK = 1 << 16;

int64_t memory_budget = DEFAULT_MEMORY_BUDGET;

LineNode* new_line_node(std::string_view text) {
    LineNode* line = new LineNode;
    line->length = int(text.size());
    text.copy(line->text, text.size());
    return line;
}

// Links line in after pos (pos null: the line is the whole list).
void link_after(LineNode* pos, LineNode* line) {
    if (!pos) {
        line->prev = line->next = line;
        return;
    }
    line->prev = pos;
    line->next = pos->next;
    pos->next->prev = line;
    pos->next = line;
}

void append_line(std::string_view text) {
    EditorState& st = editor_state();
    LineNode* line = new_line_node(text);
    link_after(st.first ? st.first->prev : nullptr, line);
    if (!st.first) st.first = line;
    ++st.line_count;
}

bool room_for_line() {
    if (editor_state().line_count < editor_line_limit()) return true;
    show_message(msg_text(MSG_NO_MEMORY));
    return false;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save replaces: a symbolic link is saved through, so the link stays.
std::string save_target(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target = real;
    std::free(real);
    return target;
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

EditorState& editor_state() {
    static EditorState state;
    return state;
}

int64_t editor_memory_budget() { return memory_budget; }
void set_editor_memory_budget(int64_t bytes) { memory_budget = bytes; }
int64_t editor_line_limit() { return memory_budget / LINE_RECORD_SIZE; }

std::string line_string(const LineNode& line) { return std::string(line.text, size_t(line.length)); }

void free_text() {
    EditorState& st = editor_state();
    if (st.first) {
        LineNode* line = st.first;
        st.first->prev->next = nullptr;
        while (line) {
            LineNode* next = line->next;
            delete line;
            line = next;
        }
    }
    st.first = st.current = nullptr;
    st.line_count = 0;
}

void set_text_lines(const std::string* lines, size_t count) {
    EditorState& st = editor_state();
    free_text();
    for (size_t i = 0; i < count; ++i)
        append_line(std::string_view(lines[i]).substr(0, LINE_CAPACITY));
    if (!st.first) append_line({});
    st.current = st.first;
    st.cursor_line = 1;
}

LineNode* line_at(int number) {
    EditorState& st = editor_state();
    if (number < 1) number = 1;
    if (number > st.line_count) number = st.line_count;
    // From the current line when it is known (the usual case: a few rows away),
    // else from the first.
    LineNode* line = st.first;
    int at = 1;
    if (st.current && st.cursor_line >= 1 && st.cursor_line <= st.line_count) {
        line = st.current;
        at = st.cursor_line;
    }
    if (number - 1 < std::abs(number - at)) {
        line = st.first;
        at = 1;
    }
    if (st.line_count - number < std::abs(number - at)) {
        line = st.first->prev;
        at = st.line_count;
    }
    for (; at < number; ++at) line = line->next;
    for (; at > number; --at) line = line->prev;
    return line;
}

LineNode* insert_line_after(LineNode* pos) {
    if (!room_for_line()) return nullptr;
    LineNode* line = new_line_node({});
    link_after(pos, line);
    ++editor_state().line_count;
    return line;
}

LineNode* insert_line_before(LineNode* pos) {
    EditorState& st = editor_state();
    if (!room_for_line()) return nullptr;
    LineNode* line = new_line_node({});
    link_after(pos->prev, line);
    if (pos == st.first) st.first = line;
    ++st.line_count;
    return line;
}

void remove_line(LineNode* line) {
    EditorState& st = editor_state();
    if (st.line_count <= 1) return;
    if (line == st.first) st.first = line->next;
    if (line == st.current) st.current = nullptr;
    line->prev->next = line->next;
    line->next->prev = line->prev;
    delete line;
    --st.line_count;
}

bool load_text(const std::string& path) {
    EditorState& st = editor_state();
    free_text();
    // Only a missing file starts as an empty text: one that exists but cannot be read
    // (no right to it, not a regular file) would be replaced by that empty text on
    // saving, so it is not edited at all.
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    const bool regular = exists && S_ISREG(info.st_mode);
    platform::DosFile f;
    if (regular) f = platform::dos_open(path, "r", settings().line_mode());
    if (exists && !f) {
        const std::string reason = path + ": " + std::strerror(regular ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        show_message(msg_format(MSG_CANNOT_OPEN, reason.c_str()));
        return false;
    }
    if (!exists && errno != ENOENT) {
        const std::string reason = path + ": " + std::strerror(errno);
        show_message(msg_format(MSG_CANNOT_OPEN, reason.c_str()));
        return false;
    }
    if (f) {
        const int64_t limit = editor_line_limit();
        show_centered(1, settings().colours.normal, "");
        put_text(1, 1, settings().colours.normal, msg_text(MSG_NO_MEMORY));
        // A file line longer than a piece becomes several lines: pieces of 158 and a
        // rest. Only the line end is cut; a CR inside a line and NUL bytes stay.
        std::string line;
        bool refused = false;
        while (!refused && platform::read_line(f, line)) {
            if (line.back() == '\n') {
                line.pop_back();
                if (!line.empty() && line.back() == '\r') line.pop_back();
            }
            std::string_view rest = line;
            do {
                if (st.line_count >= limit) {
                    refused = true;
                    break;
                }
                append_line(rest.substr(0, LOAD_PIECE));
                rest.remove_prefix(std::min(rest.size(), size_t(LOAD_PIECE)));
            } while (!rest.empty());
        }
        platform::dos_close(f);
        if (refused) {
            show_message(msg_text(MSG_NO_MEMORY));
            free_text();
            return false;
        }
    }
    if (!st.first) append_line({});
    st.current = st.first;
    return true;
}

bool save_text(const std::string& path) {
    const EditorState& st = editor_state();
    const std::string target = save_target(path);
    const std::string dir = directory_of(target);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    platform::DosFile f = platform::dos_unique_file(dir, "RUVEXXXXXXX", settings().line_mode());
    if (!f) return false;
    const std::string temp = f.path;
    bool ok = ::fchmod(fileno(f.fp), existed ? old.st_mode & 07777 : new_file_mode()) == 0;
    std::string out;
    const LineNode* line = st.first;
    for (int i = 0; ok && i < st.line_count; ++i, line = line->next) {
        out.append(line->text, size_t(line->length));
        out.push_back('\n');
        if (out.size() >= SAVE_CHUNK) {
            ok = platform::dos_write(f, out);
            out.clear();
        }
    }
    if (ok) ok = platform::dos_write(f, out);
    ok = ok && !f.write_error && platform::dos_sync(f);
    int saved_errno = errno;
    ok = platform::dos_close(f) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        sync_directory(dir);
        return true;
    }
    if (ok) saved_errno = errno;
    ::unlink(temp.c_str());
    errno = saved_errno;
    return false;
}
