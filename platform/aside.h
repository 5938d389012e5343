// Letting go of what nobody waits for (large memory, a mapping whose unmapping frees
// a replaced file) on a thread of its own, so that the caller goes on at once.
#pragma once
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// What owned holds is let go of on a thread of its own, as owned is destroyed there:
// its destructor does the work. When no thread can be had, owned is destroyed here,
// with the thread's state, so the work is never lost.
template <class Owned>
void let_go_aside(Owned owned) {
    try {
        std::thread([held = std::move(owned)]() mutable { Owned gone = std::move(held); }).detach();
    } catch (const std::system_error&) {
        // Destroyed on the way out of the failed start.
    }
}

}  // namespace platform
