// korvane: the command-line front of the uuencoded part merger; all its work is in
// merge.cpp.
#include <iostream>
#include <string>
#include <vector>

#include "korvane/merge.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return korvane::run(args, std::cout);
}
