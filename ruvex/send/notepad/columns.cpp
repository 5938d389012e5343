// The editor's columns: under charset utf-8 a line's bytes are read as UTF-8
// characters of one or two columns (combining marks going with the character before
// them), otherwise each byte is a character of one column.
#include <algorithm>
#include <string_view>

#include "platform/utf8text.h"
#include "ruvex/core/settings.h"
#include "ruvex/send/notepad.h"

namespace {

struct Cluster {
    size_t size = 1;
    int width = 1;
};

// The UTF-8 character at the start of text (not empty) with the zero-width ones after
// it.
Cluster next_cluster(std::string_view text) {
    const platform::TextChar c = platform::next_text_char(text);
    Cluster out{c.size, c.columns == 0 ? 1 : c.columns};
    while (out.size < text.size()) {
        const platform::TextChar mark = platform::next_text_char(text.substr(out.size));
        if (mark.columns != 0) break;
        out.size += mark.size;
    }
    return out;
}

}  // namespace

bool utf8_text(const Settings& settings) { return settings.charset == CHARSET_UTF8; }

ColumnChar char_at_column(const Settings& settings, const LineNode& line, int column) {
    const std::string_view text = line_view(line);
    if (!utf8_text(settings)) {
        if (column <= line.length) return {size_t(column - 1), 1, column, 1};
        return {size_t(column - 1), 0, column, 1};
    }
    size_t offset = 0;
    int at = 1;
    while (offset < text.size()) {
        const Cluster c = next_cluster(text.substr(offset));
        if (column < at + c.width) return {offset, c.size, at, c.width};
        offset += c.size;
        at += c.width;
    }
    return {text.size() + size_t(column - at), 0, column, 1};
}

int line_width(const Settings& settings, const LineNode& line) {
    if (!utf8_text(settings)) return line.length;
    const std::string_view text = line_view(line);
    int width = 0;
    for (size_t offset = 0; offset < text.size();) {
        const Cluster c = next_cluster(text.substr(offset));
        offset += c.size;
        width += c.width;
    }
    return width;
}

size_t bytes_within(const Settings& settings, std::string_view text, int columns) {
    if (!utf8_text(settings)) return std::min(text.size(), size_t(std::max(columns, 0)));
    size_t offset = 0;
    int width = 0;
    while (offset < text.size()) {
        const Cluster c = next_cluster(text.substr(offset));
        if (width + c.width > columns) break;
        offset += c.size;
        width += c.width;
    }
    return offset;
}

int column_of_offset(const Settings& settings, const LineNode& line, size_t offset) {
    if (!utf8_text(settings)) return int(offset) + 1;
    const std::string_view text = line_view(line);
    size_t at = 0;
    int column = 1;
    while (at < text.size()) {
        const Cluster c = next_cluster(text.substr(at));
        if (offset < at + c.size) break;
        at += c.size;
        column += c.width;
    }
    return column;
}
