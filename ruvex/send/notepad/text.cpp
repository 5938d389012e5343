// The editor's text: the circular list of line records (taken from blocks, unchanged
// lines pointing into the loaded file), the memory budget that limits it, loading a
// file in pieces and saving it whole: a synced new file renamed over the old one, or
// for a file with other names or another owner a rewrite in place after a synced copy.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/aside.h"
#include "platform/byte_search.h"
#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/mailbox/bmutil/line_search.h"
#include "ruvex/send/notepad.h"

namespace {

constexpr size_t SAVE_CHUNK = 1 << 16;
constexpr size_t READ_CHUNK = 1 << 20;
constexpr size_t WRITE_OUT_PIECE = size_t(2) << 20;   // written bytes sent to the disk while the rest is written
// The most one write hands the kernel: a larger one has it look for large page-cache
// pages for the new file, which on fragmented memory costs milliseconds of compaction.
constexpr size_t WRITE_PIECE = size_t(256) << 10;

const char empty_text[1] = {};   // the text of an empty line: never written (its room is 0)

// Whether the line's text is still where the load put it.
bool in_loaded(const TextStore& ts, const LineNode* line) {
    return line->room == 0 && ts.data && line->text >= ts.data && line->text <= ts.data + ts.size;
}

// A record not used before, from the last block or a new one.
LineNode* take_node(TextStore& ts) {
    if (ts.blocks.empty() || ts.blocks.back().used == NODE_BLOCK) ts.blocks.emplace_back();
    NodeBlock& b = ts.blocks.back();
    return std::construct_at(b.nodes + b.used++);
}

LineNode* new_line_node(TextStore& ts) {
    LineNode* line;
    if (!ts.spare.empty()) {
        line = ts.spare.back();
        ts.spare.pop_back();
    } else {
        line = take_node(ts);
    }
    line->text = empty_text;
    return line;
}

void release_line_node(TextStore& ts, LineNode* line) {
    std::destroy_at(line);
    std::construct_at(line);
    ts.spare.push_back(line);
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

// A line at the end whose text stays where it is (the loaded file).
LineNode* append_borrowed(Editor ed, const char* text, int length) {
    EditorState& st = ed.state;
    LineNode* line = new_line_node(ed.text);
    line->text = text;
    line->length = length;
    link_after(st.first ? st.first->prev : nullptr, line);
    if (!st.first) st.first = line;
    ++st.line_count;
    return line;
}

void append_line(Editor ed, std::string_view text) { set_line_text(append_borrowed(ed, empty_text, 0), text); }

bool room_for_line(Editor ed) {
    if (ed.state.line_count < editor_line_limit(ed.text)) return true;
    show_message(ed.settings, ed.console, msg_text(ed.texts, MSG_NO_MEMORY));
    return false;
}

using platform::directory_of;
using platform::sync_directory;

// The file a save replaces: a symbolic link is saved through, so the link stays.
std::string save_target(const std::string& path) {
    platform::FileStatus st;
    if (!platform::path_status(path, st, false) || !st.symlink) return path;
    std::string target = platform::resolved_path(path);
    return target.empty() ? path : target;
}

// The whole file's bytes: mapped where it can be, else read in large blocks (it may
// grow while it is read).
bool load_bytes(TextStore& ts, platform::DosFile& f) {
    platform::FileStatus info;
    const bool known = platform::file_status(platform::dos_fd(f), info) && info.regular && info.size > 0;
    if (known && platform::map_window(ts.window, platform::dos_fd(f), 0, size_t(info.size))) {
        platform::fill_window(ts.window);
        ts.data = ts.window.data;
        ts.size = ts.window.size;
        return true;
    }
    size_t room = known ? size_t(info.size) + 1 : READ_CHUNK;
    auto bytes = std::make_unique_for_overwrite<char[]>(room);
    size_t size = 0;
    for (;;) {
        if (size == room) {
            auto bigger = std::make_unique_for_overwrite<char[]>(room * 2);
            std::memcpy(bigger.get(), bytes.get(), size);
            bytes = std::move(bigger);
            room *= 2;
        }
        const size_t n = platform::dos_read_raw(f, bytes.get() + size, room - size);
        if (n == 0) break;
        size += n;
    }
    if (std::ferror(f.fp)) return false;
    ts.read_bytes = std::move(bytes);
    ts.data = ts.read_bytes.get();
    ts.size = size;
    return true;
}

// The loaded bytes in memory of our own, the lines pointing there: before the file
// they were mapped from is written over.
void detach_from_file(Editor ed) {
    TextStore& ts = ed.text;
    if (!ts.window) return;
    auto bytes = std::make_unique_for_overwrite<char[]>(std::max<size_t>(ts.size, 1));
    std::memcpy(bytes.get(), ts.data, ts.size);
    const EditorState& st = ed.state;
    LineNode* line = st.first;
    for (int i = 0; i < st.line_count; ++i, line = line->next)
        if (in_loaded(ts, line)) line->text = bytes.get() + (line->text - ts.data);
    ts.read_bytes = std::move(bytes);
    ts.data = ts.read_bytes.get();
    platform::unmap_window(ts.window);
}

// The loaded bytes from where the walk stands made into lines at the end of the list:
// each file line without its line end (CR LF or LF; in text mode a CR before that
// CR LF goes too, as reading text mode and then cutting a CR did), in pieces of
// LOAD_PIECE of which all but the last join the next. The walk stops at the end of a
// file line once `lines` lines stand, with the list closed over what it made. False
// when the lines would pass the limit.
bool make_lines(Editor ed, int64_t lines, int64_t limit) {
    EditorState& st = ed.state;
    TextStore& ts = ed.text;
    const char* bytes = ts.data;
    const size_t size = ts.size;
    // Linked as they come, the list closed at the end: the load's one loop per line.
    LineNode* last = st.first ? st.first->prev : nullptr;
    int count = st.line_count;
    auto add = [&](const char* text, size_t length, bool joins) {
        if (count >= limit) return false;
        LineNode* line = take_node(ts);
        line->text = text;
        line->length = int(length);
        line->joins_next = joins;
        line->prev = last;
        if (last) last->next = line;
        else st.first = line;
        last = line;
        ++count;
        return true;
    };
    // Under charset utf-8 the pieces are of 158 columns, never cutting a character;
    // a line of at most 158 bytes takes at most 158 columns.
    const bool utf8 = utf8_text(ed.settings);
    const bool text_mode = ts.walk_text_mode;
    bool fits = true;
    size_t pos = ts.walked;
    // The line feeds found 64 bytes at a time, as the scan finds them.
    scan_reader::LineEnds feeds;
    feeds.start(bytes + size);
    while (fits && pos < size && count < lines) {
        const char* nl = feeds.next(bytes + pos);
        const size_t end = nl ? size_t(nl - bytes) : size;
        size_t cut = end;
        if (nl) {
            if (cut > pos && bytes[cut - 1] == '\r') --cut;
            if (text_mode && cut < end && cut > pos && bytes[cut - 1] == '\r') --cut;
        }
        if (cut - pos <= size_t(LOAD_PIECE)) {
            fits = add(bytes + pos, cut - pos, false);
        } else {
            for (size_t at = pos; fits && at < cut;) {
                const std::string_view rest(bytes + at, cut - at);
                const size_t piece =
                    utf8 ? bytes_within(ed.settings, rest, LOAD_PIECE) : std::min(rest.size(), size_t(LOAD_PIECE));
                fits = add(bytes + at, piece, at + piece < cut);
                at += piece;
            }
        }
        pos = nl ? end + 1 : size;
    }
    ts.walked = pos;
    if (last) {
        last->next = st.first;
        st.first->prev = last;
    }
    st.line_count = count;
    return fits;
}

// Whether the lines of the whole loaded file are sure to stay within the limit before
// they are made: a line costs at least one byte, and a piece but a line's last at
// least LOAD_PIECE - 1 (a character takes no more columns than bytes), so there are
// no more lines than bytes, nor more than line feeds + 1 + bytes / (LOAD_PIECE - 1).
bool surely_fits(const char* bytes, size_t size, int64_t limit) {
    if (int64_t(size) <= limit) return true;
    int64_t feeds = 0;
    size_t at = 0;
    for (; at + 64 <= size; at += 64) feeds += std::popcount(platform::bytes_equal_64(bytes + at, '\n'));
    feeds += std::count(bytes + at, bytes + size, '\n');
    return feeds + 1 + int64_t(size / (LOAD_PIECE - 1)) <= limit;
}

// The lines as the file holds them, with the line ends of the line mode. A run of
// unchanged lines that stands in the loaded file as it is to be written (the same
// line ends between them) is written from there; other lines gather in a buffer
// written in large blocks. No write is over WRITE_PIECE, and every WRITE_OUT_PIECE
// written is sent on to the disk at once, so that the sync after the save waits for
// little more than the last piece.
bool write_lines(Editor ed, platform::DosFile& f) {
    const EditorState& st = ed.state;
    const TextStore& ts = ed.text;
    const std::string_view line_end = ed.settings.line_mode() == platform::LineMode::text ? "\r\n" : "\n";
    const char* data_end = ts.data + ts.size;
    std::string out;
    out.reserve(SAVE_CHUNK + LINE_CAPACITY * 8);
    int64_t written = 0, sent = 0;
    auto put = [&](const char* bytes, size_t n) {
        for (size_t at = 0; at < n;) {
            const size_t piece = std::min(n - at, WRITE_PIECE);
            if (!platform::dos_write_raw(f, bytes + at, piece)) return false;
            at += piece;
            written += int64_t(piece);
            if (written - sent >= int64_t(WRITE_OUT_PIECE)) {
                platform::start_write_out(platform::dos_fd(f), sent, written - sent);
                sent = written;
            }
        }
        return true;
    };
    auto flush = [&] {
        const bool ok = put(out.data(), out.size());
        out.clear();
        return ok;
    };
    const LineNode* line = st.first;
    for (int i = 0; i < st.line_count;) {
        const char* run_end = line->text;
        const LineNode* l = line;
        int j = i;
        while (j < st.line_count && in_loaded(ts, l) && l->text == run_end) {
            const size_t end = l->joins_next && j + 1 < st.line_count ? 0 : line_end.size();
            const char* text_end = l->text + l->length;
            if (size_t(data_end - text_end) < end || (end > 0 && text_end[0] != line_end[0]) ||
                (end > 1 && text_end[1] != line_end[1]))
                break;
            run_end = text_end + end;
            ++j;
            l = l->next;
        }
        const size_t run = size_t(run_end - line->text);
        if (j > i && run >= SAVE_CHUNK) {
            if (!flush() || !put(line->text, run)) return false;
        } else if (j > i) {
            out.append(line->text, run);
        } else {
            out.append(line->text, size_t(line->length));
            if (!line->joins_next || i + 1 == st.line_count) out.append(line_end);
            l = line->next;
            j = i + 1;
        }
        i = j;
        line = l;
        if (out.size() >= SAVE_CHUNK && !flush()) return false;
    }
    return flush() && !f.write_error;
}

// A new file beside the target, synced and renamed over it.
bool save_by_rename(Editor ed, const std::string& target, const platform::FileStatus* old) {
    const std::string dir = directory_of(target);
    platform::DosFile f = open_listed_work_file(ed.settings, dir, platform::LineMode::binary);
    if (!f) return false;
    const std::string temp = f.path;
    const int fd = platform::dos_fd(f);
    bool ok = platform::set_file_mode(fd, old ? old->mode : platform::dos_new_file_mode());
    platform::FileStatus made;
    if (ok && old && platform::file_status(fd, made) && made.gid != old->gid)
        platform::set_file_group(fd, old->gid);   // kept where it may be
    ok = ok && write_lines(ed, f) && platform::dos_sync(f);
    int saved_errno = errno;
    ok = platform::dos_close(f) && ok;
    if (ok && platform::dos_rename(temp, target)) {
        sync_directory(dir);
        return true;
    }
    if (ok) saved_errno = errno;
    platform::dos_remove(temp);
    errno = saved_errno;
    return false;
}

// The bytes of from copied over to, which is cut to their length and synced.
bool copy_over(platform::DosFile& from, platform::DosFile& to) {
    return platform::dos_seek(from, 0) && platform::dos_seek(to, 0) && platform::dos_copy(from, to) &&
           platform::dos_cut_here(to) && platform::dos_sync(to);
}

// The target rewritten in place, so that its other names and its owner stay: first
// a synced copy of it beside it (what a crash during the rewrite leaves to recover
// from), then the lines over the old bytes, the file cut to their length and synced,
// then the copy removed. A rewrite that fails puts the old bytes back.
bool save_in_place(Editor ed, const std::string& target) {
    const std::string dir = directory_of(target);
    platform::DosFile file = platform::dos_open(target, "r+", platform::LineMode::binary);
    if (!file) return false;
    platform::DosFile copy = platform::dos_unique_file(dir, "RUVEXXXXXXX", platform::LineMode::binary);
    if (!copy) return false;
    const std::string copy_path = copy.path;
    bool ok = platform::dos_copy(file, copy) && platform::dos_sync(copy);
    if (ok) sync_directory(dir);
    int saved_errno = errno;
    if (ok) {
        detach_from_file(ed);
        ok = platform::dos_seek(file, 0) && write_lines(ed, file) && platform::dos_cut_here(file) &&
             platform::dos_sync(file);
        saved_errno = errno;
        file.write_error = false;
        // Put back what was there; the copy stays when even that fails.
        if (!ok && !copy_over(copy, file)) {
            platform::dos_close(copy);
            errno = saved_errno;
            return false;
        }
    }
    platform::dos_close(copy);
    platform::dos_remove(copy_path);
    sync_directory(dir);
    ok = platform::dos_close(file) && ok;
    if (!ok) errno = saved_errno;
    return ok;
}

}  // namespace

NodeBlock::NodeBlock() : nodes(static_cast<LineNode*>(::operator new(NODE_BLOCK * sizeof(LineNode)))) {}

NodeBlock::~NodeBlock() {
    if (!nodes) return;
    std::destroy_n(nodes, used);
    ::operator delete(static_cast<void*>(nodes));
}

int64_t editor_line_limit(const TextStore& text) { return text.memory_budget / LINE_RECORD_SIZE; }

std::string line_string(const LineNode& line) { return std::string(line_view(line)); }

void free_text(Editor ed) {
    EditorState& st = ed.state;
    st.first = st.current = nullptr;
    st.line_count = 0;
    st.undo.clear();
    TextStore& ts = ed.text;
    // A file replaced by the save loses its last hold here, and a large text's records
    // and bytes are megabytes to give back: neither is waited for.
    platform::unmap_window_aside(ts.window);
    if (ts.blocks.size() > 1) platform::let_go_aside(std::make_pair(std::move(ts.blocks), std::move(ts.read_bytes)));
    ts.blocks.clear();
    ts.spare.clear();
    ts.read_bytes.reset();
    ts.data = nullptr;
    ts.size = 0;
    ts.walked = 0;
}

void set_line_text(LineNode* line, std::string_view text) {
    if (!text.empty()) text.copy(line_room(line, int(text.size())), text.size());
    line->length = int(text.size());
}

std::string_view line_view(const LineNode& line) { return {line.text, size_t(line.length)}; }

char* line_room(LineNode* line, int bytes) {
    if (line->room > 0 && line->room >= bytes) return const_cast<char*>(line->text);   // the room is ours
    const int room = std::max(bytes, LINE_CAPACITY);
    char* own = new char[size_t(room)];
    if (line->length > 0) std::memcpy(own, line->text, size_t(line->length));
    if (line->room > 0) delete[] line->text;
    line->text = own;
    line->room = room;
    return own;
}

void set_text_lines(Editor ed, const std::string* lines, size_t count) {
    EditorState& st = ed.state;
    free_text(ed);
    for (size_t i = 0; i < count; ++i) append_line(ed, std::string_view(lines[i]).substr(0, LINE_CAPACITY));
    if (!st.first) append_line(ed, {});
    st.current = st.first;
    st.cursor_line = 1;
}

LineNode* line_at(const EditorState& st, int number) {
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

LineNode* insert_line_after(Editor ed, LineNode* pos) {
    if (!room_for_line(ed)) return nullptr;
    LineNode* line = new_line_node(ed.text);
    link_after(pos, line);
    ++ed.state.line_count;
    return line;
}

LineNode* insert_line_before(Editor ed, LineNode* pos) {
    EditorState& st = ed.state;
    if (!room_for_line(ed)) return nullptr;
    LineNode* line = new_line_node(ed.text);
    link_after(pos->prev, line);
    if (pos == st.first) st.first = line;
    ++st.line_count;
    return line;
}

void remove_line(Editor ed, LineNode* line) {
    EditorState& st = ed.state;
    if (st.line_count <= 1) return;
    // The line before ends the file line when this one did.
    if (line != st.first && !line->joins_next) line->prev->joins_next = false;
    if (line == st.first) st.first = line->next;
    if (line == st.current) st.current = nullptr;
    line->prev->next = line->next;
    line->next->prev = line->prev;
    release_line_node(ed.text, line);
    --st.line_count;
}

bool load_text(Editor ed, const std::string& path) {
    if (!load_text_start(ed, path, INT64_MAX)) return false;
    finish_load(ed);
    return true;
}

bool load_text_start(Editor ed, const std::string& path, int64_t first_lines) {
    EditorState& st = ed.state;
    free_text(ed);
    // Only a missing file starts as an empty text: one that exists but cannot be read
    // (no right to it, not a regular file) would be replaced by that empty text on
    // saving, so it is not edited at all.
    platform::FileStatus info;
    const bool exists = platform::path_status(path, info);
    const bool regular = exists && info.regular;
    platform::DosFile f;
    if (regular) f = platform::dos_open(path, "r", ed.settings.line_mode());
    if (exists && !f) {
        const std::string reason = path + ": " + std::strerror(regular ? errno : info.directory ? EISDIR : EINVAL);
        show_message(ed.settings, ed.console, msg_format(ed.texts, MSG_CANNOT_OPEN, reason.c_str()));
        return false;
    }
    if (!exists && errno != ENOENT) {
        const std::string reason = path + ": " + std::strerror(errno);
        show_message(ed.settings, ed.console, msg_format(ed.texts, MSG_CANNOT_OPEN, reason.c_str()));
        return false;
    }
    if (f) {
        show_centered(ed.settings, 1, ed.settings.colours.normal, "");
        put_text(ed.settings, 1, 1, ed.settings.colours.normal, msg_text(ed.texts, MSG_NO_MEMORY));
        const bool read = load_bytes(ed.text, f);
        const int read_errno = errno;
        const bool text_mode = f.mode == platform::LineMode::text;
        platform::dos_close(f);
        if (!read) {
            const std::string reason = path + ": " + std::strerror(read_errno);
            show_message(ed.settings, ed.console, msg_format(ed.texts, MSG_CANNOT_OPEN, reason.c_str()));
            return false;
        }
        TextStore& ts = ed.text;
        ts.walk_text_mode = text_mode;
        const int64_t limit = editor_line_limit(ts);
        // Only a text sure to fit may be shown before the rest of it is made.
        const int64_t lines =
            first_lines != INT64_MAX && surely_fits(ts.data, ts.size, limit) ? first_lines : INT64_MAX;
        if (!make_lines(ed, lines, limit)) {
            show_message(ed.settings, ed.console, msg_text(ed.texts, MSG_NO_MEMORY));
            free_text(ed);
            return false;
        }
    }
    if (!st.first) append_line(ed, {});
    st.current = st.first;
    return true;
}

void finish_load(Editor ed) {
    TextStore& ts = ed.text;
    if (ts.walked < ts.size) make_lines(ed, INT64_MAX, INT64_MAX);   // sure to fit: load_text_start saw to it
}

bool save_text(Editor ed, const std::string& path) {
    const std::string target = save_target(path);
    platform::FileStatus old;
    if (!platform::path_status(target, old)) return errno == ENOENT && save_by_rename(ed, target, nullptr);
    // No write permission: refused even where root could write.
    if ((old.mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    if (!platform::may_write(target)) return false;
    if (old.links > 1 || !old.own) return save_in_place(ed, target);
    return save_by_rename(ed, target, &old);
}
