// Lists in pages: how many items a page holds, turning the page, drawing one page
// column by column with every item cut to its cell, and the line that names the page.
#include "ruvex/core/tcutil/pages.h"

#include <algorithm>

#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/tcutil.h"

namespace {

int list_rows(const ListPages& p) { return std::max(1, p.last_row - p.first_row + 1); }

int list_columns(const ListPages& p) { return std::max(1, screen_cols() / std::max(1, p.width)); }

}  // namespace

int page_capacity(const ListPages& p) { return list_rows(p) * list_columns(p); }

int page_count(const ListPages& p, size_t items) {
    const size_t per_page = size_t(page_capacity(p));
    return std::max(1, int((items + per_page - 1) / per_page));
}

bool turn_page(ListPages& p, int key, size_t items) {
    key &= ~KEY_GREY_FLAG;   // the keys of the cursor block and of the keypad alike
    int page = p.page;
    if (key == KEY_PGDN) page = std::min(p.page + 1, page_count(p, items) - 1);
    if (key == KEY_PGUP) page = std::max(p.page - 1, 0);
    if (page == p.page) return false;
    p.page = page;
    return true;
}

void draw_list_page(ListPages& p, const std::vector<std::string>& items, uint8_t colour) {
    p.page = std::clamp(p.page, 0, page_count(p, items.size()) - 1);
    const int rows = list_rows(p), columns = list_columns(p), cols = screen_cols();
    // Items side by side keep a blank between them; one to a row takes the row.
    const size_t cell = size_t(columns > 1 ? p.width - 1 : std::min(p.width, cols));
    platform::TextInfo saved = platform::gettextinfo();
    platform::window(1, 1, cols, screen_rows());
    for (int row = p.first_row; row <= p.last_row; ++row) {
        platform::gotoxy(1, row);
        platform::clreol();
    }
    platform::settextinfo(saved);
    const size_t first = size_t(p.page) * size_t(page_capacity(p));
    for (size_t i = first; i < items.size() && i < first + size_t(page_capacity(p)); ++i) {
        const int at = int(i - first);
        platform::put_cells(1 + (at / rows) * p.width, p.first_row + at % rows,
                            std::string_view(items[i]).substr(0, cell), colour);
    }
}

std::string page_line(const Catalogue& texts, const ListPages& p, size_t items) {
    const size_t first = size_t(p.page) * size_t(page_capacity(p));
    const size_t last = std::min(items, first + size_t(page_capacity(p)));
    return msg_format(texts, MSG_PAGE_OF_LIST, int(first + 1), int(last), int(items));
}
