// The print command of the main loop: the tagged messages, or the current one, are
// copied whole into a print file in the queue directory, which goes to the spooler when
// one runs (and is removed once it has taken its copy), else byte by byte to the parallel port of the print setting, the printer's
// status read before every byte and the user asked to fix the printer or give up.
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/printer.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/mailbox/bmutil.h"

namespace {

constexpr const char* PRINT_FILE_PATTERN = "PRNXXXXXX";
constexpr size_t PRINT_BLOCK = 4096;

// The printer problems in the order they are tested; only the first that applies counts.
struct PrinterProblem {
    bool (*applies)(uint8_t status);
    CatalogueText text;
};
constexpr PrinterProblem printer_problems[] = {
    {[](uint8_t st) { return st == platform::PRINTER_NOT_CONNECTED; }, MSG_PRINTER_OFF},
    {[](uint8_t st) { return (st & platform::PRINTER_OUT_OF_PAPER) != 0; }, MSG_PRINTER_NO_PAPER},
    {[](uint8_t st) { return (st & platform::PRINTER_IO_ERROR) != 0; }, MSG_PRINTER_IO_ERROR},
};

// Shows the status text of a printer problem and waits for a key: false for Escape
// (or when nobody can answer any more), true to go on.
bool ask_to_retry(const Settings& s, const Catalogue& texts, ConsoleState& console, const std::string& problem) {
    show_message(s, console, msg_text(texts, MSG_PRINTER) + problem + msg_text(texts, MSG_PRINTER_RETRY));
    int key = wait_for_key();
    if (key == KEY_ESCAPE || key == KEY_NONE) return false;
    show_message(s, console, msg_text(texts, MSG_PRINTING));
    return true;
}

// Sends one byte exactly once: a problem the status shows is reported before it; a
// byte the printer did not take is offered again after the user's key.
bool print_byte(const Settings& s, const Catalogue& texts, ConsoleState& console, int port, uint8_t byte) {
    std::string problem = printer_problem_text(texts, platform::printer_status(port));
    if (!problem.empty() && !ask_to_retry(s, texts, console, problem)) return false;
    while (!platform::printer_send(port, byte)) {
        problem = printer_problem_text(texts, platform::printer_status(port));
        if (problem.empty()) problem = msg_text(texts, MSG_PRINTER_IO_ERROR);
        if (!ask_to_retry(s, texts, console, problem)) return false;
    }
    return true;
}

// The print file, byte by byte, to the port; false when the user gave up.
bool print_directly(const Settings& s, const Catalogue& texts, ConsoleState& console, platform::DosFile& file,
                    int port) {
    show_message(s, console, msg_text(texts, MSG_PRINTING));
    platform::dos_seek(file, 0);
    unsigned char block[PRINT_BLOCK];
    for (;;) {
        size_t n = platform::dos_read_raw(file, block, sizeof block);
        if (n == 0) return true;
        for (size_t i = 0; i < n; ++i)
            if (!print_byte(s, texts, console, port, block[i])) return false;
    }
}

// Copies the messages to print; false when the print file could not be written.
bool copy_for_printing(const Settings& s, const Catalogue& texts, ConsoleState& console, MailboxState& box, int current,
                       platform::DosFile& file) {
    MessageIndex& index = box.index;
    if (index.tagged_count == 0) index.entries[size_t(current)].status |= STATUS_TAGGED;
    else console.screen_valid = false;
    for (int i = 0; i < index.count; ++i) {
        MessageEntry& e = index.entries[size_t(i)];
        if (!(e.status & STATUS_TAGGED)) continue;
        e.status &= uint16_t(~STATUS_TAGGED);
        if (index.tagged_count > 0) --index.tagged_count;
        show_message(s, console, msg_format(texts, MSG_COPYING_FOR_PRINT, i + 1));
        show_copy_outcome(s, copy_message(s, texts, box, i, file, COPY_WHOLE));
    }
    return platform::dos_flush(file) && !file.write_error;
}

}  // namespace

std::string printer_problem_text(const Catalogue& texts, uint8_t status) {
    for (const PrinterProblem& p : printer_problems)
        if (p.applies(status)) return msg_text(texts, p.text);
    return {};
}

void print_messages(Context& context) {
    const Settings& s = context.settings;
    bool spooler = platform::spooler_running();
    platform::LineMode mode = s.dosify ? platform::LineMode::text : s.line_mode();
    platform::DosFile file = platform::dos_unique_file(s.queuedir, PRINT_FILE_PATTERN, mode);
    if (!file) {
        std::string name = s.queuedir + "/" + PRINT_FILE_PATTERN;
        show_message(s, context.console, msg_format(context.catalogue, MSG_FILE_NOT_OPENED_NAMED, name.c_str()));
        wait_seconds(context.console, 2);
        set_message(context.loop, take_said_message(context.console));
        context.critical_errors = 0;
        context.console.screen_valid = false;
        return;
    }
    const std::string path = file.path;
    if (!copy_for_printing(s, context.catalogue, context.console, context.mailbox, context.mailbox.index.current,
                           file)) {
        // A print file the disk did not take whole is not printed, and not kept.
        platform::dos_close(file);
        platform::dos_remove(path);
        set_message(context.loop, msg_format(context.catalogue, MSG_PRINT_FILE_NOT_WRITTEN, path.c_str()));
    } else if (spooler) {
        // The spooler prints in the background from a copy of its own, taken before
        // the submission returns: the print file is not needed after it, taken or not.
        platform::dos_close(file);
        std::string reason;
        if (!platform::spooler_submit(path, reason))
            set_message(context.loop, msg_format(context.catalogue, MSG_PRINT_REFUSED, reason.c_str()));
        platform::dos_remove(path);
    } else {
        if (!print_directly(s, context.catalogue, context.console, file, s.printer))
            set_message(context.loop, msg_text(context.catalogue, MSG_CANCELLED));
        platform::printer_release();
        platform::dos_close(file);
        platform::dos_remove(path);
    }
    context.console.screen_valid = false;
}

void command_print(Context& context, int) {
    platform::con_write(msg_text(context.catalogue, MSG_PREPARING_PRINT));
    print_messages(context);
}
