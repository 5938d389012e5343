// Guarded file windows: the bytes of any part of a file, and a file cut short under a
// window read as zeros from its new end on (no SIGBUS), with the window saying so; a
// window let go aside, and memory let go of aside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/aside.h"
#include "platform/mapping.h"
#include "support/files.h"

using namespace platform;

namespace {

// Letters only, never a zero byte, so a zero read back later can only come from the cut. The i /
// 4096 term shifts the run at each 4096-byte block: byte 0 is 'a' but byte 4096 is 'v', so a
// window mapped one block off shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 4096) % 26);
    return s;
}

// dir must stay declared before path, whose initializer uses it. A failed open leaves fd negative,
// which the destructor skips.
struct TempFile {
    std::string dir = make_temp_dir();
    std::string path = dir + "/f";
    int fd = -1;
    explicit TempFile(const std::string& bytes) {
        write_file(path, bytes);
        fd = ::open(path.c_str(), O_RDONLY);
    }
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        remove_tree(dir);
    }
};

}  // namespace

TEST(Mapping, WindowsAtAnyOffset) {
    const std::string bytes = pattern(5 * 4096 + 123);
    TempFile f(bytes);
    ASSERT_GE(f.fd, 0);
    // {4095, 2} straddles a 4096-byte boundary, and the last case ends exactly at the file's end:
    // 12305 + 8298 = 20603.
    struct Case { int64_t offset; size_t size; } cases[] = {
        {0, bytes.size()}, {1, 10}, {4095, 2}, {4096, 4096}, {3 * 4096 + 17, 2 * 4096 + 106},
    };
    FileWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(map_window(w, f.fd, c.offset, c.size));   // the one before is let go
        EXPECT_EQ(w.offset, c.offset);
        EXPECT_EQ(std::string(w.data, w.size), bytes.substr(size_t(c.offset), c.size));
        EXPECT_FALSE(w.cut());
    }
    unmap_window(w);
    EXPECT_FALSE(w);
    EXPECT_FALSE(map_window(w, f.fd, 0, 0));
    EXPECT_FALSE(map_window(w, -1, 0, 10));
}

// A window let go aside is cleared at once and gives its guard slot back, though its
// pages go on a thread of their own: more windows in a row than there are slots.
TEST(Mapping, WindowsLetGoAsideFreeTheirPlaces) {
    const std::string bytes = pattern(3 * 4096);
    TempFile f(bytes);
    ASSERT_GE(f.fd, 0);
    for (int i = 0; i < 40; ++i) {
        FileWindow w;
        ASSERT_TRUE(map_window(w, f.fd, 0, bytes.size())) << i;
        EXPECT_EQ(std::string(w.data, w.size), bytes);
        unmap_window_aside(w);
        EXPECT_FALSE(w);
        EXPECT_EQ(w.base, nullptr);
        unmap_window_aside(w);   // nothing left to let go
    }
}

// What is let go of aside is destroyed whole on a thread other than the caller's.
TEST(Mapping, WhatIsLetGoAsideIsDestroyedOnAThreadOfItsOwn) {
    struct Held {
        std::promise<std::thread::id>* gone;
        explicit Held(std::promise<std::thread::id>* p) : gone(p) {}
        Held(Held&& o) noexcept : gone(std::exchange(o.gone, nullptr)) {}
        ~Held() {
            if (gone) gone->set_value(std::this_thread::get_id());
        }
    };
    std::promise<std::thread::id> gone;
    std::future<std::thread::id> when = gone.get_future();
    let_go_aside(std::make_pair(Held(&gone), std::vector<std::string>(1000, "memory")));
    ASSERT_EQ(when.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(when.get(), std::this_thread::get_id());
}

TEST(Mapping, FileCutShortUnderTheWindowReadsAsZeros) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const std::string bytes = pattern(8 * page);
    // With 4096-byte pages the second case cuts at 12388, so the rest of that page up to 16384
    // must read as zeros too.
    struct Case { const char* name; size_t cut; size_t touched; } cases[] = {
        {"at a page edge, nothing read before", 3 * page, 0},
        {"inside a page, its start read before", 3 * page + 100, 3 * page + 10},
        {"to nothing", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile f(bytes);
        FileWindow w;
        ASSERT_TRUE(map_window(w, f.fd, 0, bytes.size()));
        // volatile keeps this otherwise unused read, which brings the page in before the cut.
        volatile char sink = w.data[c.touched];
        (void)sink;
        ASSERT_EQ(::truncate(f.path.c_str(), off_t(c.cut)), 0);
        std::string seen(w.data, w.size);   // SIGBUS from the new end's next page on
        EXPECT_EQ(seen.substr(0, c.cut), bytes.substr(0, c.cut));
        EXPECT_EQ(seen.find_first_not_of('\0', c.cut), std::string::npos);
        EXPECT_TRUE(w.cut());
        unmap_window(w);
        // The remap uses the descriptor opened before the cut, so write_file must refill the same
        // file, not replace it.
        write_file(f.path, bytes);
        ASSERT_TRUE(map_window(w, f.fd, 0, bytes.size()));
        EXPECT_FALSE(w.cut()) << "a window mapped afresh starts uncut";
        EXPECT_EQ(std::string(w.data, w.size), bytes);
    }
}
