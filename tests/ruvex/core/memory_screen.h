// Test fixture for code that draws on the screen: a 25 x 80 screen in memory (no
// terminal), the colour set, fast waits and an empty key script; keys are scripted
// by the codes the program reads.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "support/test_hooks.h"
#include "support/fresh_context.h"

class MemoryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_fast_waits(test_context().console, true);
        platform::screen_init(25, 80);
        set_colour_set(test_context().settings, true);
        platform::key_script_clear();
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
    }
    void TearDown() override {
        platform::console_set_mode(platform::ConsoleMode::line);
        platform::key_script_clear();
    }
    static void keys(std::initializer_list<int> codes) {
        for (int code : codes) platform::key_script_push(platform::event_for_code(code));
    }
    static void text_keys(const std::string& text) {
        for (unsigned char ch : text) platform::key_script_push(platform::event_for_code(ch));
    }
};
