// Benchmark driver for alias expansion: expands the list given on the command line
// against the alias file of the home directory given, many times over, and prints
// the seconds of one expansion and the expanded list's word count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/alias.h"

int main(int argc, char** argv) {
    Context context;   // the state of the run, as ruvex_main has it
    if (argc < 4) {
        std::fprintf(stderr, "usage: alias_driver HOME CATALOGUE LIST [ROUNDS]\n");
        return 2;
    }
    load_catalogue(context.catalogue, argv[2]);
    set_fast_waits(context.console, true);
    context.settings.home_dir = argv[1];
    context.settings.transport = TRANSPORT_HAM;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 20;
    std::string list;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        list = argv[3];
        if (!expand_aliases(context.settings, context.catalogue, list).ok()) return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    int words = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != ' ' && (i == 0 || list[i - 1] == ' ')) ++words;
    std::printf("expand %.6f %d\n", s, words);
    return 0;
}
