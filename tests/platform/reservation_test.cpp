// Anonymous reservations: an address-only range is usable only where it was made so,
// a usable one at once; a refused size gives an empty reservation; a moved one is let
// go once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/reservation.h"

using platform::Reservation;

namespace {

constexpr int FAULTED = 77;

void on_fault(int) { ::_exit(FAULTED); }

// True when writing the byte at p faults, in a child process (the page is not usable).
bool write_faults(char* p) {
    pid_t child = ::fork();
    if (child == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_fault;
        ::sigaction(SIGSEGV, &sa, nullptr);
        *reinterpret_cast<volatile char*>(p) = 1;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == FAULTED;
}

}  // namespace

TEST(Reservation, AddressOnlyIsUsableWhereMadeSo) {
    Reservation r(size_t(64) << 20, Reservation::Start::address_only, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.size(), size_t(64) << 20);
    EXPECT_TRUE(write_faults(r.data()));
    ASSERT_TRUE(r.make_usable(0, 8192));
    r.data()[0] = 'a';
    r.data()[8191] = 'b';
    EXPECT_TRUE(write_faults(r.data() + 8192));
    struct Case {
        size_t from, to;
        bool ok;
    } cases[] = {
        {8192, 8192, true},                        // nothing to do
        {8192, 4096, false},                       // backwards
        {0, (size_t(64) << 20) + 4096, false},     // past the end
    };
    for (const Case& c : cases) EXPECT_EQ(r.make_usable(c.from, c.to), c.ok) << c.from << "-" << c.to;
}

TEST(Reservation, UsableFromTheStartAndMovedOnce) {
    Reservation r(1 << 20, Reservation::Start::usable, false);
    ASSERT_TRUE(r);
    r.data()[(1 << 20) - 1] = 'z';
    char* at = r.data();
    Reservation moved(std::move(r));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.size(), 0u);
    EXPECT_EQ(moved.data(), at);
    EXPECT_EQ(moved.data()[(1 << 20) - 1], 'z');
    Reservation& same = moved;
    moved = std::move(same);   // a move onto itself keeps it
    EXPECT_EQ(moved.data(), at);
    Reservation other(4096, Reservation::Start::usable, false);
    other = std::move(moved);   // the old range of other is let go, this one taken
    EXPECT_EQ(other.data(), at);
}

TEST(Reservation, RefusedSizesGiveAnEmptyReservation) {
    for (size_t bytes : {size_t(0), SIZE_MAX - 4095}) {
        Reservation r(bytes, Reservation::Start::usable, false);
        EXPECT_FALSE(r) << bytes;
        EXPECT_EQ(r.size(), 0u);
        EXPECT_FALSE(r.make_usable(0, 0));
    }
}
