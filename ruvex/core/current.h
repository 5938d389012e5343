// The pieces of this layer's state that the accessors still reach (settings() and
// msg_text's catalogue): those of the Context that main() or a test made current.
// Each goes as its users take it as a parameter.
#pragma once

struct Settings;
struct Catalogue;

struct BasePieces {
    Settings* settings = nullptr;
    Catalogue* catalogue = nullptr;
};

extern BasePieces current_base;
