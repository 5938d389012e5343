// Fuzz target for the message catalogue: any bytes as a catalogue file must load
// (or be refused) without harm, every lookup must give a text, and the value
// decoder must take any bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvex/core/readmsgs.h"

namespace {

const std::string& catalogue_path() {
    static const std::string path = [] {
        std::string tmpl = "/tmp/catalogue-fuzz-XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        close(fd);
        unlink(tmpl.c_str());
        return tmpl;
    }();
    return path;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = catalogue_path();
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Catalogue texts;   // each input loads into a catalogue of its own
    const CatalogueStatus result = load_catalogue(texts, path).status;
    unlink(path.c_str());   // the fuzzer may end at any run: leave nothing behind
    if (result != CatalogueStatus::loaded && result != CatalogueStatus::no_memory) std::abort();
    for (int n = -3; n <= 300; ++n) {
        const std::string& text = msg_text(texts, n);
        if (text.size() > 256 && text.find("MSG # ") == std::string::npos) std::abort();
        // Formatting never reads values a text does not ask for.
        if (n == MSG_SCAN_PROGRESS) (void)msg_format(texts, MSG_SCAN_PROGRESS, "box", 1);
        if (n == MSG_STATUS_LINE) (void)msg_format(texts, MSG_STATUS_LINE, "box", 2, "s", "", "Ruvex 3.21", "UUCP");
        if (n == MSG_UNKNOWN_COMMAND) (void)msg_format(texts, MSG_UNKNOWN_COMMAND);
    }
    std::optional<std::string> decoded = unescape_text(bytes);
    if (decoded && decoded->size() > 256) std::abort();
    (void)conversion_list(bytes);
    return 0;
}
