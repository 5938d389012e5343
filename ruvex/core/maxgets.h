// Line input: the editing loop get_line and the framed question box ask_in_box that
// restores the screen under it exactly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Returns 0 when ended with Enter; with width 80, the character typed on a full field.
// GET_LINE_ENDED when the keyboard input ended (no terminal any more): the buffer
// holds the line as it stands.
constexpr int GET_LINE_ENDED = -1;
int get_line(std::string& buffer, int width);
// Returns the length of the answer in buffer.
int ask_in_box(int x, int y, int width, uint8_t colour, std::string& buffer,
               const std::string& title, const std::vector<std::string>& lines = {});
void draw_box(int left, int top, int right, int bottom);

// Where ask_in_box puts its frame, and the field width it then allows.
struct BoxGeometry {
    int left, top, right, bottom;
    int width;
};
BoxGeometry box_geometry(int x, int y, int width, const std::string& title,
                         const std::vector<std::string>& lines);
