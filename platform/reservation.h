// Anonymous memory reserved in one piece and let go with its owner. The kernel gives a
// page only when it is first touched, so a range can be reserved for a capacity while
// the memory used follows what is put in it.
#pragma once
#include <cstddef>

namespace platform {

// The whole pages in [from, to) let go of, rather than counted to the process until
// the memory goes: anonymous memory reads as zeros after, a file's mapping reads the
// file again (its pages stay in the page cache).
void let_go_of_pages(const char* from, const char* to);

struct Reservation {
    // How the range starts: readable and writable, and counted against the machine's
    // memory at once (so that an absurd size is refused); or address space only,
    // counted and usable as parts of it are made usable.
    enum class Start { usable, address_only };

    Reservation() = default;
    // bytes 0, or more than can be had: an empty reservation. large_pages: asked for
    // where the kernel has them (a big range then costs a fault per 2 MB rather than
    // per 4 KB); a hint that nothing depends on.
    Reservation(size_t bytes, Start start, bool large_pages);
    ~Reservation();
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    char* data() const { return base; }
    size_t size() const { return length; }
    explicit operator bool() const { return base != nullptr; }
    // Makes bytes [from, to) readable and writable; false when the kernel refuses.
    bool make_usable(size_t from, size_t to);

private:
    char* base = nullptr;
    size_t length = 0;
};

}  // namespace platform
