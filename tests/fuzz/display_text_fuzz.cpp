// Fuzz target for mail text shown in UTF-8 mode: any bytes through the RFC 2047
// decoder, the column cutting and the screen writer must keep their promises (a cut
// within its columns and on a character boundary, every wide character whole on one
// row, nothing written outside the window).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "platform/utf8text.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/mailbox/encoded_words.h"

namespace {

// The program's state, one for the run: each input resets what it uses.
Context& fuzz_context() {
    static Context context;
    return context;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz_context();
    if (size < 1) return 0;
    const int columns = data[0] % 90;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string shown = decode_encoded_words(bytes);
    for (unsigned char c : shown) fuzz::check(c >= 0x20 || bytes.find(char(c)) != std::string_view::npos);
    fuzz::check(decode_encoded_words(bytes.substr(0, 0)).empty());

    for (std::string_view text : {bytes, std::string_view(shown)}) {
        const size_t cut = platform::columns_prefix(text, columns);
        fuzz::check(cut <= text.size());
        fuzz::check(platform::text_columns(text.substr(0, cut)) <= columns);
        // The rest starts at a character boundary: decoding the parts gives the whole.
        fuzz::check(platform::text_columns(text.substr(0, cut)) + platform::text_columns(text.substr(cut)) ==
                    platform::text_columns(text));
        fuzz::check(platform::text_columns(platform::fit_columns(text, columns)) == columns);
        fuzz::check(platform::incomplete_tail(text) <= 3);
    }

    // The screen writer in a window of 1 to 12 columns on a 6-row screen.
    platform::console_set_mode(platform::ConsoleMode::screen);
    platform::screen_init(6, 20);
    const int right = 3 + columns % 12;
    platform::window(3, 2, right, 5);
    platform::con_write_utf8(shown);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 20; ++x) {
            const platform::Cell c = platform::cell_at(x, y);
            const bool inside = x >= 3 && x <= right && y >= 2 && y <= 5;
            if (!inside) fuzz::check(c == platform::Cell{});
            if (c.cp == platform::WIDE_RIGHT) {
                fuzz::check(x > 3);
                fuzz::check(platform::char_columns(platform::cell_at(x - 1, y).cp) == 2);
            } else if (c.cp != 0 && platform::char_columns(c.cp) == 2) {
                fuzz::check(platform::cell_at(x + 1, y).cp == platform::WIDE_RIGHT);
            }
        }
    return 0;
}
