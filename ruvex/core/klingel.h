// The two sounds of ruvex on the terminal bell: the beep of a rejected key and the
// new-mail bell. A sound is a table of tones and pauses; the bell rings once per
// group, and the pauses are kept short (none when waits are shortened).
#pragma once

struct ConsoleState;

struct Tone {
    int frequency;   // Hz; 0 is a pause
    int ms;
};

void play_tones(const ConsoleState& console, const Tone* tones, int count);
void beep();
void new_mail_bell(const ConsoleState& console);
