// Helpers of the fuzz targets: the check that ends a run with a crash report, and the
// directory a target works in, apart from the one the fuzzer started in (where it
// keeps its corpus by relative paths) and removed when the fuzzer exits.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The directory the fuzzer started in.
inline const std::string& start_dir() {
    static const std::string dir = [] {
        char buf[4096];
        if (!getcwd(buf, sizeof buf)) std::abort();
        return std::string(buf);
    }();
    return dir;
}

// A new directory "/tmp/<prefix>-XXXXXX", removed at exit; one per process.
inline std::string make_work_dir(const char* prefix) {
    (void)start_dir();
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    // The name is kept where no destructor runs before the exit handler.
    static char made[128];
    std::snprintf(made, sizeof made, "%s", tmpl.c_str());
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return tmpl;
}

}  // namespace fuzz
