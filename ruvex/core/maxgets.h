// Line input: the editing loop get_line and the framed question box ask_in_box that
// restores the screen under it exactly.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Returns 0 when ended with Enter; with width 80, the character typed on a full field.
// GET_LINE_ENDED when the keyboard input ended (no terminal any more): the buffer
// holds the line as it stands.
constexpr int GET_LINE_ENDED = -1;
int get_line(std::string& buffer, int width);
// get_line that also ends on a key of ends (the key is returned, the buffer holds
// what was typed) and on a change of the terminal's size (GET_LINE_RESIZED): for a
// screen that turns its pages or draws itself again, then asks on with the buffer.
constexpr int GET_LINE_RESIZED = -2;
int get_line_or_key(std::string& buffer, int width, std::initializer_list<int> ends);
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
