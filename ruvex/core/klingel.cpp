// The beep and the new-mail bell: tone tables played on the terminal bell. The
// bell has no pitch, so each run of tones after a pause is one ring.
#include "ruvex/core/klingel.h"

#include <iterator>

#include "platform/console.h"
#include "ruvex/core/tcutil.h"

namespace {

// Five times: a pause of 20 ms, then four tones of 30 ms falling in pitch.
constexpr Tone new_mail_tones[] = {
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
};

}  // namespace

void play_tones(const ConsoleState& console, const Tone* tones, int count) {
    bool ringing = false;
    for (int i = 0; i < count; ++i) {
        if (tones[i].frequency == 0) {
            ringing = false;
            wait_ms(console, tones[i].ms);
        } else if (!ringing) {
            platform::console_bell();
            ringing = true;
        }
    }
}

// One tone of 440 Hz for 250 ms, without a pause: one ring.
void beep() { platform::console_bell(); }

void new_mail_bell(const ConsoleState& console) { play_tones(console, new_mail_tones, int(std::size(new_mail_tones))); }
