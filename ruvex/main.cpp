// Entry point of ruvex: everything happens in ruvex_main.
#include "ruvex/core/tcmain.h"

int main(int argc, char** argv) { return ruvex_main(argc, argv); }
