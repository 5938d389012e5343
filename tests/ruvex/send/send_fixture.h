// A fresh start directory, queue and home for each send test: settings for both
// transports, the shipped catalogue, fast waits, UTC, and helpers to read the files.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/send.h"
#include "support/files.h"
#include "support/fresh_context.h"
#include "support/test_hooks.h"

namespace fs = std::filesystem;

class SendTest : public ::testing::Test {
protected:
    fs::path dir, queue, home;
    std::string old_cwd;
    platform::DosFile input;

    void SetUp() override {
        dir = make_temp_dir("ruvex-send-");
        ASSERT_FALSE(dir.empty());
        queue = dir / "queue";
        home = dir / "home";
        fs::create_directories(queue);
        fs::create_directories(home);
        old_cwd = fs::current_path().string();
        fs::current_path(dir);
        ::setenv("TZ", "UTC", 1);
        ::tzset();

        ASSERT_TRUE(load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg").ok());
        Settings& s = test_context().settings;
        s.user = "joe";
        s.host = "hamgate";
        s.uucphost = "uunode";
        s.queuedir = queue.string();
        s.start_dir = dir.string();
        s.body_file = (dir / "mailtext.").string();
        s.uucp_file = (dir / "uucpmail.").string();
        s.home_dir = home.string();
        s.transport = TRANSPORT_HAM;
        s.interactive = false;
        set_fast_waits(test_context().console, true);
        test_mailbox().flags.reply_quote = false;
        platform::key_script_clear();
        set_piped_input("");
    }

    void TearDown() override {
        test_context().composer.test_input = nullptr;
        platform::key_script_clear();
        fs::current_path(old_cwd);
        remove_tree(dir);
    }

    // The standard input of a non-interactive run.
    void set_piped_input(const std::string& text) {
        fs::path p = dir / "stdin.txt";
        write_file(p, text);
        input = platform::dos_open(p.string(), "r", platform::LineMode::text);
        test_context().composer.test_input = &input;
    }

    // What writing a message works with, of the test's Context.
    static Composer composer() { return composer_of(test_context()); }

    // Keys typed at the terminal (Enter is "\r").
    void type(const std::string& keys) { platform::key_script_bytes(keys); }

    void use_uucp() { test_context().settings.transport = TRANSPORT_UUCP; }

    std::vector<std::string> queue_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(queue)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string job_text(long n) const { return read_file(queue / (std::to_string(n) + ".txt")); }
    std::string work_file(long n) const { return read_file(queue / (std::to_string(n) + ".wrk")); }
    std::string body() const { return read_file(dir / "mailtext."); }
};

// Script that checks one message file with Python's email module.
inline std::string check_script() {
    return std::string(RUVEX_SOURCE_DIR) + "/tests/ruvex/send/check_message.py";
}
