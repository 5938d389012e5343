// Mail text read as UTF-8 for the screen: one character at a time (bytes that are no
// valid UTF-8 stay single bytes shown as their code page 437 glyph), the display
// columns a character takes, and text cut or padded to a number of columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// One character of mail text. cp is 0 when the bytes are no valid UTF-8, or a
// character that must not reach the terminal as such (C0 and C1 controls): the
// character is then `byte`, shown as its code page 437 glyph in one column.
struct TextChar {
    char32_t cp = 0;
    uint8_t byte = 0;     // the code page 437 fallback of the character
    int columns = 1;      // 0 (combining, zero-width, direction marks), 1 or 2
    size_t size = 1;      // bytes taken from the text
};

// The first character of text (not empty).
TextChar next_text_char(std::string_view text);
// Columns a code point takes: 0, 1 or 2 (East Asian wide and fullwidth, emoji).
int char_columns(char32_t cp);
// Columns of the whole text.
int text_columns(std::string_view text);
// Bytes of the longest start of text within `columns` columns: a wide character
// that would cross the limit is left out whole; zero-width characters that follow
// the last character taken stay with it.
size_t columns_prefix(std::string_view text, int columns);
// The text cut to `columns` columns, then padded with blanks to exactly that many.
std::string fit_columns(std::string_view text, int columns);
// A letter and a combining mark as one precomposed character (the Latin letters
// with grave, acute, circumflex, tilde, diaeresis, ring and cedilla), or 0.
char32_t composed(char32_t base, char32_t mark);
// Bytes at the end of text that begin a valid UTF-8 sequence cut short (0 to 3):
// the caller keeps them for the next piece of the same text.
size_t incomplete_tail(std::string_view text);

}  // namespace platform
