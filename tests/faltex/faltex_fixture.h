// Shared test helpers for faltex: a console over an in-memory input and output, the
// answers of a sample dialogue, and a fresh temporary working directory that is left
// and removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "faltex/dialogue.h"
#include "faltex/io.h"
#include "support/files.h"

namespace faltex_test {

struct ScriptedConsole {
    std::string input;
    char* out_buf = nullptr;
    size_t out_len = 0;
    char* err_buf = nullptr;
    size_t err_len = 0;
    faltex::Console con;

    explicit ScriptedConsole(std::string typed) : input(std::move(typed)) {
        con.in = input.empty() ? fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
        con.out = open_memstream(&out_buf, &out_len);
        con.err = open_memstream(&err_buf, &err_len);
        con.short_pause_ms = 0;
        con.long_pause_ms = 0;
    }
    ~ScriptedConsole() {
        fclose(con.in);
        fclose(con.out);
        fclose(con.err);
        free(out_buf);
        free(err_buf);
    }
    std::string out() {
        fflush(con.out);
        return std::string(out_buf, out_len);
    }
    std::string err() {
        fflush(con.err);
        return std::string(err_buf, err_len);
    }
};

// The answers of one whole dialogue: a bulletin of fotos.zip in 10 parts.
inline faltex::JobParameters sample_job() {
    faltex::JobParameters job;
    job.dest_call = "EA1ABC";
    job.dest_bbs = "EA1BBS";
    job.own_call = "EA4XYZ";
    job.file_name = "fotos";
    job.file_ext = "zip";
    job.msg_type = "B";
    job.parts_text = "10";
    job.parts_count = 10;
    return job;
}

// Runs each test in a new directory under the system temp dir.
class TempDirTest : public ::testing::Test {
protected:
    std::filesystem::path old_dir, dir;
    void SetUp() override {
        old_dir = std::filesystem::current_path();
        dir = make_temp_dir("faltex");
        ASSERT_FALSE(dir.empty());
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir);
        remove_tree(dir);
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

}  // namespace faltex_test
