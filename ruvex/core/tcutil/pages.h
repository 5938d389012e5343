// Lists longer than a screen: their items in pages of the rows the screen gives
// them, column by column, turned with PgDn and PgUp, and the line that says which
// items a page shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Catalogue;

struct ListPages {
    int first_row = 1;    // the rows of the items
    int last_row = 1;
    int width = 80;       // cells of one item; a row holds as many as fit the screen
    int page = 0;         // the page shown, from 0
};

int page_capacity(const ListPages& p);                  // items on one page, at least 1
int page_count(const ListPages& p, size_t items);       // at least 1
// PgDn and PgUp (either block): true when the key turned the page.
bool turn_page(ListPages& p, int key, size_t items);
// The page in the list's rows, each item cut to its cell (the rows cleared first).
// The page is brought inside the list first, which a smaller screen may have cut.
void draw_list_page(ListPages& p, const std::vector<std::string>& items, uint8_t colour);
// Catalogue text 430 for the page shown: its first and last item and their count.
std::string page_line(const Catalogue& texts, const ListPages& p, size_t items);
