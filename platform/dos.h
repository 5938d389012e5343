// DOS services on POSIX: directory search with DOS wildcards, file length by path,
// exclusive creation of fixed-name and unique work files, the current directory, the
// command processor (the terminal is suspended around it), waits and the clock.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace platform {

// The file a DOS path names: on DOS a name that ends in a dot is the name without it
// ("joe." is "joe"), so the dots at the end of the last name are dropped ("." and ".."
// stay). Every mailbox, folder and work-file name goes through it.
std::string dos_path(std::string path);

// DOS wildcard match of one name: "*" any run, "?" one character, case-insensitive;
// a pattern ending in a dot matches the names without one ("*." every name without an
// extension), as on DOS.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// Files (not directories) matching "dir/pattern" (pattern without a directory part
// means the current directory), sorted by name; each result is the name without its
// directory.
std::vector<std::string> dos_find(const std::string& path_pattern);

int64_t dos_file_length(const std::string& path);   // -1 when it does not exist
bool dos_file_exists(const std::string& path);
bool dos_remove(const std::string& path);           // the "del" of the command processor
bool dos_rename(const std::string& from, const std::string& to);

// Creates a file of a fixed name for writing: it must not exist yet, and a symbolic
// link in its place is not followed (both fail with errno EEXIST). The file's path is
// in DosFile::path; an empty DosFile with errno set on failure.
DosFile dos_create_exclusive(const std::string& path, LineMode mode);

// A fixed-name work file of this process (the body file, the UUCP message file, the
// prepared reply text): created exclusively, mode 0600, never through a symbolic
// link, and held with a lock while the DosFile stays open. What stands under the name
// first is removed when it is a leftover of our own user (a file or link of ours that
// no process holds: left by a crash); anything else stays and the result is empty,
// with errno EPERM for one of another owner, EBUSY for one another process holds.
DosFile dos_create_fixed(const std::string& path, LineMode mode);
// Removes the name of a file from dos_create_fixed when it still names it (not when it
// was removed, or replaced by another process's file); the file stays open.
void dos_remove_held(const DosFile& f);
// dos_remove_held, then the file closed.
void dos_release_held(DosFile& f);

// A unique name from a pattern ending in "XXXXXX" (e.g. "RUVEXXXXXXX"), in dir (empty:
// the current directory), created exclusively and opened for reading and writing in
// the given mode. The file's path is in DosFile::path; an empty DosFile on failure.
DosFile dos_unique_file(const std::string& dir, const std::string& pattern, LineMode mode);
// The same, where before_named runs (with the open file and the path it is about to
// get) before the name appears on disk, so that a kill never leaves the file under
// its name without what before_named did (where the file system cannot make a file
// without a name first, right after the creation instead).
DosFile dos_unique_file(const std::string& dir, const std::string& pattern, LineMode mode,
                        const std::function<void(int fd, const std::string& path)>& before_named);

// The permissions a new file gets by the umask: 0666 without the umask's bits.
unsigned dos_new_file_mode();

std::string dos_getcwd();             // empty when it cannot be read
bool dos_chdir(const std::string& dir);
std::string dos_getenv(const char* name);   // empty when unset
bool dos_has_env(const char* name);
void dos_putenv(const std::string& name, const std::string& value);

// A write past the file-size limit (ulimit -f) fails with EFBIG, as on a full disk,
// instead of ending the process with SIGXFSZ. Called once at start; the child
// processes started here get the signal's default back.
void writes_past_file_limit_fail();

// Run a command line through /bin/sh -c and wait; the full-screen terminal is
// suspended around it. Returns the exit status (-1 when it could not be started).
int dos_system(const std::string& command);
// What the full screen does around a child process, registered by the terminal
// presenter: before says whether it stepped aside, after gets that answer. Without
// hooks (a program with no full screen) children run as they are.
struct ChildScreenHooks {
    bool (*before)() = nullptr;
    void (*after)(bool stepped_aside) = nullptr;
};
void set_child_screen_hooks(ChildScreenHooks hooks);
// The interactive shell: COMSPEC, else SHELL, else /bin/sh.
int dos_shell();
// Quote a value as a single /bin/sh word, whatever it holds.
std::string shell_quote(std::string_view value);

void dos_sleep_ms(int ms);
std::time_t dos_time();
// A moment as an RFC 5322 date in local time with the system's true offset from UTC
// for it: "Tue, 22 Dec 2026 05:17:57 +0100" (English names whatever the locale).
std::string rfc5322_date(std::time_t t);

}  // namespace platform
