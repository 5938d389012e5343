// The registry of work files: temporaries from "RUVEXXXXXXX" and fixed-name files
// that must not outlive the run. Records are appended in order and stay until exit,
// so the open files handed out keep their address; the exit procedure deletes them.
#include <cerrno>
#include <cstring>
#include <list>

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

namespace {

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
    platform::DosFile f = platform::dos_unique_file("", "RUVEXXXXXXX", mode);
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
