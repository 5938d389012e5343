// The registry of work files: temporaries from "RUVEXXXXXXX" and fixed-name files
// that must not outlive the run. Records are appended in order and stay until exit,
// so the open files handed out keep their address; the exit procedure deletes them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include "platform/dos.h"
#include "platform/lock.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

namespace {

constexpr const char* WORK_FILE_NAME = "RUVEXXXXXXX";
constexpr const char* WORK_FILE_PATTERN = "RUVEX??????";

struct WorkFile {
    platform::DosFile file;   // closed for fixed-name files and after close_temp_file
    std::string path;         // absolute, so a later change of directory does not matter
    bool deleted = false;
};

std::list<WorkFile>& registry() {
    // Never destroyed: the exit procedure runs after static destructors may have run.
    static auto* records = new std::list<WorkFile>;
    return *records;
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = platform::dos_getcwd();
    if (cwd.empty()) return path;
    return strip_trailing_separator(cwd) + "/" + path;
}

// Why the last work file could not be created, with its directory.
std::string& problem() {
    static auto* text = new std::string;
    return *text;
}

}  // namespace

const std::string& work_file_problem() { return problem(); }

platform::DosFile* open_temp_file(platform::LineMode mode) {
    platform::DosFile f = platform::dos_unique_file("", WORK_FILE_NAME, mode);
    if (!f) {
        const int error = errno;
        std::string dir = platform::dos_getcwd();
        problem() = msg_format(MSG_WORK_FILE_NOT_CREATED_IN, dir.empty() ? "." : dir.c_str(), std::strerror(error));
        uint8_t attr = platform::gettextinfo().attr;
        platform::textattr(settings().colours.highlight);
        platform::con_write(problem());
        platform::textattr(attr);
        return nullptr;
    }
    // Held while this ruvex lives: the next start removes it when it is left behind.
    platform::hold_work_file(fileno(f.fp));
    WorkFile& record = registry().emplace_back();
    record.path = absolute_path(f.path);
    record.file = std::move(f);
    return &record.file;
}

void close_temp_file(platform::DosFile* f) {
    if (f && *f) platform::dos_close(*f);
}

void discard_temp_file(platform::DosFile* f) {
    for (WorkFile& record : registry()) {
        if (&record.file != f || record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        platform::dos_remove(record.path);
        record.deleted = true;
        return;
    }
    close_temp_file(f);   // not registered: closed, as before
}

void keep_temp_file(platform::DosFile* f) {
    for (WorkFile& record : registry()) {
        if (&record.file != f || record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        record.deleted = true;   // so the exit procedure leaves it
        return;
    }
    close_temp_file(f);
}

void remove_abandoned_work_files(const std::vector<std::string>& keep) {
    for (const std::string& name : platform::dos_find(WORK_FILE_PATTERN)) {
        const std::string path = absolute_path(name);
        if (std::find(keep.begin(), keep.end(), path) != keep.end()) continue;
        if (platform::work_file_abandoned(path)) platform::dos_remove(path);
    }
}

std::string fixed_file_refused(const std::string& path, int error) {
    if (error == EPERM) return msg_format(MSG_FIXED_FILE_FOREIGN, path.c_str());
    if (error == EBUSY) return msg_format(MSG_FIXED_FILE_BUSY, path.c_str());
    return {};
}

void register_work_file(const std::string& path) {
    WorkFile& record = registry().emplace_back();
    record.path = absolute_path(path);
}

void delete_work_files() {
    for (WorkFile& record : registry()) {
        if (record.deleted) continue;
        if (record.file) platform::dos_close(record.file);
        platform::dos_remove(record.path);
        record.deleted = true;
    }
}
