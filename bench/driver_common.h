// What the benchmark drivers share: the time of a piece of work, the size of the
// index, and the copy of a file the way cp makes it (the reference most benchmarks
// compare with).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

inline double seconds_of(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The index the drivers allocate: BENCH_MAXLET messages (set for the 5 GB mailbox),
// else a million.
inline int bench_maxlet() {
    const char* v = std::getenv("BENCH_MAXLET");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1000000;
}

// In the kernel where it can, else through a buffer; synced when asked, for work
// that syncs what it writes.
inline void copy_like_cp(const char* from, const char* to, bool sync = false) {
    int in = ::open(from, O_RDONLY), out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) std::exit(1);
    ssize_t n;
    while ((n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) > 0) {}
    if (n < 0) {
        static char buf[128 * 1024];
        while ((n = ::read(in, buf, sizeof buf)) > 0)
            if (::write(out, buf, size_t(n)) != n) std::exit(1);
    }
    if (sync) ::fsync(out);
    ::close(in);
    ::close(out);
}
