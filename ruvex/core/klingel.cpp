// The beep and the new-mail bell: tone tables played on the terminal bell. The
// bell has no pitch, so each run of tones after a pause is one ring.
#include "ruvex/core/klingel.h"

#include <iterator>

#include "platform/console.h"
#include "ruvex/core/tcutil.h"

namespace {

constexpr Tone beep_tones[] = {{440, 250}};

// Five times: a pause of 20 ms, then four tones of 30 ms falling in pitch.
constexpr Tone new_mail_tones[] = {
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
    {0, 20}, {900, 30}, {750, 30}, {600, 30}, {450, 30},
};

}  // namespace

void play_tones(const Tone* tones, int count) {
    bool ringing = false;
    for (int i = 0; i < count; ++i) {
        if (tones[i].frequency == 0) {
            ringing = false;
            wait_ms(tones[i].ms);
        } else if (!ringing) {
            platform::console_bell();
            ringing = true;
        }
    }
}

void beep() { play_tones(beep_tones, int(std::size(beep_tones))); }

void new_mail_bell() { play_tones(new_mail_tones, int(std::size(new_mail_tones))); }
