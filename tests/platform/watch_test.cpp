// Change notices for a watched file: appends, a file renamed over it, removal and
// creation are noticed; other files of its directory are not.
#include <gtest/gtest.h>

#include <cstdio>
#include <poll.h>
#include <string>

#include "platform/watch.h"
#include "support/files.h"

using namespace platform;

namespace {

// Waits a little for the notices of what was just done, then takes them.
bool changed_soon() {
    // Waits at most 1000 ms. The result of poll() is not used, since watch_take_change() decides
    // whether the watched file itself changed.
    pollfd p{watch_fd(), POLLIN, 0};
    ::poll(&p, 1, 1000);
    return watch_take_change();
}

}  // namespace

TEST(Watch, NoticesWhatHappensToTheFile) {
#ifndef __linux__
    // The skip returns from the test, so nothing below runs without inotify.
    GTEST_SKIP() << "no inotify here; the idle wait uses its timer";
#endif
    std::string dir = make_temp_dir();
    std::string mbox = dir + "/joe", other = dir + "/other";
    write_file(mbox, "From a\n");
    ASSERT_TRUE(watch_file(mbox));
    ASSERT_GE(watch_fd(), 0);
    EXPECT_TRUE(watch_file(mbox)) << "the same path again keeps the watch";
    EXPECT_FALSE(watch_take_change()) << "nothing happened yet";

    struct Case { const char* what; void (*act)(const std::string& mbox, const std::string& other); bool change; };
    // The order matters, as each case starts from the files the one before left. The second
    // creates the other file, the third renames it over the mailbox, and the append after that
    // reaches a different file under the old name. A watch tied to the first file would miss it.
    const Case cases[] = {
        {"append", [](const std::string& m, const std::string&) { write_file(m, "more\n", true); }, true},
        {"another file of the directory", [](const std::string&, const std::string& o) { write_file(o, "x"); }, false},
        {"a new file renamed over it",
         [](const std::string& m, const std::string& o) { std::rename(o.c_str(), m.c_str()); }, true},
        {"append to the new file", [](const std::string& m, const std::string&) { write_file(m, "new\n", true); }, true},
        {"removal", [](const std::string& m, const std::string&) { std::remove(m.c_str()); }, true},
        {"creation", [](const std::string& m, const std::string&) { write_file(m, "From b\n"); }, true},
        {"append after creation", [](const std::string& m, const std::string&) { write_file(m, "b\n", true); }, true},
    };
    for (const Case& c : cases) {
        c.act(mbox, other);
        EXPECT_EQ(changed_soon(), c.change) << c.what;
        // A notice left over here would pass for a change in the next case.
        EXPECT_FALSE(watch_take_change()) << c.what << ": the notices were all taken";
    }
    watch_stop();
    EXPECT_EQ(watch_fd(), -1);
    remove_tree(dir);
}

TEST(Watch, FileInADirectoryThatIsNotThereGivesNoNotices) {
    EXPECT_FALSE(watch_file("/nonexistent-ruvex-dir/joe"));
    // A refused watch leaves no descriptor behind, and watch_stop() is then called with nothing to
    // stop.
    EXPECT_EQ(watch_fd(), -1);
    watch_stop();
}
