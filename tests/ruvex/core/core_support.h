// Helpers of the core tests: fresh temporary directories and their removal.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ruvex-core-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

inline void remove_tree(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}
