// The queue's sequence file: the last job number used, read and advanced under an
// fcntl write lock so that two processes never hand out the same number.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/core/settings.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr size_t FIRST_LINE_LIMIT = 19;

// The leading decimal number of the first line, as atol reads it; out of range is 0.
long sequence_value(std::string text) {
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(text.c_str(), &stop, 10);
    if (stop == text.c_str() || errno == ERANGE || v < 0 || v > LAST_JOB_NUMBER - 1) return 0;
    return v;
}

std::string read_first_line(int fd) {
    char buf[FIRST_LINE_LIMIT];
    int64_t n = platform::pread_full(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace

long next_sequence_number(const Settings& s) {
    std::string path = platform::dos_path(s.queuedir + "/" + s.sequence);
    std::string line_end = s.transport == TRANSPORT_UUCP ? "\n" : "\r\n";

    const platform::OwnedFd file(
        platform::open_fd(path, {.write = true, .create = true, .follow_links = false, .perms = 0666}));
    if (!file) {
        // Cannot be rewritten: the number is used all the same.
        const platform::OwnedFd ro(platform::open_fd(path, {.follow_links = false}));
        long v = ro ? sequence_value(read_first_line(ro.fd)) : 0;
        return v + 1;
    }
    const int fd = file.fd;
    platform::fcntl_lock(fd, platform::FcntlLock::write, true);
    long next = sequence_value(read_first_line(fd)) + 1;
    std::string text = std::to_string(next) + line_end;
    if (platform::set_file_length(fd, 0)) platform::pwrite_all(fd, text.data(), text.size(), 0);
    return next;   // the close releases the lock
}
