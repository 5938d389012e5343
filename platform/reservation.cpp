// Anonymous reservations: mmap of the range (readable and writable, or address space
// only), the large-page hint, mprotect of parts made usable, munmap when let go; the
// hints on memory of the caller's (large pages, pages given back).
#include "platform/reservation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <utility>

namespace platform {

void let_go_of_pages(const char* from, const char* to) {
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t b = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    if (a < b) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

Reservation::Reservation(size_t bytes, Start start, bool large_pages) {
    if (bytes == 0) return;
    const int prot = start == Start::usable ? PROT_READ | PROT_WRITE : PROT_NONE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (start == Start::usable ? 0 : MAP_NORESERVE);
    void* p = ::mmap(nullptr, bytes, prot, flags, -1, 0);
    if (p == MAP_FAILED) return;
    if (large_pages) ::madvise(p, bytes, MADV_HUGEPAGE);
    base = static_cast<char*>(p);
    length = bytes;
}

Reservation::~Reservation() {
    if (base) ::munmap(base, length);
}

Reservation::Reservation(Reservation&& other) noexcept
    : base(std::exchange(other.base, nullptr)), length(std::exchange(other.length, 0)) {}

Reservation& Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        Reservation old(std::move(*this));
        base = std::exchange(other.base, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

bool Reservation::make_usable(size_t from, size_t to) {
    if (!base || from > to || to > length) return false;
    return from == to || ::mprotect(base + from, to - from, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace platform
