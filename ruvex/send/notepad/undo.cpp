// Undo and whole lines cut and pasted: each key that changes the text records the
// lines it touched as they were (the cursor line and its neighbours, which hold every
// change one key makes), so that undo puts them back byte for byte; cuts in a row
// gather their lines, a paste puts them above the cursor line.
#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/utf8text.h"
#include "ruvex/core/klingel.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/send/notepad.h"
#include "ruvex/core/settings.h"

namespace {

constexpr size_t UNDO_LIMIT = 1000;   // changes kept

SavedLine saved(const LineNode& line) { return {line_string(line), line.joins_next}; }

std::vector<SavedLine> saved_lines(const EditorState& st, int first, int count) {
    std::vector<SavedLine> out;
    const LineNode* line = line_at(st, first);
    for (int i = 0; i < count; ++i, line = line->next) out.push_back(saved(*line));
    return out;
}

bool same_lines(const std::vector<SavedLine>& a, const std::vector<SavedLine>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SavedLine& x, const SavedLine& y) {
        return x.text == y.text && x.joins_next == y.joins_next;
    });
}

// The saved lines inserted before pos, in order.
int insert_saved(Editor ed, LineNode* pos, const std::vector<SavedLine>& lines,
                 std::vector<LineNode*>* made = nullptr) {
    int count = 0;
    for (const SavedLine& s : lines) {
        LineNode* line = insert_line_before(ed, pos);
        if (!line) break;
        set_line_text(line, s.text);
        line->joins_next = s.joins_next;
        if (made) made->push_back(line);
        ++count;
    }
    return count;
}

}  // namespace

void edit_key(Editor ed, int key) {
    EditorState& s = ed.state;
    const int first = std::max(1, s.cursor_line - 1);
    const int count = std::min(s.line_count, s.cursor_line + 1) - first + 1;
    UndoStep step{first, 0, saved_lines(s, first, count), s.cursor_line, s.cursor_column};
    const int lines_before = s.line_count;
    const unsigned changes = s.changes;
    s.cut_this_key = false;
    if (key == KEY_UNICODE) {
        // A character code page 437 lacks, typed under charset utf-8.
        std::string bytes;
        platform::append_utf8(bytes, s.typed);
        type_text(ed, bytes, platform::char_columns(s.typed));
    } else if (!dispatch_key(ed, key)) {
        type_character(ed, key);
    }
    s.cut_last_key = s.cut_this_key;
    if (s.changes == changes) return;
    step.count_after = count + (s.line_count - lines_before);
    if (step.count_after == count && same_lines(saved_lines(s, first, count), step.before)) return;
    s.undo.push_back(std::move(step));
    if (s.undo.size() > UNDO_LIMIT) s.undo.pop_front();
}

void undo_last_change(Editor ed) {
    EditorState& s = ed.state;
    if (s.undo.empty()) {
        beep();
        return;
    }
    UndoStep& step = s.undo.back();
    if (s.line_count - step.count_after + int64_t(step.before.size()) > editor_line_limit(ed.text)) {
        show_message(ed.settings, ed.console, msg_text(ed.texts, MSG_NO_MEMORY));
        return;
    }
    LineNode* at = line_at(s, step.first);
    std::vector<LineNode*> restored;
    insert_saved(ed, at, step.before, &restored);
    for (int i = 0; i < step.count_after; ++i) {
        LineNode* next = at->next;
        remove_line(ed, at);
        at = next;
    }
    // Removing lines settles the line ends of those before them: the saved ones hold.
    for (size_t i = 0; i < restored.size(); ++i) restored[i]->joins_next = step.before[i].joins_next;
    s.current = nullptr;
    s.cursor_line = step.cursor_line;
    s.cursor_column = step.cursor_column;
    s.current = line_at(s, s.cursor_line);
    s.modified = true;
    s.undo.pop_back();
    draw_text_area(ed);
}

void cut_line(Editor ed) {
    EditorState& s = ed.state;
    if (!s.cut_last_key) s.cut.clear();
    s.cut.push_back(saved(*s.current));
    if (s.line_count > 1) {
        delete_line(ed);
    } else {
        set_line_text(s.current, {});
        s.current->joins_next = false;
        s.modified = true;
        ++s.changes;
        draw_text_area(ed);
    }
    s.cut_this_key = true;
}

void paste_lines(Editor ed) {
    EditorState& s = ed.state;
    if (s.cut.empty()) {
        beep();
        return;
    }
    std::vector<LineNode*> made;
    const int count = insert_saved(ed, s.current, s.cut, &made);
    if (count == 0) return;
    made.back()->joins_next = false;   // the pasted lines end where they end
    s.cursor_line += count;
    s.modified = true;
    ++s.changes;
    draw_text_area(ed);
}
