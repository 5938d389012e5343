// Files on disk for the tests of every program: a fresh directory under the system
// temp dir and its removal, and whole files read and written as raw bytes.
#pragma once
#include <stdlib.h>   // mkdtemp

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A new directory "<prefix>XXXXXX" under the system temp dir; empty when none can be made.
inline std::string make_temp_dir(const std::string& prefix = "ruvex-test-") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Removes a directory with everything below it; an empty name removes nothing.
inline void remove_tree(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// The whole file as bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes bytes as they are, replacing the file or appending to it.
inline void write_file(const std::filesystem::path& path, const std::string& bytes, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << bytes;
}
