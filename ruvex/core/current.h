// The pieces of this layer's state that the accessors still reach (settings(),
// msg_text's catalogue, the one-argument console messages and waits): those of the Context that main() or a test made
// current. Each goes as its users take it as a parameter.
#pragma once

struct Settings;
struct Catalogue;
struct ConsoleState;

struct BasePieces {
    Settings* settings = nullptr;
    Catalogue* catalogue = nullptr;
    ConsoleState* console = nullptr;
};

extern BasePieces current_base;
