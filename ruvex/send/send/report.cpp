// The composer's side of a send: each note and end a send gives is shown where the
// user reads it (at the cursor, on the message line, or on the error stream of a run
// without a screen) and stays its time there; the two ends that end the program end it.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/send.h"

namespace {

enum class Shown {
    nothing,
    at_cursor,         // in the colour of the row
    on_message_line,   // command-line mode has none: at the cursor, ending its line
    system_error,      // the message line; the error stream without a screen
    ends_program,
};

struct Showing {
    SendStatus status;
    Shown how;
    uint8_t ColourSet::*colour;
    int seconds;             // the wait after it
    bool interactive_only;   // a progress note that a run without a terminal skips
    int exit_code;
};

constexpr Showing SHOWINGS[] = {
    {SendStatus::sent, Shown::nothing, nullptr, 0, false, 0},
    {SendStatus::sending_to, Shown::at_cursor, &ColourSet::highlight, 0, true, 0},
    {SendStatus::job_queued, Shown::at_cursor, &ColourSet::highlight, 1, true, 0},
    {SendStatus::handed_over, Shown::nothing, nullptr, 1, false, 0},
    {SendStatus::recipient_refused, Shown::on_message_line, nullptr, 3, false, 0},
    {SendStatus::job_not_created, Shown::at_cursor, &ColourSet::message, 0, false, 0},
    {SendStatus::uucp_file_not_created, Shown::at_cursor, &ColourSet::message, 0, false, 0},
    {SendStatus::uucp_body_not_copied, Shown::at_cursor, &ColourSet::message, 0, false, 0},
    {SendStatus::uucp_command_failed, Shown::at_cursor, &ColourSet::message, 4, false, 0},
    {SendStatus::refused, Shown::nothing, nullptr, 0, false, 0},
    {SendStatus::alias_too_long, Shown::on_message_line, nullptr, 2, false, 0},
    {SendStatus::malformed_address, Shown::on_message_line, nullptr, 3, false, 0},
    {SendStatus::abandoned, Shown::on_message_line, nullptr, 3, false, 0},
    {SendStatus::body_not_written, Shown::on_message_line, nullptr, 3, false, 0},
    {SendStatus::queue_body_not_copied, Shown::on_message_line, nullptr, 3, false, 0},
    {SendStatus::queue_failed, Shown::system_error, nullptr, 3, false, 0},
    {SendStatus::body_file_not_created, Shown::ends_program, nullptr, 0, false, 255},
    {SendStatus::uucp_command_too_long, Shown::ends_program, nullptr, 0, false, 1},
};

const Showing& showing_of(SendStatus status) {
    for (const Showing& s : SHOWINGS)
        if (s.status == status) return s;
    return SHOWINGS[0];
}

bool on_screen() { return platform::console_mode() == platform::ConsoleMode::screen; }

}   // namespace

void show_send_outcome(const Settings& s, ConsoleState& console, const Outcome<SendStatus>& outcome) {
    const Showing& how = showing_of(outcome.status);
    if (how.interactive_only && !s.interactive) return;
    switch (how.how) {
    case Shown::nothing:
        break;
    case Shown::at_cursor:
        put_colored(s, s.colours.*how.colour, outcome.text);
        break;
    case Shown::on_message_line:
        if (on_screen()) show_message(s, console, outcome.text);
        else put_colored(s, s.colours.message, outcome.text + "\r\n");
        break;
    case Shown::system_error:
        // On the full screen the text goes to the message line, where it can be read;
        // written to the error stream it would land raw on the screen.
        if (!on_screen()) {
            std::fprintf(stderr, "%s\n", outcome.text.c_str());
            std::fflush(stderr);
            return;
        }
        show_message(s, console, outcome.text);
        break;
    case Shown::ends_program:
        exit_ruvex(how.exit_code, outcome.text);
    }
    if (how.seconds > 0) wait_seconds(console, how.seconds);
}

SendNotes send_outcome_shown(const Settings& s, ConsoleState& console) {
    return [&s, &console](const Outcome<SendStatus>& outcome) { show_send_outcome(s, console, outcome); };
}
