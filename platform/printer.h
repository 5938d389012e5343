// The PC's printer on POSIX: the print spooler (CUPS, through its command-line clients
// lpstat and lp) and the parallel ports LPT1 to LPT4 (/dev/lp0 to /dev/lp3), whose
// status reads as the BIOS printer service gave it. Tests put stand-ins in their place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// BIOS printer status bits, and the status of a port that cannot be reached.
constexpr uint8_t PRINTER_TIMEOUT = 0x01, PRINTER_IO_ERROR = 0x08, PRINTER_SELECTED = 0x10,
                  PRINTER_OUT_OF_PAPER = 0x20, PRINTER_ACKNOWLEDGE = 0x40, PRINTER_NOT_BUSY = 0x80;
constexpr uint8_t PRINTER_NOT_CONNECTED = 0xC8;

// Is a spooler running (a scheduler answers)?
bool spooler_running();
// Hands a file to the spooler's default destination; false, with the spooler's own
// words in reason, when it does not take the job.
bool spooler_submit(const std::string& path, std::string& reason);
// Status of port 0-3 in the BIOS meaning. A port that does not exist, cannot be
// opened or is no printer reads as PRINTER_NOT_CONNECTED; nothing waits.
uint8_t printer_status(int port);
// Sends one byte; false when the printer did not take it within a few seconds.
bool printer_send(int port, uint8_t byte);
// Closes the ports that printer_status and printer_send opened.
void printer_release();

// The parallel-port status register as the BIOS reports it (acknowledge and error are
// active low on the wire).
uint8_t bios_printer_status(uint8_t status_register);

// Stand-ins for the four operations above (tests); an empty member keeps the real one.
struct PrinterDevice {
    std::function<bool()> spooler_running;
    std::function<bool(const std::string& path, std::string& reason)> spooler_submit;
    std::function<uint8_t(int port)> status;
    std::function<bool(int port, uint8_t byte)> send;
};
void set_printer_device(PrinterDevice device);
void reset_printer_device();

}  // namespace platform
