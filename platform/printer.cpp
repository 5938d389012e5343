// The spooler through CUPS's clients (run without a shell, their output captured so the
// screen stays as it is) and the parallel ports through the Linux lp driver: opened
// without waiting, status by LPGETSTATUS, one byte per write.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/lp.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {

namespace {

constexpr int PORTS = 4;
constexpr int SEND_TRIES = 300;        // 10 ms apart: about three seconds, as the BIOS timeout
constexpr int SEND_PAUSE_MS = 10;

PrinterDevice stand_in;
std::array<int, PORTS> port_fds = {-1, -1, -1, -1};

// Runs a program (looked up on PATH) with the C locale, so its words can be read;
// standard input empty, standard output and error together into output. The exit
// status, or -1 when it could not be run.
int run_client(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_strings.emplace_back(*e);
    env_strings.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (std::string& a : args) arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // The spooler gets the default of the file-size signal, which ruvex ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, arg_ptrs.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        output = std::strerror(spawned);
        return -1;
    }
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            if (output.size() < 4096) output.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// The first line of a client's words, without the line end.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

int port_fd(int port) {
    if (port < 0 || port >= PORTS) return -1;
    if (port_fds[size_t(port)] >= 0) return port_fds[size_t(port)];
    std::string path = "/dev/lp" + std::to_string(port);
    // Not waiting: an open of a printer device may otherwise block on a busy printer.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) port_fds[size_t(port)] = fd;
    return fd;
}

bool real_spooler_running() {
    std::string out;
    if (run_client({"lpstat", "-r"}, out) != 0) return false;
    return out.find("scheduler is running") != std::string::npos;
}

bool real_spooler_submit(const std::string& path, std::string& reason) {
    std::string out;
    // A name that starts with "-" must not be read as an option.
    std::string file = path.empty() || path[0] == '-' ? "./" + path : path;
    int status = run_client({"lp", "-s", file}, out);
    if (status == 0) return true;
    reason = first_line(out);
    if (reason.empty()) reason = status < 0 ? "lp cannot be run" : "lp exit status " + std::to_string(status);
    return false;
}

uint8_t real_status(int port) {
#ifdef LPGETSTATUS
    int fd = port_fd(port);
    if (fd < 0) return PRINTER_NOT_CONNECTED;
    int reg = 0;
    // A device that is no printer has no such request.
    if (::ioctl(fd, LPGETSTATUS, &reg) != 0) return PRINTER_NOT_CONNECTED;
    return bios_printer_status(uint8_t(reg));
#else
    (void)port;
    return PRINTER_NOT_CONNECTED;
#endif
}

bool real_send(int port, uint8_t byte) {
    int fd = port_fd(port);
    if (fd < 0) return false;
    for (int i = 0; i < SEND_TRIES; ++i) {
        ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        ::poll(nullptr, 0, SEND_PAUSE_MS);
    }
    return false;
}

}  // namespace

uint8_t bios_printer_status(uint8_t status_register) {
    return uint8_t((status_register & 0xF8) ^ (PRINTER_ACKNOWLEDGE | PRINTER_IO_ERROR));
}

bool spooler_running() { return stand_in.spooler_running ? stand_in.spooler_running() : real_spooler_running(); }

bool spooler_submit(const std::string& path, std::string& reason) {
    reason.clear();
    return stand_in.spooler_submit ? stand_in.spooler_submit(path, reason) : real_spooler_submit(path, reason);
}

uint8_t printer_status(int port) { return stand_in.status ? stand_in.status(port) : real_status(port); }

bool printer_send(int port, uint8_t byte) { return stand_in.send ? stand_in.send(port, byte) : real_send(port, byte); }

void printer_release() {
    for (int& fd : port_fds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void set_printer_device(PrinterDevice device) { stand_in = std::move(device); }
void reset_printer_device() { stand_in = PrinterDevice{}; }

}  // namespace platform
