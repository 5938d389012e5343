// The real printer functions where there is no printer: a port that does not exist
// (or an unrecognised printer number) reads as switched off or not connected at once,
// and a byte sent there is refused rather than waited for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "platform/printer.h"

namespace {

TEST(PrinterPort, MissingPortReadsAsNotConnectedWithoutWaiting) {
    platform::reset_printer_device();
    for (int port : {3, 98, -1}) {
        if (port == 3 && ::access("/dev/lp3", F_OK) == 0) continue;   // a real fourth port
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::printer_status(port), platform::PRINTER_NOT_CONNECTED) << port;
        EXPECT_FALSE(platform::printer_send(port, 'x')) << port;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << port;
    }
    platform::printer_release();
}

TEST(PrinterPort, StatusRegisterInTheBiosMeaning) {
    struct Case {
        uint8_t reg, bios;
    };
    // Ready and selected; out of paper; an error; nothing connected (all lines low but busy).
    const Case cases[] = {{0xD8, 0x90}, {0xF8, 0xB0}, {0xD0, 0x98}, {0x80, 0xC8}, {0xDF, 0x90}};
    for (const Case& c : cases) EXPECT_EQ(platform::bios_printer_status(c.reg), c.bios) << int(c.reg);
}

}  // namespace
