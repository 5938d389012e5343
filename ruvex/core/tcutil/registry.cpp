// The registry of work files: temporaries from "RUVEXXXXXXX" and fixed-name files
// that must not outlive the run. Records are appended in order and stay until exit,
// so the open files handed out keep their address; the exit procedure deletes them.
// Each temporary is also listed in the home directory's list of work files, so that
// a later start removes only what is provably a leftover of ours.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

namespace {

constexpr const char* WORK_FILE_NAME = "RUVEXXXXXXX";
constexpr const char* WORK_FILE_PATTERN = "RUVEX??????";
// The list of the work files ruvex made, in the home directory: one line per file,
// "<device> <inode> <absolute path>".
constexpr const char* WORK_FILE_LIST = "ruvex-workfiles";

using platform::absolute_path;

struct Listed {
    platform::FileId id;
    std::string path;
};

// The list, opened and locked; -1 when there is none that is ours alone (a list of
// another user, or one others may write, is never believed nor written).
int open_work_file_list(const std::string& home, bool create) {
    if (home.empty()) return -1;
    const std::string path = home + "/" + WORK_FILE_LIST;
    int fd = platform::open_fd(path, {.write = true, .create = create, .follow_links = false, .perms = 0600});
    if (fd < 0) return -1;
    platform::FileStatus st;
    if (!platform::file_status(fd, st) || !st.regular || !st.own || (st.mode & 022) != 0 ||
        !platform::hold_file(fd, true)) {
        platform::close_fd(fd);
        return -1;
    }
    return fd;
}

std::vector<Listed> read_work_file_list(int fd) {
    std::string text;
    char buf[8192];
    for (int64_t at = 0;;) {
        int64_t n = platform::pread_full(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        at += n;
    }
    std::vector<Listed> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;   // a line cut by a crash is no entry
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        Listed e;
        const char* p = line.data();
        const char* stop = p + line.size();
        auto r = std::from_chars(p, stop, e.id.dev);
        if (r.ec != std::errc() || r.ptr == stop || *r.ptr != ' ') continue;
        r = std::from_chars(r.ptr + 1, stop, e.id.ino);
        if (r.ec != std::errc() || r.ptr == stop || *r.ptr != ' ') continue;
        e.path.assign(r.ptr + 1, stop);
        if (!e.path.empty() && e.path[0] == '/') out.push_back(std::move(e));
    }
    return out;
}

std::string list_line(const Listed& e) {
    return std::to_string(e.id.dev) + " " + std::to_string(e.id.ino) + " " + e.path + "\n";
}

// A new work file of ours goes on the list (a path with a line end in it cannot:
// such a file is then never taken for a leftover).
void list_work_file(const std::string& home, int file_fd, const std::string& path) {
    Listed e;
    if (path.find('\n') != std::string::npos || !platform::own_regular_file(file_fd, e.id)) return;
    e.path = path;
    int fd = open_work_file_list(home, true);
    if (fd < 0) return;
    const std::string line = list_line(e);
    const int64_t end = platform::file_size(fd);
    if (end >= 0) platform::pwrite_all(fd, line.data(), line.size(), end);
    platform::close_fd(fd);   // releases the lock
}

// Held while this ruvex lives, listed before it has its name: the next start removes
// it when it is left behind.
void hold_and_list(const std::string& home, int fd, const std::string& path) {
    platform::hold_work_file(fd);
    list_work_file(home, fd, absolute_path(path));
}

}  // namespace

Outcome<WorkFileStatus> open_temp_file(const Settings& s, const Catalogue& texts, WorkFiles& files,
                                       platform::LineMode mode, platform::DosFile*& file) {
    file = nullptr;
    platform::DosFile f = open_listed_work_file(s, "", mode);
    if (!f) {
        const int error = errno;
        std::string dir = platform::dos_getcwd();
        Outcome<WorkFileStatus> why = failed(
            WorkFileStatus::not_created,
            msg_format(texts, MSG_WORK_FILE_NOT_CREATED_IN, dir.empty() ? "." : dir.c_str(), std::strerror(error)),
            error);
        uint8_t attr = platform::gettextinfo().attr;
        platform::textattr(s.colours.highlight);
        platform::con_write(why.text);
        platform::textattr(attr);
        return why;
    }
    WorkFile& record = files.records.emplace_back();
    record.path = absolute_path(f.path);
    record.file = std::move(f);
    file = &record.file;
    return {};
}

void close_temp_file(platform::DosFile* f) {
    if (f && *f) platform::dos_close(*f);
}

void discard_temp_file(WorkFiles& files, platform::DosFile* f) {
    for (WorkFile& record : files.records) {
        if (&record.file != f || record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        platform::dos_remove(record.path);
        record.deleted = true;
        return;
    }
    close_temp_file(f);   // not registered: closed, as before
}

void keep_temp_file(WorkFiles& files, platform::DosFile* f) {
    for (WorkFile& record : files.records) {
        if (&record.file != f || record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        record.deleted = true;   // so the exit procedure leaves it
        return;
    }
    close_temp_file(f);
}

void remove_abandoned_work_files(
    const Settings& s, const std::vector<std::string>& keep, const std::string& dir,
    const std::function<void(const std::string& path, const platform::FileId& id)>& after_removal) {
    int fd = open_work_file_list(s.home_dir, false);
    if (fd < 0) return;   // nothing is provably ours
    std::vector<Listed> listed = read_work_file_list(fd);
    const std::string prefix = dir.empty() ? std::string() : dir + "/";
    for (const std::string& name : platform::dos_find(prefix + WORK_FILE_PATTERN)) {
        const std::string path = absolute_path(prefix + name);
        if (std::find(keep.begin(), keep.end(), path) != keep.end()) continue;
        platform::FileId id;
        if (!platform::own_regular_file(path, id)) continue;
        bool ours = std::any_of(listed.begin(), listed.end(),
                                [&](const Listed& e) { return e.id == id && e.path == path; });
        if (ours && platform::remove_abandoned_work_file(path, id) && after_removal) after_removal(path, id);
    }
    // What is gone (or is another file now) leaves the list.
    std::string kept;
    for (const Listed& e : listed) {
        platform::FileId id;
        if (platform::own_regular_file(e.path, id) && id == e.id) kept += list_line(e);
    }
    if (platform::set_file_length(fd, 0)) platform::pwrite_all(fd, kept.data(), kept.size(), 0);
    platform::close_fd(fd);
}

platform::DosFile open_listed_work_file(const Settings& s, const std::string& dir, platform::LineMode mode) {
    const std::string& home = s.home_dir;
    return platform::dos_unique_file(dir, WORK_FILE_NAME, mode,
                                     [&home](int fd, const std::string& path) { hold_and_list(home, fd, path); });
}

std::string fixed_file_refused(const Catalogue& texts, const std::string& path, int error) {
    if (error == EPERM) return msg_format(texts, MSG_FIXED_FILE_FOREIGN, path.c_str());
    if (error == EBUSY) return msg_format(texts, MSG_FIXED_FILE_BUSY, path.c_str());
    return {};
}

void register_work_file(WorkFiles& files, const std::string& path) {
    WorkFile& record = files.records.emplace_back();
    record.path = absolute_path(path);
}

void delete_work_files(WorkFiles& files) {
    for (WorkFile& record : files.records) {
        if (record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        platform::dos_remove(record.path);
        record.deleted = true;
    }
}
