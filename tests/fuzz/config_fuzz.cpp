// Fuzz target for ruvex.rc lines: any bytes, cut into lines as the configuration file
// is read, go through apply_configuration_line; every text setting must stay within
// its capacity and the values derived from a line must agree with it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"

namespace {

// The program's state, one for the run: each input resets what it uses.
Context& fuzz_context() {
    static Context context;
    return context;
}

}   // namespace

namespace {

using fuzz::check;

struct Capacity {
    std::string Settings::*field;
    size_t limit;
};

// The text settings and their capacities.
const Capacity capacities[] = {
    {&Settings::smtp, 255},      {&Settings::host, 63},       {&Settings::uucphost, 63},
    {&Settings::user, 63},       {&Settings::edit, 255},      {&Settings::zone, 6},
    {&Settings::fullname, 63},   {&Settings::reply, 256},     {&Settings::uucpreply, 256},
    {&Settings::soh_uucp, 19},   {&Settings::soh_ham, 19},    {&Settings::start, 19},
    {&Settings::ham_ext, 4},     {&Settings::uucp_ext, 4},    {&Settings::uucpcall, 255},
    {&Settings::queuedir, 255},  {&Settings::sequence, 12},   {&Settings::print, 9},
    {&Settings::quote, 9},       {&Settings::pager, 255},     {&Settings::multimedia, 255},
};

bool begins_nocase(std::string_view text, std::string_view with) {
    if (text.size() < with.size()) return false;
    for (size_t i = 0; i < with.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != with[i]) return false;
    return true;
}

void check_settings(const Settings& s) {
    for (const Capacity& c : capacities) check((s.*c.field).size() <= c.limit);
    for (const std::string& h : s.opthdr) check(h.size() <= 255);
    check(s.maxlet >= 1);
    check(s.weedout.size() <= 20);
    for (const std::string& w : s.weedout)
        check(!w.empty() && w.find_first_of(" \t") == std::string::npos);
    check(s.queue_pattern.empty() || s.queue_pattern == s.queuedir + "/*.wrk");
    check(s.mmdf[TRANSPORT_UUCP] == begins_nocase(s.soh_uucp, "mmdf"));
    check(s.mmdf[TRANSPORT_HAM] == begins_nocase(s.soh_ham, "mmdf"));
    check(s.printer == 0 || s.printer == 99 || (s.printer >= 1 && s.printer <= 3));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz_context();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_context().settings = Settings{};
    // Pieces of at most 255 characters, as the configuration file is read.
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        end = std::min(end, start + 255);
        apply_configuration_line(fuzz_context().settings, std::string(bytes.substr(start, end - start)));
        check_settings(fuzz_context().settings);
        start = end;
    }
    form_mailbox_path(fuzz_context().settings);
    return 0;
}
