// Fixture of the mailbox tests: a fresh temporary directory as the current directory
// and mail directory, settings filled for one transport, the screen in memory, the
// shipped catalogue, and (as every test has a fresh Context, support/fresh_context.h)
// the scan state of a program that has not scanned yet.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/mailbox_steps.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"
#include "support/files.h"
#include "support/fresh_context.h"
#include "support/test_hooks.h"

// The running test's catalogue: the shipped texts once the fixture has loaded them.
inline const Catalogue& texts() { return test_context().catalogue; }

// The output of a command line run through the shell.
// A child that goes on with the test's own code: forked once no thread of the scan is
// left (one that held the memory allocator at the fork would hold it in the child for
// ever) and with every stream flushed (nothing written twice).
inline pid_t fork_child() {
    wait_for_background_work();
    std::fflush(nullptr);
    return ::fork();
}

// Runs work in a child and, when delay_us is 0 or more, kills it that many
// microseconds later; true when the kill ended it before it was done.
template <typename Work>
bool run_killed_after(long delay_us, Work work) {
    pid_t child = fork_child();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    if (delay_us >= 0) {
        ::usleep(useconds_t(delay_us));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// The files of directory whose names begin with prefix (records left behind).
inline int files_starting(const std::string& directory, const std::string& prefix) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(directory))
        n += e.path().filename().string().starts_with(prefix);
    return n;
}

inline std::string command_output(const std::string& command) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The outside readers that judge what the tests wrote: the subjects of the messages as
// Python's mailbox module reads the file, one a line; and mutt's count ("Msgs:N") or
// the error it shows.
inline std::string peer(const std::string& args) {
    return command_output(std::string("sh '") + RUVEX_SOURCE_DIR + "/tests/support/mail_peers.sh' " + args);
}
inline std::string python_subjects(const std::string& path, bool mmdf = false) {
    return peer(std::string("python ") + (mmdf ? "mmdf" : "mbox") + " '" + path + "'");
}
inline std::string mutt_count(const std::string& path) { return peer("mutt '" + path + "'"); }
inline std::string msgs(int n) { return "Msgs:" + std::to_string(n) + "\n"; }

// Writes beyond a file length fail, as on a full disk: the process's file-size limit,
// with its signal ignored so that the write returns an error. Every file the process
// writes meets it, so it is set only around the scans.
struct FileSizeLimit {
    struct rlimit old {};
    void (*old_handler)(int) = SIG_DFL;
    explicit FileSizeLimit(int64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old);
        old_handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old;
        limit.rlim_cur = rlim_t(bytes);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "no file-size limit";
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
    }
};

class MailboxTest : public ::testing::Test {
protected:
    std::string dir, old_cwd, mbox;

    void SetUp() override {
        old_cwd = std::filesystem::current_path().string();
        dir = make_temp_dir("ruvex-mbox-");
        ASSERT_FALSE(dir.empty());
        std::filesystem::current_path(dir);
        load_catalogue(test_context().catalogue, std::string(RUVEX_SOURCE_DIR) + "/share/ruvex.msg");
        set_fast_waits(test_context().console, true);
        platform::screen_init(25, 80);
        platform::key_script_clear();
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
        mbox = dir + "/mbox";
        test_context().settings.smtp = dir;
        test_context().settings.home_dir = dir;
        test_context().settings.mailbox_path = mbox;
        use_transport(TRANSPORT_UUCP);
        ASSERT_TRUE(allocate_index(test_mailbox().index, 300));
    }
    void TearDown() override {
        close_working_copy(test_mailbox().scan);
        platform::console_set_mode(platform::ConsoleMode::line);
        platform::key_script_clear();
        std::filesystem::current_path(old_cwd);
        remove_tree(dir);
    }

    void use_transport(Transport t, const std::string& separator = "From ", bool mmdf = false) {
        test_context().settings.transport = t;
        test_context().settings.separator() = separator;
        test_context().settings.mmdf[t] = mmdf;
    }
    std::string eol() const { return test_context().settings.transport == TRANSPORT_HAM ? "\r\n" : "\n"; }
    // A text written with "\n" line ends, in the transport's line ends.
    std::string in_eol(const std::string& text) const {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += eol();
            else out += c;
        }
        return out;
    }
    std::string copy_bytes() const {
        platform::DosFile* wc = test_mailbox().scan.working_copy;
        if (!wc) return {};
        std::fflush(wc->fp);
        return read_file(wc->path);
    }
    MessageIndex& idx() { return test_mailbox().index; }
    // Bytes of From, Subject and Date that the indexed messages hold.
    size_t texts_held() {
        size_t n = 0;
        for (int i = 0; i < idx().count; ++i)
            for (EntryText t : {TEXT_FROM, TEXT_SUBJECT, TEXT_DATE})
                n += entry_text(test_mailbox().index.texts, idx().entries[size_t(i)], t).size();
        return n;
    }
    std::string message_text(int i) {
        std::string copy = copy_bytes();
        const MessageEntry& e = idx().entries[i];
        return copy.substr(size_t(e.offset), size_t(e.size));
    }
    // Positions hold together: each message runs up to the next, the last one to the
    // end of the working copy, and the end mark lies one past it (or the last one up to
    // the closing MMDF marker at the end, where the end mark lies).
    void expect_consistent_index() {
        const MessageIndex& x = idx();
        int64_t length = int64_t(copy_bytes().size());
        for (int i = 0; i < x.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(x.entries[i].number, i + 1);
            EXPECT_GE(x.entries[i].size, 0);
            if (i + 1 < x.count) {
                EXPECT_EQ(x.entries[i].offset + x.entries[i].size, x.entries[i + 1].offset);
            }
        }
        if (x.count > 0) {
            const int64_t end = x.entries[x.count - 1].offset + x.entries[x.count - 1].size;
            const std::string rest = copy_bytes().substr(size_t(std::min(end, length)));
            if (!rest.empty() && rest.find_first_not_of("\x01\r\n") == std::string::npos) {
                // An MMDF closing marker at the end is no message: its record ends the last.
                EXPECT_EQ(x.entries[x.count].offset, end);
            } else {
                EXPECT_EQ(end, length);
                EXPECT_EQ(x.entries[x.count].offset, length + 1);
            }
        }
    }
};
