// The presenter and the key reader on a real terminal: this test binary runs itself
// inside a detached tmux session, draws cells there and reads keys that tmux types;
// the parent compares the pane (glyphs, colours) and the key words the child got.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/files.h"

using namespace platform;

namespace {

// The child: runs only when the parent asks for it.
TEST(PresenterChild, DISABLED_Run) {
    const char* out = std::getenv("PLATFORM_PRESENTER_OUT");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(console_open_screen());
    textattr(0x07);
    clrscr();
    put_cells(1, 1, "\xC9\xCD\xBB\x01\x84\xB3", 0x1F);
    put_cells(1, 2, "red", 0x4E);
    // UTF-8 text: a wide pair, an accent; then a pair whose right half is overwritten
    // shows the fallback byte of its left half.
    gotoxy(1, 4);
    con_write_utf8("\xE6\xBC\xA2\xE5\xAD\x97\xC3\xA9|");
    gotoxy(1, 5);
    con_write_utf8("\xE6\xBC\xA2" "ab");
    put_cell(2, 5, 'z', 0x07);
    gotoxy(1, 3);
    con_write("ready");
    std::string words;
    KeyEvent ev;
    for (int polls = 0, keys = 0; keys < 5 && polls < 40000; ++polls) {
        if (!key_poll(ev)) continue;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X ", ev.word);
        words += buf;
        ++keys;
    }
    console_close_screen();
    write_file(out, words);
}

class Presenter : public ::testing::Test {
protected:
    std::string dir, sock;
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        dir = make_temp_dir("platform_presenter_");
        ASSERT_FALSE(dir.empty());
        sock = "platform_presenter_" + std::to_string(getpid());
    }
    void TearDown() override {
        if (sock.empty()) return;
        tmux("kill-server 2>/dev/null");
        remove_tree(dir);
    }
    int tmux(const std::string& args) const {
        return std::system(("tmux -L " + sock + " -f /dev/null " + args).c_str());
    }
    std::string pane() const {
        const std::string file = dir + "/pane";
        tmux("capture-pane -p -e > '" + file + "'");
        return read_file(file);
    }
    bool wait_for(const std::string& text) const {
        for (int i = 0; i < 100; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            usleep(50000);
        }
        return false;
    }
};

TEST_F(Presenter, DrawsGlyphsAndColoursAndReadsKeys) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    const std::string result = dir + "/keys";
    const std::string child = "env TERM=xterm-256color ASAN_OPTIONS=detect_leaks=0 PLATFORM_PRESENTER_OUT='" +
                              result + "' '" + exe +
                              "' --gtest_also_run_disabled_tests --gtest_filter=PresenterChild.DISABLED_Run"
                              " >/dev/null 2>&1; sleep 5";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 24 \"" + child + "\""), 0);
    ASSERT_TRUE(wait_for("ready")) << pane();

    const std::string shown = pane();
    std::istringstream rows(shown);
    std::string row1, row2;
    std::getline(rows, row1);
    std::getline(rows, row2);
    std::string row3, row4, row5;
    std::getline(rows, row3);
    std::getline(rows, row4);
    std::getline(rows, row5);
    EXPECT_NE(row4.find("\u6F22\u5B57\u00E9|"), std::string::npos) << shown;
    EXPECT_NE(row5.find("?zab"), std::string::npos) << shown;
    EXPECT_NE(row1.find("\u2554\u2550\u2557\u263A\u00E4\u2502"), std::string::npos) << shown;
    // 0x1F: bright white on blue; 0x4E: yellow on red (PC colour order, not ANSI).
    EXPECT_NE(row1.find("97"), std::string::npos) << shown;
    EXPECT_NE(row1.find("44m"), std::string::npos) << shown;
    EXPECT_NE(row2.find("93"), std::string::npos) << shown;
    EXPECT_NE(row2.find("41m"), std::string::npos) << shown;

    // One key at a time, so that Escape stands alone.
    for (const char* key : {"Up", "F1", "M-x", "BSpace", "Escape"}) {
        tmux(std::string("send-keys ") + key);
        usleep(150000);
    }
    std::string words;
    for (int i = 0; i < 100 && words.empty(); ++i) {
        usleep(50000);
        std::ifstream in(result);
        std::getline(in, words);
    }
    EXPECT_EQ(words, "48E0 3B00 2D00 0E08 011B ");
}

}  // namespace
