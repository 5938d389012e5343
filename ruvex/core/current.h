// The pieces of this layer's state that the accessors still reach (settings(),
// msg_text's catalogue, the one-argument console messages and waits, the working
// copy's registry in the mail layer): those of the Context that main() or a test made
// current. Each goes as its users take it as a parameter.
#pragma once

struct Settings;
struct Catalogue;
struct ConsoleState;
struct WorkFiles;

struct BasePieces {
    Settings* settings = nullptr;
    Catalogue* catalogue = nullptr;
    ConsoleState* console = nullptr;
    WorkFiles* work_files = nullptr;
};

extern BasePieces current_base;
