// Code page 437, the character set of the PC screen, against Unicode: the glyph of
// each byte, the reverse, and text between the two (UTF-8 on the terminal).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page 437 byte to Unicode code point (the screen glyph: 0x01 is U+263A, 0x7F
// U+2302; 0x00 is U+0000), and the reverse (-1 when there is none; U+0000-U+007F map
// to themselves).
char32_t cp437_to_unicode(uint8_t byte);
int unicode_to_cp437(char32_t cp);
// Text in code page 437 as UTF-8: the upper half becomes its glyphs, the bytes below
// 0x80 (control characters included) stay as they are.
std::string cp437_to_utf8(std::string_view bytes);
// A code point (up to U+10FFFF) appended as UTF-8.
void append_utf8(std::string& out, char32_t cp);
// One UTF-8 character at the start of text (not empty): its code point, with the
// bytes it takes in used. A byte that starts no valid sequence is read as Latin-1
// (one byte); truncated is set when the text ends inside a sequence begun well.
char32_t utf8_char(std::string_view text, size_t& used, bool& truncated);
// Typed UTF-8 text to code page 437 bytes: a byte that starts no valid sequence is
// read as Latin-1, as the keyboard does; characters code page 437 lacks are dropped.
std::string utf8_to_cp437(std::string_view text);

}  // namespace platform
