// Benchmark driver for the built-in editor. "file PATH RUNS": RUNS pairs of a copy of
// the file the way cp makes it and a load of it into the editor with an unchanged
// save (the atomic one), in the same process; prints the two times of each pair.
// "cells": the cells stored on an 80 x 25 screen in memory for one typed character in
// the middle of a page, for one cursor key without scrolling, and for a full repaint.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/driver_common.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/notepad.h"

static uint64_t cells_of(const std::function<void()>& run) {
    platform::screen().cell_writes = 0;
    run();
    return platform::screen().cell_writes;
}

static void press(Editor ed, int key) {
    if (!dispatch_key(ed, key)) type_character(ed, key);
    place_cursor(ed);
    draw_status_line(ed);
}

int main(int argc, char** argv) {
    Context context;   // the state of the run, as ruvex_main has it
    const Editor ed = editor_of(context);
    if (argc < 3) return 2;
    load_catalogue(context.catalogue, argv[1]);
    context.settings.transport = TRANSPORT_UUCP;
    platform::screen_init(25, 80);
    set_colour_set(context.settings, true);
    platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    const std::string mode = argv[2];
    if (mode == "file" && argc == 5) {
        const std::string path = argv[3];
        const std::string copy = path + ".cp";
        for (int run = 0; run < std::atoi(argv[4]); ++run) {
            double cp = seconds_of([&] { copy_like_cp(path.c_str(), copy.c_str(), true); });
            double load = 0, save = 0;
            double editor = seconds_of([&] {
                load = seconds_of([&] {
                    if (!load_text(ed, path)) std::exit(1);
                });
                save = seconds_of([&] {
                    if (!save_text(ed, path)) std::exit(1);
                });
                free_text(ed);
            });
            std::printf("%.6f %.6f %.6f %.6f\n", cp, editor, load, save);
        }
        ::unlink(copy.c_str());
        return 0;
    }
    if (mode == "cells") {
        std::vector<std::string> page;
        for (int i = 1; i <= 100; ++i) page.push_back("a line of text in the middle of the page, number " + std::to_string(i));
        set_text_lines(ed, page.data(), page.size());
        EditorState& s = ed.state;
        s.insert_mode = true;
        // A full repaint: every cell of the screen drawn anew.
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) platform::put_cell(x, y, '.', 0);
        const uint64_t repaint = cells_of([&] {
            draw_status_line(ed);
            draw_ruler(ed);
            draw_text_area(ed);
        });
        for (int i = 0; i < 10; ++i) press(ed, KEY_DOWN);
        for (int i = 0; i < 20; ++i) press(ed, KEY_RIGHT);
        const uint64_t typed = cells_of([&] { press(ed, 'x'); });
        const uint64_t moved = cells_of([&] { press(ed, KEY_RIGHT); });
        const uint64_t down = cells_of([&] { press(ed, KEY_DOWN); });
        std::printf("%llu %llu %llu %llu\n", (unsigned long long)typed, (unsigned long long)moved,
                    (unsigned long long)down, (unsigned long long)repaint);
        return 0;
    }
    return 2;
}
