// Mailboxes and folders as outside mail readers must find them: MMDF messages each
// between their own markers after a write-back or a save, a save that fails on a full
// disk cut back, files that are not regular files refused without waiting, and the
// work files of a ruvex that is gone removed at the next start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>

#include "mailbox_support.h"
#include "platform/dos.h"
#include "ruvex/core/tcmain/loop.h"
#include "support/fresh_context.h"

namespace {

class FolderTest : public MailboxTest {
protected:
    // The save command with the folder's name taken as it stands in the box.
    void save(const std::string& folder, int command = COMMAND_SAVE) {
        test_context().settings.default_folder = folder;
        platform::key_script_push(platform::event_for_code(13));
        run_command(test_context(), command);
    }
    std::string screen() {
        std::string shown;
        for (int y = 1; y <= 25; ++y) shown += platform::row_text(y);
        return shown;
    }
};

const std::string MARKER = "\x01\x01\x01\x01\n";

std::string mmdf_message(const std::string& n) {
    return MARKER + "From: " + n + "@x\nSubject: " + n + "\n\nbody " + n + "\n" + MARKER;
}

// Deleting message 1 and writing back, or saving any message (whole or body only),
// gives a file in which each message stands between its own markers: Python's MMDF
// reader and mutt count the messages it holds.
TEST_F(FolderTest, MmdfMessagesStandBetweenTheirOwnMarkers) {
    use_transport(TRANSPORT_UUCP, "MMDF", true);
    write_file(mbox, mmdf_message("one") + mmdf_message("two") + mmdf_message("three"));
    ASSERT_GE(scan_shown(test_context(), false), 3);
    const std::string folder = dir + "/saved";
    for (int n : {1, 0}) {
        idx().current = n;
        save(folder);
    }
    idx().current = 2;
    save(folder, COMMAND_SAVE_BODIES);
    EXPECT_EQ(python_subjects(folder, true), "two\none\nNone\n");
    EXPECT_EQ(mutt_count(folder), msgs(3));

    ASSERT_TRUE(mark_deleted(texts(), test_mailbox(), 0).ok());
    write_back_shown(test_context());
    EXPECT_EQ(read_file(mbox).substr(0, 5 + 8), MARKER + "From: tw");
    EXPECT_EQ(python_subjects(mbox, true), "two\nthree\n");
    EXPECT_EQ(mutt_count(mbox), msgs(2));
    EXPECT_EQ(scan_shown(test_context(), false), 2);   // the closing marker of the last is no message
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[0]), "two");
}

// A save that fails half-way (the disk is full) cuts the folder back to its old
// length, so the next save is not swallowed into a cut-off message.
TEST_F(FolderTest, FailedSaveIsCutBack) {
    const std::string disk = dir + "/disk";
    std::filesystem::create_directory(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string big = std::string(100, 'b') + "\n";
    std::string text = "From a Mon Jan  3 12:30:00 1994\nSubject: small\n\nhello\n"
                       "From b Mon Jan  3 12:30:00 1994\nSubject: big\n\n";
    for (int i = 0; i < 4000; ++i) text += big;   // 400 KB: more than the disk holds
    write_file(mbox, text);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    const std::string folder = disk + "/folder";
    write_file(folder, "From x Mon Jan  3 12:30:00 1994\nSubject: kept\n\nold\n");
    const std::string before = read_file(folder);
    idx().current = 1;
    EXPECT_EXIT(save(folder), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(folder), before);
    idx().current = 0;
    save(folder);
    EXPECT_EQ(python_subjects(folder), "kept\nsmall\n");
    EXPECT_EQ(mutt_count(folder), msgs(2));
}

// A save is all or nothing across a kill too: killed at random moments while a large
// message is saved, ruvex leaves the folder old or old plus the whole message, once
// the next start has cut back what a save left cut short; the next save then stands
// on its own (Python's mailbox module reads every message).
TEST_F(FolderTest, KilledSaveLeavesTheFolderOldOrWhole) {
    std::string text = "From a Mon Jan  3 12:30:00 1994\nSubject: small\n\nhello\n"
                       "From b Mon Jan  3 12:30:00 1994\nSubject: big\n\n";
    for (int i = 0; i < 200000; ++i) text += std::string(99, 'b' + i % 20) + "\n";   // 20 MB
    write_file(mbox, text);
    ASSERT_EQ(scan_shown(test_context(), false), 2);
    const std::string folder = dir + "/folder";
    const std::string before = "From x Mon Jan  3 12:30:00 1994\nSubject: kept\n\nold\n";
    auto run_child = [&](long delay_us) {   // true: killed
        return run_killed_after(delay_us, [&] {
            idx().current = 1;
            save(folder);
        });
    };
    auto records = [&] { return files_starting(dir, "ruvex-save-"); };
    write_file(folder, before);
    auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(run_child(-1));
    const long full_us = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    const std::string whole = read_file(folder);
    ASSERT_GT(whole.size(), before.size() + 20000000);
    EXPECT_EQ(records(), 0);
    std::mt19937 random(4711);
    std::uniform_int_distribution<long> delay(0, full_us);
    int killed = 0, old_seen = 0, whole_seen = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        write_file(folder, before);
        killed += run_child(delay(random));
        finish_interrupted_write_backs_shown(test_context().settings, test_context().catalogue, test_context().console,
                                             test_mailbox().write_back);   // the next start
        EXPECT_EQ(records(), 0);
        const std::string now = read_file(folder);
        ASSERT_TRUE(now == before || now == whole) << now.size() << " bytes";
        (now == before ? old_seen : whole_seen)++;
    }
    std::printf("killed saves: %d of 12; old %d, whole %d; one save %ld us\n", killed, old_seen, whole_seen, full_us);
    EXPECT_GT(old_seen, 0);
    idx().current = 0;
    save(folder);
    EXPECT_TRUE(python_subjects(folder) == "kept\nsmall\n" || python_subjects(folder) == "kept\nbig\nsmall\n");
}

// The engine's save draws nothing: its outcome says what came of it, and the wait
// for a held lock goes to the caller's function.
TEST_F(FolderTest, OutcomeOfTheSave) {
    write_file(mbox, "From a\nSubject: s\n\nx\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    platform::screen_init(25, 80);
    const std::string folder = dir + "/saved", fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int waits = 0;
    const auto waited = [&] { ++waits; };
    Outcome<SaveStatus> r = save_messages(test_context().settings, texts(), test_mailbox(), folder, false, waited);
    EXPECT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(python_subjects(folder), "s\n");
    r = save_messages(test_context().settings, texts(), test_mailbox(), fifo, false, waited);
    EXPECT_EQ(r.status, SaveStatus::not_opened);
    EXPECT_EQ(r.error, ENODEV);
    EXPECT_EQ(r.text, msg_format(texts(), MSG_NOT_REGULAR_FILE, fifo.c_str()));
    test_mailbox().write_back.lock_wait_ms = 50;
    {
        const std::string dot = folder + ".lock";
        write_file(dot, "");
        r = save_messages(test_context().settings, texts(), test_mailbox(), folder, false, waited);
        ::unlink(dot.c_str());
    }
    EXPECT_EQ(r.status, SaveStatus::busy);
    EXPECT_EQ(r.text, msg_format(texts(), MSG_MAILBOX_BUSY, folder.c_str()));
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(python_subjects(folder), "s\n");
    EXPECT_EQ(screen().find_first_not_of(' '), std::string::npos) << screen();
}

// A mailbox, folder, ruvex.rc or ruvex.msg that is a FIFO or a device (also through a
// symbolic link) is refused at once with a clear message, never read or waited on.
TEST_F(FolderTest, FilesThatAreNotRegularAreRefused) {
    const std::string fifo = dir + "/fifo", zero = dir + "/zero";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero}) {
        SCOPED_TRACE(path);
        pid_t child = fork_child();
        if (child == 0) {
            ::alarm(10);   // waiting on the file would end here, failed
            test_context().settings.mailbox_path = path;
            if (scan_shown(test_context(), false) != 0 || test_mailbox().scan.working_copy) ::_exit(2);
            if (screen().find(msg_format(texts(), MSG_NOT_REGULAR_FILE, path.c_str())) == std::string::npos) ::_exit(3);
            if (read_configuration_file(test_context().settings, path)) ::_exit(4);
            if (load_catalogue(test_context().catalogue, path).status != CatalogueStatus::not_opened) ::_exit(5);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    write_file(mbox, "From a\nSubject: s\n\nx\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    platform::clrscr();
    save(fifo);
    EXPECT_NE(screen().find(msg_format(texts(), MSG_NOT_REGULAR_FILE, fifo.c_str())), std::string::npos)
        << screen() << "|" << test_context().loop.message;
    // Why the folder did not open comes with the result, errno and all.
    const std::string missing = dir + "/no/such";
    struct Case {
        std::string path;
        FolderStatus status;
        int error;
        std::string text;
    } cases[] = {{fifo, FolderStatus::not_regular, ENODEV, msg_format(texts(), MSG_NOT_REGULAR_FILE, fifo.c_str())},
                 {missing, FolderStatus::cannot_open, ENOENT, msg_format(texts(), MSG_CANNOT_OPEN, missing.c_str())}};
    for (const Case& c : cases) {
        platform::DosFile f;
        const Outcome<FolderStatus> r = open_folder(texts(), c.path, platform::LineMode::binary, f);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.text, c.text);
        EXPECT_FALSE(f);
    }
}

// A work file made by a ruvex that then dies: made, listed and held as always, and
// left behind. Its name, without the directory.
std::string work_file_of_a_killed_ruvex() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = fork_child();
    if (pid == 0) {
        platform::DosFile* f = nullptr;
        open_temp_file(test_context().settings, test_context().catalogue, test_context().work_files,
                       platform::LineMode::binary, f);
        std::string name = f ? std::filesystem::path(f->path).filename().string() : "";
        if (::write(fds[1], name.data(), name.size()) < 0) ::_exit(1);
        ::_exit(0);   // no exit procedure: as after a kill
    }
    ::close(fds[1]);
    char buf[64];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The working copies of a ruvex that is gone are removed at the next start; those of a
// living ruvex (it holds them) and the one an unfinished write-back needs stay. So do
// files that ruvex did not make, whatever their names: the user's own, another
// user's, and one put under the name of a work file that was removed.
TEST_F(FolderTest, WorkFilesOfAGoneRuvexAreRemoved) {
    const std::string gone = work_file_of_a_killed_ruvex();
    const std::string renamed = work_file_of_a_killed_ruvex();
    const std::string needed = work_file_of_a_killed_ruvex();
    ASSERT_FALSE(gone.empty());
    ASSERT_FALSE(renamed.empty());
    ASSERT_NE(gone, renamed);
    // The listed file moved away and a user's file put under its name.
    ::rename((dir + "/" + renamed).c_str(), (dir + "/moved").c_str());
    write_file(dir + "/" + renamed, "the user's own file under that name");
    write_file(dir + "/RUVEXNOTES1", "the user's own notes");
    write_file(dir + "/RUVEXCCCCCC", "held by a living ruvex");
    write_file(dir + "/RUVEX", "not a work file name");
    std::vector<std::string> expected = {"RUVEX", "RUVEXNOTES1", "RUVEXCCCCCC", needed, renamed, "moved",
                                         "mbox", "ruvex-workfiles"};
    if (::geteuid() == 0) {
        write_file(dir + "/RUVEXMALLRY", "another user's file");
        ASSERT_EQ(::chown((dir + "/RUVEXMALLRY").c_str(), 54322, 54322), 0);
        expected.push_back("RUVEXMALLRY");
    }
    int held = ::open((dir + "/RUVEXCCCCCC").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    pid_t living = fork_child();   // holds the lock as its own ruvex would
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(held);
    write_file(mbox, "From a\nSubject: s\n\nx\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);   // our own working copy, held by us
    const std::string own = std::filesystem::path(test_mailbox().scan.working_copy->path).filename().string();
    expected.push_back(own);
    remove_abandoned_work_files(test_context().settings, {dir + "/" + needed});
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + gone));

    // A list that others may write is not believed: nothing is removed by it.
    const std::string another = work_file_of_a_killed_ruvex();
    ASSERT_EQ(::chmod((dir + "/ruvex-workfiles").c_str(), 0622), 0);
    remove_abandoned_work_files(test_context().settings, {});
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + another));
    ASSERT_EQ(::chmod((dir + "/ruvex-workfiles").c_str(), 0600), 0);
    remove_abandoned_work_files(test_context().settings, {});
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + another));
}

}  // namespace
