// Terminal input decoding (bytes to BIOS words and shift flags), the inverse used to
// script keys by program code, and the scripted key source.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "support/test_hooks.h"

using namespace platform;

namespace {

// The program's BIOS rule, copied here only to check that both paths meet in the
// key codes the program expects.
int translate(KeyEvent ev) {
    unsigned word = ev.word;
    int grey = 0;
    if ((word >> 8) != 0) {
        if ((word >> 8) == 0xE0) {
            word = (word << 8) & 0xFFFF;
            grey = 0x1000;
        }
        if ((word & 0xFF) == 0xE0) {
            word &= 0xFF00;
            grey = 0x1000;
        }
    }
    static const unsigned dropped[] = {0x0E08, 0x0F09, 0x372A, 0x4737, 0x4838, 0x4939, 0x4A2D, 0x4B34,
                                       0x4C35, 0x4D36, 0x4E2B, 0x4F31, 0x5032, 0x5133, 0x5230, 0x532E};
    if (word & 0xFF)
        for (unsigned d : dropped)
            if (word == d) word &= 0xFF00;
    if (word & 0xFF) return static_cast<int>(word & 0xFF);
    int code = 0x100 + static_cast<int>(word >> 8) + grey;
    if (ev.shift & (SHIFT_LEFT | SHIFT_RIGHT)) code += 0x200;
    else if ((ev.shift & SHIFT_NUMLOCK) && code >= 0x147 && code <= 0x153 && code != 0x14A && code != 0x14E)
        code += 0x200;
    if (ev.shift & SHIFT_CTRL) code += 0x400;
    if (ev.shift & SHIFT_ALT) code += 0x800;
    return code;
}

struct SequenceCase {
    std::string_view bytes;
    uint16_t word;
    uint8_t shift;
    int code;   // what the program makes of it
};

constexpr uint8_t S = SHIFT_LEFT, C = SHIFT_CTRL, A = SHIFT_ALT;

const SequenceCase sequences[] = {
    // characters and control bytes
    {"a", 0x1E61, 0, 'a'},
    {"A", 0x1E41, S, 'A'},
    {"8", 0x0938, 0, '8'},
    {"*", 0x092A, S, '*'},
    {"+", 0x0D2B, S, '+'},
    {" ", 0x3920, 0, ' '},
    {"\r", 0x1C0D, 0, 13},
    {"\n", 0x1C0D, 0, 13},
    {"\x1b", 0x011B, 0, 27},
    {"\x7f", 0x0E08, 0, 270},
    {"\x08", 0x2308, C, 8},
    {"\t", 0x0F09, 0, 271},
    {"\x01", 0x1E01, C, 1},
    {"\x1a", 0x2C1A, C, 26},
    // UTF-8 characters become their code page 437 byte
    {"\xc3\xa4", 0x0084, 0, 0x84},
    {"\xce\xb1", 0x00E0, 0, 224},
    {"\xe2\x96\x91", 0x00B0, 0, 0xB0},
    // function keys: xterm/VT (SS3 and CSI), rxvt and the Linux console
    {"\x1bOP", 0x3B00, 0, 315},
    {"\x1bOQ", 0x3C00, 0, 316},
    {"\x1b[11~", 0x3B00, 0, 315},
    {"\x1b[[A", 0x3B00, 0, 315},
    {"\x1b[[E", 0x3F00, 0, 0x13F},
    {"\x1b[15~", 0x3F00, 0, 0x13F},
    {"\x1b[21~", 0x4400, 0, 0x144},
    {"\x1b[1;2P", 0x5400, S, 0x354},
    {"\x1bO2P", 0x5400, S, 0x354},
    // the cursor block is the grey block
    {"\x1b[A", 0x48E0, 0, 4424},
    {"\x1bOA", 0x48E0, 0, 4424},
    {"\x1b[B", 0x50E0, 0, 4432},
    {"\x1b[H", 0x47E0, 0, 4423},
    {"\x1b[F", 0x4FE0, 0, 4431},
    {"\x1bOH", 0x47E0, 0, 4423},
    {"\x1bOF", 0x4FE0, 0, 4431},
    {"\x1b[1~", 0x47E0, 0, 4423},
    {"\x1b[4~", 0x4FE0, 0, 4431},
    {"\x1b[7~", 0x47E0, 0, 4423},
    {"\x1b[8~", 0x4FE0, 0, 4431},
    {"\x1b[2~", 0x52E0, 0, 4434},
    {"\x1b[3~", 0x53E0, 0, 4435},
    {"\x1b[5~", 0x49E0, 0, 4425},
    {"\x1b[6~", 0x51E0, 0, 4433},
    // xterm modifiers
    {"\x1b[1;2A", 0x48E0, S, 4424 + 0x200},
    {"\x1b[1;5A", 0x8DE0, C, 0x1000 + 0x100 + 0x8D + 0x400},
    {"\x1b[1;5B", 0x91E0, C, 0x1000 + 0x100 + 0x91 + 0x400},
    {"\x1b[1;5D", 0x73E0, C, 0x1000 + 0x100 + 0x73 + 0x400},
    {"\x1b[1;5C", 0x74E0, C, 0x1000 + 0x100 + 0x74 + 0x400},
    {"\x1b[1;5H", 0x77E0, C, 0x1000 + 0x100 + 0x77 + 0x400},
    {"\x1b[1;5F", 0x75E0, C, 0x1000 + 0x100 + 0x75 + 0x400},
    {"\x1b[5;5~", 0x84E0, C, 0x1000 + 0x100 + 0x84 + 0x400},
    {"\x1b[6;5~", 0x76E0, C, 0x1000 + 0x100 + 0x76 + 0x400},
    {"\x1b[1;3A", 0x9800, A, 0x100 + 0x98 + 0x800},
    {"\x1b[3;2~", 0x53E0, S, 4435 + 0x200},
    // rxvt modifier forms
    {"\x1b[5^", 0x84E0, C, 0x1000 + 0x100 + 0x84 + 0x400},
    {"\x1bOd", 0x73E0, C, 0x1000 + 0x100 + 0x73 + 0x400},
    {"\x1b[a", 0x48E0, S, 4424 + 0x200},
    {"\x1b[Z", 0x0F00, S, 271 + 0x200},
    // keypad in application mode: the keys of the numeric block, not the grey ones
    {"\x1bOx", 0x4800, 0, 328},
    {"\x1bOq", 0x4F00, 0, 335},
    {"\x1bOp", 0x5200, 0, 338},
    {"\x1bOn", 0x5300, 0, 339},
    {"\x1bOM", 0xE00D, 0, 4365},
    {"\x1bOk", 0x4E2B, 0, 0x14E},
    // Alt as an Escape prefix
    {"\x1bx", 0x2D00, A, 2349},
    {"\x1bX", 0x2D00, A | S, 2349 + 0x200},
    {"\x1b" "1", 0x7800, A, 0x100 + 0x78 + 0x800},
};

TEST(DecodeTerminalKey, EscapeBeforeAControlKeyStaysEscape) {
    // Escape then Enter typed at once (clear the field, answer) is two keys.
    for (std::string bytes : {"\x1b\r", "\x1b\n", "\x1b\x7f", "\x1b\t", "\x1b\x15"}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        KeyEvent ev;
        EXPECT_EQ(decode_terminal_key(bytes, false, ev), 1);
        EXPECT_EQ(ev.word, 0x011B);
        EXPECT_EQ(decode_terminal_key(std::string_view(bytes).substr(1), false, ev), 1);
        EXPECT_NE(ev.word, 0x011B);
    }
}

TEST(DecodeTerminalKey, SequencesGiveBiosWords) {
    for (const SequenceCase& c : sequences) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        KeyEvent ev;
        EXPECT_EQ(decode_terminal_key(c.bytes, false, ev), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(ev.word, c.word);
        EXPECT_EQ(ev.shift, c.shift);
        EXPECT_EQ(translate(ev), c.code);
    }
}

TEST(DecodeTerminalKey, IncompleteInputWaitsForMore) {
    for (std::string_view partial : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[[", "\xc3", "\xe2\x96"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(partial)));
        KeyEvent ev;
        EXPECT_EQ(decode_terminal_key(partial, true, ev), 0);
    }
    KeyEvent ev;
    EXPECT_EQ(decode_terminal_key("", false, ev), 0);
}

TEST(DecodeTerminalKey, WhenNothingMoreComes) {
    KeyEvent ev;
    // A lone Escape is Escape; Escape with "[" is Alt+[.
    EXPECT_EQ(decode_terminal_key("\x1b", false, ev), 1);
    EXPECT_EQ(ev.word, 0x011B);
    EXPECT_EQ(decode_terminal_key("\x1b[", false, ev), 2);
    EXPECT_EQ(ev.word, 0x1A00);
    EXPECT_EQ(ev.shift, SHIFT_ALT);
    // Escape pressed twice is two Escapes.
    EXPECT_EQ(decode_terminal_key("\x1b\x1b", false, ev), 1);
    EXPECT_EQ(ev.word, 0x011B);
    // A character without a code page 437 byte is dropped (word 0), whole.
    EXPECT_EQ(decode_terminal_key("\xe2\x82\xac", false, ev), 3);
    EXPECT_EQ(ev.word, 0);
    // Unknown sequences are consumed whole and ignored.
    EXPECT_EQ(decode_terminal_key("\x1b[99~x", false, ev), 5);
    EXPECT_EQ(ev.word, 0);
    EXPECT_EQ(decode_terminal_key("\x1b[I", false, ev), 3);
    EXPECT_EQ(ev.word, 0);
}

TEST(DecodeTerminalKey, BackspaceSendingCtrlH) {
    // A terminal whose erase character is ^H sends it from the Backspace key.
    KeyEvent ev;
    set_erase_byte(0x08);
    decode_terminal_key("\x08", false, ev);
    EXPECT_EQ(translate(ev), 270);
    decode_terminal_key("\x7f", false, ev);
    EXPECT_EQ(translate(ev), 270);
    EXPECT_EQ(translate(event_for_code(8)), 8);   // scripts still say Ctrl+H
    set_erase_byte(0x7F);
    decode_terminal_key("\x08", false, ev);
    EXPECT_EQ(translate(ev), 8);
}

TEST(EventForCode, WordsTranslateBackToTheCode) {
    const int codes[] = {'a', 'Z', '8', '*', '+', '-', ' ', 13, 27, 8, 9, 10, 1, 26, 0x84, 224, 255,
                         315, 316, 327, 328, 329, 335, 336, 337, 338, 339,
                         4423, 4424, 4425, 4431, 4432, 4433, 4434, 4435,
                         4424 + 0x200, 840, 4365, 0x112F, 270, 271, 271 + 0x200, 2349,
                         0x100 + 0x73 + 0x400, 0x1000 + 0x100 + 0x73 + 0x400, 0x100 + 0x3B + 0x800};
    for (int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(translate(event_for_code(code)), code);
    }
}

TEST(EventForCode, Words) {
    EXPECT_EQ(event_for_code(4424).word, 0x48E0);
    EXPECT_EQ(event_for_code(328).word, 0x4800);
    EXPECT_EQ(event_for_code(4365).word, 0xE00D);
    EXPECT_EQ(event_for_code(13).word, 0x1C0D);
    EXPECT_EQ(event_for_code(8).word, 0x2308);
    const KeyEvent alt_x = event_for_code(2349);
    EXPECT_EQ(alt_x.word, 0x2D00);
    EXPECT_EQ(alt_x.shift, SHIFT_ALT);
    EXPECT_EQ(event_for_code(4424 + 0x200).shift, SHIFT_LEFT);
    EXPECT_EQ(event_for_code(0).word, 0);
}

class KeyScript : public ::testing::Test {
protected:
    void TearDown() override { key_script_clear(); }
};

TEST_F(KeyScript, ScriptFeedsThePollAndCountsEmptyPolls) {
    EXPECT_FALSE(key_script_active());
    key_script_bytes("\x1b[Ax\x1b");
    key_script_push(event_for_code(315));
    EXPECT_TRUE(key_script_active());
    KeyEvent ev;
    ASSERT_TRUE(key_poll(ev));
    EXPECT_EQ(ev.word, 0x48E0);
    ASSERT_TRUE(key_poll(ev));
    EXPECT_EQ(ev.word, 0x2D78);
    ASSERT_TRUE(key_wait(ev));
    EXPECT_EQ(ev.word, 0x011B);
    ASSERT_TRUE(key_poll(ev));
    EXPECT_EQ(ev.word, 0x3B00);
    EXPECT_EQ(key_script_polls(), 0);
    EXPECT_FALSE(key_poll(ev));
    EXPECT_FALSE(key_poll(ev));
    EXPECT_FALSE(key_wait(ev));   // a dry script never blocks
    EXPECT_EQ(key_script_polls(), 3);
    EXPECT_TRUE(key_script_active());
    key_script_clear();
    EXPECT_FALSE(key_script_active());
    EXPECT_EQ(key_script_polls(), 0);
}

}  // namespace
