// Starts a program with its standard input as its controlling terminal: the benchmarks
// start ruvex on a pseudo-terminal through this small static program (and the reference
// the same way), since a Python child that sets the terminal itself costs milliseconds.
// Usage: tty_start program [arguments...]; the caller has made it a session leader.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tty_start program [arguments...]\n", stderr);
        return 2;
    }
    if (::isatty(0) && ::ioctl(0, TIOCSCTTY, 0) != 0) {
        std::perror("tty_start: TIOCSCTTY");
        return 126;
    }
    ::execvp(argv[1], argv + 1);
    std::perror("tty_start: exec");
    return 127;
}
