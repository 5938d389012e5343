// Guarded read-only file windows. A file cut short under a mapping raises SIGBUS at the
// first touch of a page past its new end; the handler puts zero pages over the rest of
// that window and lets the access go on, so the reader sees zeros and can ask cut().
// A SIGBUS outside every window goes to the handler that was there before.
#include "platform/mapping.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/aside.h"

namespace platform {

namespace {

// The windows in use, as the handler sees them: lock-free atomics only.
constexpr int SLOTS = 8;
struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};   // 0: the slot is free
    std::atomic<bool> cut{false};
};
Slot slots[SLOTS];
std::mutex slots_lock;   // taking and freeing slots (never in the handler)
uintptr_t page_size = 4096;
struct sigaction previous {};

void on_bus_error(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        const uintptr_t end = s.end.load();
        if (end == 0 || at < s.begin.load() || at >= end) continue;
        const uintptr_t page = at & ~(page_size - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            s.cut.store(true);
            return;   // the access is made again, on the zero page
        }
        break;
    }
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // No handler before: the default action, taken when the access faults again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void install_guard() {
    static std::once_flag once;
    std::call_once(once, [] {
        long p = ::sysconf(_SC_PAGESIZE);
        if (p > 0) page_size = uintptr_t(p);
        struct sigaction sa {};
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &previous);
    });
}

}  // namespace

FileWindow::~FileWindow() { unmap_window(*this); }


const char* map_whole_file(int fd, size_t size) {
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    return base == MAP_FAILED ? nullptr : static_cast<const char*>(base);
}

void unmap_whole_file(const char* data, size_t size) {
    if (data) ::munmap(const_cast<char*>(data), size);
}

void fill_window(FileWindow& w) {
#ifdef MADV_POPULATE_READ
    if (w.base) ::madvise(w.base, w.length, MADV_POPULATE_READ);
#else
    (void)w;
#endif
}

bool map_window(FileWindow& w, int fd, int64_t offset, size_t size) {
    unmap_window(w);
    if (offset < 0 || size == 0) return false;
    install_guard();
    const int64_t aligned = offset & ~int64_t(page_size - 1);
    const size_t lead = size_t(offset - aligned);
    if (size > SIZE_MAX - lead) return false;
    const size_t length = lead + size;
    int slot = -1;
    {
        std::lock_guard<std::mutex> held(slots_lock);
        for (int i = 0; i < SLOTS && slot < 0; ++i)
            if (slots[i].end.load() == 0) slot = i;
        if (slot < 0) return false;
        slots[slot].end.store(1);   // taken; no address lies below 1
    }
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, off_t(aligned));
    if (base == MAP_FAILED) {
        slots[slot].end.store(0);
        return false;
    }
    ::madvise(base, length, MADV_SEQUENTIAL);
    Slot& s = slots[slot];
    s.cut.store(false);
    s.begin.store(reinterpret_cast<uintptr_t>(base));
    s.end.store(reinterpret_cast<uintptr_t>(base) + length);
    w.base = base;
    w.length = length;
    w.slot = slot;
    w.cut_flag = &s.cut;
    w.offset = offset;
    w.data = static_cast<const char*>(base) + lead;
    w.size = size;
    return true;
}

namespace {

// The window's slot freed and its fields cleared; the mapping itself stays to the caller.
void let_go(FileWindow& w) {
    if (w.slot >= 0) {
        slots[w.slot].end.store(0);
        slots[w.slot].begin.store(0);
    }
    w.data = nullptr;
    w.size = 0;
    w.offset = 0;
    w.base = nullptr;
    w.length = 0;
    w.slot = -1;
    w.cut_flag = nullptr;
}

}  // namespace

void unmap_window(FileWindow& w) {
    if (!w.base) return;
    void* base = w.base;
    const size_t length = w.length;
    let_go(w);
    ::munmap(base, length);
}

namespace {

// A mapping unmapped when its holder goes.
struct MappedRange {
    void* base = nullptr;
    size_t length = 0;
    MappedRange(void* b, size_t n) : base(b), length(n) {}
    MappedRange(MappedRange&& o) noexcept : base(std::exchange(o.base, nullptr)), length(o.length) {}
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;
    ~MappedRange() {
        if (base) ::munmap(base, length);
    }
};

}  // namespace

void unmap_window_aside(FileWindow& w) {
    if (!w.base) return;
    MappedRange range(w.base, w.length);
    let_go(w);
    let_go_aside(std::move(range));
}

}  // namespace platform
