// The editor's keys on a text in memory: typing and padding, full lines, word wrap,
// Enter, Tab, Backspace and joins, line commands, word movement, find, the number
// dialogs and the discard question.
#include <algorithm>

#include "notepad_fixture.h"

namespace {

// Drives the editor through its keys and checks the text, cursor, flags and bell count that
// result. A test loads lines with text(), which also sets the cursor, then sends keys with type()
// or press() and reads the outcome through lines(), line_number(), column() and state(). Answers
// to a dialog are queued with script() or script_keys() before the key that opens it, because the
// dialog reads them while that key is handled. Modes and margins live in the shared editor state,
// so tests that depend on them set them first.
class EditorCommandsTest : public EditorTest {};

// Columns count from 1, so the cursor after "abc" is in column 4; beeps is the number of refused
// characters.
struct TypingCase {
    const char* what;
    bool insert;
    std::string line;
    int column;
    std::string typed;
    std::string expected;
    int expected_column;
    uint64_t beeps;
};

TEST_F(EditorCommandsTest, TypingPadsInsertsAndOverwrites) {
    // A line holds at most 160 characters: this one is full, and the next has room for exactly one
    // more.
    const std::string full(160, 'f');
    const std::string almost(159, 'a');
    const TypingCase cases[] = {
        {"three letters on an empty line", true, "", 1, "abc", "abc", 4, 0},
        {"a letter in column 10 pads nine blanks", false, "", 10, "x", std::string(9, ' ') + "x", 11, 0},
        {"insert moves the rest right", true, "abcd", 2, "X", "aXbcd", 3, 0},
        {"overwrite replaces", false, "abcd", 2, "X", "aXcd", 3, 0},
        {"overwrite at the end appends", false, "ab", 3, "c", "abc", 4, 0},
        {"a full line takes no inserted character", true, full, 5, "X", full, 5, 1},
        {"the last column takes one character, the next is refused", false, almost, 160, "XY", almost + "X", 160, 1},
        {"insert up to the last column, then refused", true, almost, 160, "XY", almost + "X", 160, 1},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        state().insert_mode = c.insert;
        // With wrapping on, text this long would break onto a second line before it reached column
        // 160.
        state().word_wrap = false;
        text({c.line}, 1, c.column);
        // The counter keeps running across cases, so it is cleared to count only this one.
        platform::screen().bells = 0;
        type(c.typed);
        EXPECT_EQ(lines(), std::vector<std::string>{c.expected});
        EXPECT_EQ(column(), c.expected_column);
        EXPECT_EQ(platform::screen().bells, c.beeps);
        // A case that beeps may have changed nothing, as with the full line, so the flag is
        // required only where no character was refused.
        EXPECT_TRUE(state().modified || c.beeps);
    }
}

TEST_F(EditorCommandsTest, WordWrapKeepsEveryLineWithinColumn66) {
    const std::string sentence =
        "The quick brown fox jumps over the lazy dog while the packet radio station waits for "
        "its queue to fill with mail from every corner of the valley and beyond the hills.";
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        state().insert_mode = insert;
        text({""});
        type(sentence);
        std::vector<std::string> got = lines();
        ASSERT_GT(got.size(), 2u);
        std::string joined;
        for (const std::string& l : got) {
            size_t last = l.find_last_not_of(' ');
            // Only visible characters count towards the limit; the blank after a word may stand
            // beyond it. The index counts from 0, hence the added 1.
            EXPECT_LE(last == std::string::npos ? 0 : last + 1, 66u) << l;
            joined += l;
        }
        // Joining without a separator works because the blank at a break stays at the end of the
        // upper line.
        EXPECT_EQ(joined, sentence);   // nothing lost, every word whole
        EXPECT_EQ(got.back(), sentence.substr(sentence.size() - got.back().size()));
        // The cursor must have followed the last word through every wrap and stand just after the
        // last character typed.
        EXPECT_EQ(column(), int(got.back().size()) + 1);
    }
}

TEST_F(EditorCommandsTest, AWordLongerThanTheLineOpensANewLine) {
    state().insert_mode = true;
    text({""});
    type(std::string(70, 'x'));
    // There is no blank to break at, so 67 characters stay on the first line and the other 3 of
    // the 70 open the second.
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(67, 'x'), "xxx"}));
    EXPECT_EQ(line_number(), 2);
    EXPECT_EQ(column(), 4);
}

TEST_F(EditorCommandsTest, WrapAtTheLastCharacterMovesIt) {
    // A one-letter word typed after a blank in column 66 goes to the next line.
    state().insert_mode = true;
    // The 65 letters and the blank fill columns 1 to 66, so the cursor starts in column 67,
    // directly after the text.
    text({std::string(65, 'a') + " "}, 1, 67);
    type("b");
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(65, 'a') + " ", "b"}));
    EXPECT_EQ(column(), 2);
}

// A word longer than the line typed where lines follow: it wraps onto a new line of
// its own, the lines below stay as they were and no character moves.
struct LongWordCase {
    const char* what;
    bool insert;
    std::vector<std::string> before;
    // Where the cursor stands before typing, both counted from 1.
    int line, column;
    std::string joined_before;   // what the wrapped lines hold together, the word typed
    std::string joined_after;    // after the cursor
    // Lines that must still close the text, unchanged, after the wrap.
    std::vector<std::string> below;
};

TEST_F(EditorCommandsTest, ALongWordWrapsOntoANewLineAndKeepsTheLinesBelow) {
    const std::string url = "https://www.example.org/a/very/long/path/that/goes/on/and/on/to/the/page/names.html";
    // The word must be longer than the 67 characters a line takes here, or the cases would not
    // force a break inside it.
    ASSERT_EQ(url.size(), 83u);
    const LongWordCase cases[] = {
        {"overwrite, at the end of a short line",
         false,
         {"See", "Kind regards, the team"},
         1,
         4,
         "See",
         "",
         {"Kind regards, the team"}},
        {"insert, at the end of a short line",
         true,
         {"See", "Kind regards, the team"},
         1,
         4,
         "See",
         "",
         {"Kind regards, the team"}},
        {"insert, before the rest of the line", true, {"Go end of line", "next"}, 1, 4, "Go ", "end of line", {"next"}},
        {"overwrite, on the last line", false, {"top", "See"}, 2, 4, "See", "", {}},
    };
    for (const LongWordCase& c : cases) {
        SCOPED_TRACE(c.what);
        state().insert_mode = c.insert;
        text(c.before, c.line, c.column);
        type(url);
        std::vector<std::string> got = lines();
        // Guards the iterator arithmetic below: the lines above the cursor and those in below must
        // both fit inside got.
        ASSERT_GE(got.size(), size_t(c.line) + c.below.size());
        // Lines above the cursor line stay as they were; only the last case has one.
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.line - 1),
                  std::vector<std::string>(c.before.begin(), c.before.begin() + c.line - 1));
        EXPECT_EQ(std::vector<std::string>(got.end() - long(c.below.size()), got.end()), c.below);
        std::string joined;
        // Covers just the lines made from the cursor line, leaving out those above and below it.
        for (size_t i = size_t(c.line - 1); i < got.size() - c.below.size(); ++i) {
            EXPECT_LE(got[i].size(), 67u) << got[i];
            joined += got[i];
        }
        EXPECT_EQ(joined, c.joined_before + url + c.joined_after);
        // The cursor stands right after the word.
        const std::string& at = got[size_t(line_number() - 1)];
        // Whatever precedes the cursor on its line must be the tail of the word: in column 17, the
        // 16 characters before it must be the word's last 16.
        EXPECT_EQ(at.substr(0, size_t(column() - 1)), url.substr(url.size() - size_t(column() - 1)));
    }
}

// Wrapped lines start at the left margin, and words stay whole whatever the margins.
TEST_F(EditorCommandsTest, WordWrapWithMarginsKeepsWordsWhole) {
    const std::string sentence =
        "Packet radio mail waits in the queue until the station connects to the gateway, which may take hours "
        "on a busy evening, so keep messages short and to the point. A dog barks.";
    std::vector<std::string> words;
    for (size_t i = 0; i < sentence.size();) {
        // The last word has no blank after it, so find returns npos and the minimum falls back to
        // the end of the sentence.
        size_t end = std::min(sentence.find(' ', i), sentence.size());
        words.push_back(sentence.substr(i, end - i));
        i = end + 1;
    }
    for (int left : {2, 5, 20}) {
        for (bool insert : {true, false}) {
            SCOPED_TRACE(std::to_string(left) + (insert ? " insert" : " overwrite"));
            state().insert_mode = insert;
            text({""});
            state().left_margin = left;
            state().right_margin = 40;
            // Home brings the cursor to the left margin just set; otherwise the first line would
            // start in column 1 and fail the margin check below.
            press(KEY_HOME);
            type(sentence);
            std::vector<std::string> got = lines();
            ASSERT_GT(got.size(), 3u);
            std::vector<std::string> typed;
            for (const std::string& l : got) {
                // The index counts from 0: with a left margin of 5, four blanks come first and the
                // text starts at index 4.
                EXPECT_EQ(l.find_first_not_of(' '), size_t(left - 1)) << l;
                const size_t last = l.find_last_not_of(' ');
                EXPECT_LE(last + 1, 42u) << l;
                // Skips runs of blanks, since every line here begins with its margin, and collects
                // the words in reading order.
                for (size_t i = l.find_first_not_of(' '); i != std::string::npos; i = l.find_first_not_of(' ', i)) {
                    size_t end = std::min(l.find(' ', i), l.size());
                    typed.push_back(l.substr(i, end - i));
                    i = end;
                }
            }
            // A word cut in two by a wrap would show up here as two entries, and a lost or joined
            // word as a missing one.
            EXPECT_EQ(typed, words);
        }
    }
}

// Cursor positions before and after the key count from 1.
struct EnterCase {
    const char* what;
    bool insert;
    std::vector<std::string> before;
    int line, column;
    std::vector<std::string> after;
    int expected_line, expected_column;
};

TEST_F(EditorCommandsTest, EnterSplitsMovesOrOpensALine) {
    // Enter splits a line only in insert mode and only when another line follows, which is why the
    // split cases carry a "z" below. On the last line it opens an empty line in both modes.
    const EnterCase cases[] = {
        {"insert splits at the cursor", true, {"abcdef", "z"}, 1, 3, {"ab", "cdef", "z"}, 2, 1},
        {"insert on the last character moves it", true, {"abcd", "z"}, 1, 4, {"abc", "d", "z"}, 2, 1},
        {"overwrite only moves", false, {"abcdef", "z"}, 1, 3, {"abcdef", "z"}, 2, 1},
        {"the last line opens an empty line", false, {"a", "abcdef"}, 2, 3, {"a", "abcdef", ""}, 3, 1},
        {"insert on the last line does not split", true, {"abcdef"}, 1, 2, {"abcdef", ""}, 2, 1},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.what);
        state().insert_mode = c.insert;
        text(c.before, c.line, c.column);
        press(KEY_ENTER);
        EXPECT_EQ(lines(), c.after);
        EXPECT_EQ(line_number(), c.expected_line);
        EXPECT_EQ(column(), c.expected_column);
    }
}

TEST_F(EditorCommandsTest, EnterWithoutRoomForALineKeepsTheLine) {
    // Room for exactly two line records, which the two lines use up, so the split finds none for a
    // third.
    ed().text.memory_budget = 2 * LINE_RECORD_SIZE;
    state().insert_mode = true;
    text({"abc", "def"}, 1, 2);
    press(KEY_ENTER);
    // The line must not be cut at the cursor before the new record is known to exist, or "bc"
    // would be lost.
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(column(), 2);
    EXPECT_NE(row(24).find(msg_text(texts(), MSG_NO_MEMORY)), std::string::npos);
}

struct TabCase {
    bool insert;
    int from;
    std::string after;
    int to;
};

TEST_F(EditorCommandsTest, TabInBothModes) {
    // Tab goes to the next column that is a multiple of 4: from 1 to 4, from 4 to 8. Insert mode
    // fills the way with blanks, three and then four; overwrite mode moves the cursor and leaves
    // the text alone.
    const TabCase cases[] = {
        {true, 1, "   x", 4},
        {true, 4, "xxx    ", 8},
        {false, 1, "xxx", 4},
        {false, 4, "xxx", 8},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.insert ? " insert" : " overwrite"));
        state().insert_mode = c.insert;
        // The insert case from column 1 starts with a single "x" so that its shift to the right
        // shows; the others start with "xxx".
        text({c.from == 1 && c.insert ? "x" : "xxx"}, 1, c.from);
        press(KEY_TAB);
        EXPECT_EQ(lines()[0], c.after);
        EXPECT_EQ(column(), c.to);
    }
}

TEST_F(EditorCommandsTest, BackspaceJoinsAndKeepsWhatDoesNotFit) {
    // The cursor lands on the seam of the join: "fo" has two characters, so column 3.
    text({"one", "two", "three", "fo", "ur"}, 5, 1);
    press(KEY_BACKSPACE);
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(line_number(), 4);
    EXPECT_EQ(column(), 3);
    EXPECT_TRUE(state().modified);

    // The first line has none above it to join. Loading the text also cleared the modified flag
    // set by the join before.
    text({"only"}, 1, 1);
    press(KEY_BACKSPACE);
    EXPECT_EQ(lines(), std::vector<std::string>{"only"});
    EXPECT_FALSE(state().modified);

    // Together more than 160: the previous line is filled, the rest stays below.
    text({std::string(150, 'a'), std::string(20, 'b')}, 2, 1);
    press(KEY_BACKSPACE);
    // Of 150 and 20 characters, 10 of the second line fill the first up to 160 and the other 10
    // stay below; the cursor marks the seam in column 151.
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(150, 'a') + std::string(10, 'b'), std::string(10, 'b')}));
    EXPECT_EQ(line_number(), 1);
    EXPECT_EQ(column(), 151);

    // A full previous line takes nothing: a beep, both lines stay.
    text({std::string(160, 'a'), "b"}, 2, 1);
    platform::screen().bells = 0;
    press(KEY_BACKSPACE);
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(160, 'a'), "b"}));
    EXPECT_EQ(platform::screen().bells, 1u);

    // Backspace removes the "b" left of the cursor and steps back; Delete then takes the "c" under
    // the cursor without moving.
    text({"abc"}, 1, 3);
    press(KEY_BACKSPACE);
    EXPECT_EQ(lines()[0], "ac");
    EXPECT_EQ(column(), 2);
    press(KEY_DELETE);
    EXPECT_EQ(lines()[0], "a");
    text({"abc"}, 1, 9);
    press(KEY_DELETE);
    EXPECT_EQ(lines()[0], "abc");
    EXPECT_TRUE(state().modified);
}

TEST_F(EditorCommandsTest, DeleteAndInsertLineAtTheEnds) {
    // The text always keeps at least one line, so deleting the only one does nothing and leaves
    // the text unmodified.
    text({"single"});
    press(ALT_D);
    EXPECT_EQ(lines(), std::vector<std::string>{"single"});
    EXPECT_FALSE(state().modified);

    text({"a", "b", "c"}, 3, 1);
    press(ALT_D);
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(line_number(), 2);
    // The line number and the pointer to the current line are separate state, and both must move
    // up when the last line goes.
    EXPECT_EQ(line_string(*state().current), "b");

    text({"a", "b", "c"}, 1, 1);
    press(ALT_D);
    EXPECT_EQ(lines(), (std::vector<std::string>{"b", "c"}));
    // With the first line gone, its successor takes over as current.
    EXPECT_EQ(line_string(*state().current), "b");

    text({"a", "b"}, 1, 1);
    press(ALT_N);
    EXPECT_EQ(lines(), (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(line_number(), 1);
    // The new line goes in above the cursor line, so the start of the text must now point to it.
    EXPECT_EQ(state().current, state().first);
    EXPECT_TRUE(state().modified);
}

struct WordCase {
    std::string line;
    int from;
    int key;
    int to;
};

TEST_F(EditorCommandsTest, WordLeftAndRightOverBlanksAndTabs) {
    // Ctrl-Right passes the rest of the word and the blanks and tabs after it: in "one \t two" the
    // next word starts in column 7. Without a next word it stops just after the end, column 8 for
    // seven characters. Ctrl-Left goes to the start of the word it is in, or of the one before if
    // already there.
    const WordCase cases[] = {
        {"one two", 1, CTRL_RIGHT, 5},
        {"one \t two", 2, CTRL_RIGHT, 7},
        {"one two", 5, CTRL_RIGHT, 8},    // the last word: after the end
        {"one  ", 1, CTRL_RIGHT, 6},
        {"one two", 7, CTRL_LEFT, 5},
        {"one \t two", 7, CTRL_LEFT, 1},
        {"one two", 5, CTRL_LEFT, 1},
        {"one two", 1, CTRL_LEFT, 1},
        {" one", 5, CTRL_LEFT, 1},     // the blank in column 1 stays
        {"one", 20, CTRL_LEFT, 1},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE("\"" + c.line + "\" from " + std::to_string(c.from));
        text({c.line}, 1, c.from);
        press(c.key);
        EXPECT_EQ(column(), c.to);
    }
}

struct FindCase {
    const char* what;
    std::vector<std::string> lines;
    int from_line;
    std::string search;
    // Where the match starts, counted from 1.
    int line, column;   // 0: not found
};

TEST_F(EditorCommandsTest, FindWithQuestionMarkIgnoringCase) {
    // Only ? stands for any character; the X in "hoXse" is taken literally and fails. The search
    // runs from the current line down and does not return to the top.
    const FindCase cases[] = {
        {"? in the third place, other case", {"xx", "the HOUSE"}, 1, "hoXse", 0, 0},
        {"? matches any character", {"xx", "the HOUSE"}, 1, "ho?se", 2, 5},
        {"a match in column 1", {"House"}, 1, "hou", 1, 1},
        {"a match on the last line", {"a", "b", "end here"}, 1, "here", 3, 5},
        {"from the current line on", {"here", "b"}, 2, "here", 0, 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.what);
        text(c.lines, c.from_line, 1);
        platform::screen().bells = 0;
        // Queued before the key, because the dialog opened by Alt-F reads its answer at once.
        script(c.search + "\r");
        press(ALT_F);
        if (c.line == 0) {
            EXPECT_EQ(platform::screen().bells, 1u);
            // A failed search leaves the cursor on its line.
            EXPECT_EQ(line_number(), c.from_line);
        } else {
            EXPECT_EQ(line_number(), c.line);
            EXPECT_EQ(column(), c.column);
        }
    }
    // The search text is kept (in upper case) and offered again; an empty answer beeps.
    text({"abc abc"}, 1, 1);
    script("b\r");
    press(ALT_F);
    EXPECT_EQ(state().search_text, "B");
    EXPECT_EQ(column(), 2);
    // Enter alone accepts the offered "B". The search finds column 2 again and does not step on to
    // the "b" in column 6.
    script("\r");
    press(ALT_F);
    EXPECT_EQ(column(), 2);   // the same match again
    platform::screen().bells = 0;
    // The offered text is one character long, so a single Backspace empties the field.
    script_keys({KEY_BACKSPACE, KEY_ENTER});
    press(ALT_F);
    EXPECT_EQ(platform::screen().bells, 1u);
}

struct NumberCase {
    int key;
    std::string answer;
    int expected;
};

TEST_F(EditorCommandsTest, NumberDialogsTakeOnlyNumbersInRange) {
    // Accepted ranges, tested at both edges where a refusal is possible: left margin up to 39,
    // right margin 31 to 159, tab width 3 to 19. A refused answer leaves the value set before the
    // dialog: 1, 65 or 4.
    const NumberCase cases[] = {
        {ALT_L, "0", 1},  {ALT_L, "40", 1}, {ALT_L, "ab", 1}, {ALT_L, "39", 39}, {ALT_L, "5", 5},
        {ALT_R, "30", 65}, {ALT_R, "160", 65}, {ALT_R, "31", 31}, {ALT_R, "159", 159},
        {ALT_T, "2", 4},  {ALT_T, "20", 4}, {ALT_T, "3", 3},  {ALT_T, "19", 19},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Set anew for each case, so a value accepted earlier cannot pass for the result of this
        // one.
        state().left_margin = 1;
        state().right_margin = 65;
        state().tab_width = 4;
        text({""});
        // Escape empties the pre-filled field; the answer is typed in its place.
        script_keys({KEY_ESCAPE});
        script(c.answer + "\r");
        press(c.key);
        const EditorState& s = state();
        EXPECT_EQ(c.key == ALT_L ? s.left_margin : c.key == ALT_R ? s.right_margin : s.tab_width, c.expected);
    }
}

struct DiscardCase {
    std::string answer;
    bool leaves;
};

TEST_F(EditorCommandsTest, DiscardQuestionTakesABeginningOfYes) {
    const std::string yes = msg_text(texts(), MSG_YES);
    // The answer must be a beginning of the catalogue's word for yes, in either case of letters.
    // "yx" starts well but goes on wrongly, and an empty answer counts as no.
    const DiscardCase cases[] = {
        {yes.substr(0, 1), true},
        {std::string(1, char(std::toupper(static_cast<unsigned char>(yes[0])))), true},
        {yes, true},
        {"yx", false},
        {msg_text(texts(), MSG_NO), false},
        {"", false},
    };
    for (const DiscardCase& c : cases) {
        SCOPED_TRACE("\"" + c.answer + "\"");
        text({"x"});
        // The typed character marks the text as modified, which is what makes Alt-X ask.
        type("y");
        script_keys({KEY_ESCAPE});
        script(c.answer + "\r");
        press(ALT_X);
        EXPECT_EQ(state().quit, c.leaves);
        // Leaving also clears the modified flag; staying keeps the change and the flag.
        EXPECT_EQ(state().modified, !c.leaves);
    }
    text({"x"});
    press(ALT_X);   // unchanged: no question
    EXPECT_TRUE(state().quit);
}

TEST_F(EditorCommandsTest, CursorKeysOfBothBlocksAndPaging) {
    std::vector<std::string> many;
    for (int i = 1; i <= 100; ++i) many.push_back("line " + std::to_string(i));
    text(many, 1, 3);
    press({KEY_DOWN, KEY_DOWN + KEY_GREY_FLAG});
    EXPECT_EQ(line_number(), 3);
    press(KEY_UP + KEY_SHIFT_FLAG);   // Shift with a cursor key is no command
    EXPECT_EQ(line_number(), 3);
    press(KEY_PGDN);
    // A page is 21 lines: from 3 to 24, then to 45.
    EXPECT_EQ(line_number(), 24);
    press(KEY_PGDN + KEY_GREY_FLAG);
    EXPECT_EQ(line_number(), 45);
    EXPECT_EQ(state().top_line, 24);
    press(KEY_PGUP);
    EXPECT_EQ(line_number(), 25);
    press(CTRL_PGDN);
    EXPECT_EQ(line_number(), 100);
    EXPECT_EQ(line_string(*state().current), "line 100");
    EXPECT_EQ(state().top_line, 79);
    press(CTRL_PGUP + KEY_GREY_FLAG);
    EXPECT_EQ(line_number(), 1);
    EXPECT_EQ(state().top_line, 1);
    // The column survived all the vertical moves since the start.
    EXPECT_EQ(column(), 3);
    press({KEY_END});
    EXPECT_EQ(column(), 7);
    press({KEY_HOME + KEY_GREY_FLAG});
    EXPECT_EQ(column(), 1);
    press(KEY_LEFT);
    EXPECT_EQ(column(), 1);
    // More presses than there are columns, to show that the cursor stops at 160.
    for (int i = 0; i < 200; ++i) press(KEY_RIGHT);
    EXPECT_EQ(column(), 160);
    // Moving about never counts as a change.
    EXPECT_FALSE(state().modified);
}

TEST_F(EditorCommandsTest, InsertKeySwitchesModeAndCursorShape) {
    text({""});
    press(KEY_INSERT);
    // The mode shows in three places that must change together: the flag, the cursor shape and the
    // letter in the top row.
    EXPECT_TRUE(state().insert_mode);
    EXPECT_EQ(platform::screen().cursor_first, 5);
    EXPECT_EQ(platform::screen().cursor_last, 12);
    EXPECT_EQ(ch(77, 1), 'I');
    press(KEY_INSERT + KEY_GREY_FLAG);
    EXPECT_FALSE(state().insert_mode);
    EXPECT_EQ(ch(77, 1), ' ');
    press(ALT_W);
    EXPECT_FALSE(state().word_wrap);
    EXPECT_EQ(ch(76, 1), ' ');
    EXPECT_EQ(ch(1, 2), 205);   // no margin marks without word wrap
    EXPECT_EQ(ch(65, 2), 207);
}

TEST_F(EditorCommandsTest, HelpScreenShowsItsTextsAndRestoresTheScreen) {
    text({"keep me"});
    std::vector<platform::Cell> before = platform::save_rect(1, 1, 80, 25);
    // The key that closes the help screen; it must be waiting before F1 is pressed.
    script(" ");
    press(KEY_F1);
    EXPECT_EQ(platform::save_rect(1, 1, 80, 25), before);
}

// Every change undone in turn, back to the text as it was, byte for byte: typing
// with wrap, Enter, joins, Del, Tab, line commands, cut and paste, in both modes.
TEST_F(EditorCommandsTest, UndoTakesBackEveryChangeInTurn) {
    state().insert_mode = true;
    text({"first line", "second line of the text", "", "a long line that is a piece"}, 2, 8);
    state().first->prev->prev->joins_next = true;   // lines 3 and 4: one line of a file
    // Adds "+" to each line whose joins_next is set, so a lost flag shows up as a difference even
    // where the text agrees.
    auto snapshot = [] {
        std::vector<std::string> out = lines();
        const LineNode* line = state().first;
        for (int i = 0; i < state().line_count; ++i, line = line->next) out[size_t(i)] += line->joins_next ? "+" : "";
        return out;
    };
    // Holds the text after each key that changed it, the starting text first. Keys that only move
    // the cursor or switch the mode add nothing, and they must not cost an undo step either.
    std::vector<std::vector<std::string>> states{snapshot()};
    auto run = [&](std::initializer_list<int> keys) {
        for (int k : keys) {
            press(k);
            if (snapshot() != states.back()) states.push_back(snapshot());
        }
    };
    auto run_text = [&](const std::string& chars) {
        for (unsigned char c : chars) run({int(c)});
    };
    // Characters go in one at a time, so a character and the wrap it causes make one state and
    // must be undone by a single Alt-U.
    run_text("inserted words that run on past the right margin so that the line wraps twice over");
    run({KEY_ENTER, KEY_BACKSPACE, KEY_BACKSPACE, KEY_HOME, KEY_BACKSPACE, KEY_DELETE, KEY_TAB});
    // Covers deleting, inserting, cutting twice and pasting lines, then switches to overwrite mode
    // so that the next text replaces characters.
    run({KEY_DOWN, ALT_D, ALT_N, ALT_K, ALT_K, KEY_UP, ALT_P, KEY_INSERT});
    run_text("over");
    run({KEY_END, KEY_ENTER, CTRL_PGDN, KEY_BACKSPACE, ALT_K});
    run_text(std::string(150, 'z'));   // more than a hundred changes in a row
    ASSERT_GT(states.size(), 160u);
    // Walks back from the newest state: undoing change k must give state k - 1. The assertion
    // stops at the first mismatch, since every later one would follow from it.
    for (size_t k = states.size() - 1; k > 0; --k) {
        press(ALT_U);
        ASSERT_EQ(snapshot(), states[k - 1]) << "after undoing change " << k;
    }
    platform::screen().bells = 0;
    press(ALT_U);   // nothing left to undo
    EXPECT_EQ(snapshot(), states.front());
    EXPECT_EQ(platform::screen().bells, 1u);
}

TEST_F(EditorCommandsTest, CutLinesInARowArePastedTogether) {
    // The cursor starts on "b", so two cuts in a row take "b" and "c" together.
    text({"a", "b", "c", "d", "e"}, 2);
    press({ALT_K, ALT_K});
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "d", "e"}));
    EXPECT_EQ(line_number(), 2);
    press({KEY_UP, ALT_P});
    // Cut lines go in above the cursor line, in their old order.
    EXPECT_EQ(lines(), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    EXPECT_EQ(line_string(*state().current), "a");          // the cursor stays on its line
    press(ALT_P);                                           // the cut lines stay for another paste
    EXPECT_EQ(lines(), (std::vector<std::string>{"b", "c", "b", "c", "a", "d", "e"}));
    // A cut after another key starts the cut lines anew; the only line is emptied.
    press({CTRL_PGDN, ALT_K, KEY_UP, ALT_K});
    press(ALT_P);
    EXPECT_EQ(lines(), (std::vector<std::string>{"b", "c", "b", "c", "a", "d"}));
    text({"only"});
    // Cutting the only line leaves an empty one in its place, and the paste goes above it.
    press({ALT_K, ALT_P});
    EXPECT_EQ(lines(), (std::vector<std::string>{"only", ""}));
}

// An editor works on the pieces it is given and on no others: keys and undo on a text
// of its own leave the test Context's editor as it was.
TEST_F(EditorCommandsTest, AnEditorWorksOnlyOnItsOwnPieces) {
    text({"context"});
    EditorState other_state;
    TextStore other_text;
    TypingState other_typing;
    // Settings, texts and console are the test Context's own; only the state, the text store and
    // the typing state are separate, so any leak between editors must show in those.
    const Editor other{test_context().settings, texts(), other_state, other_text, other_typing, test_context().console};
    const std::string start[] = {"other"};
    set_text_lines(other, start, 1);
    other_state.insert_mode = true;
    // Four characters make four undo steps; Alt-U takes back the blank, leaving "new" before
    // "other", the cursor in column 4 and three steps.
    for (char c : std::string("new ")) edit_key(other, c);
    edit_key(other, ALT_U);
    EXPECT_EQ(line_string(*other_state.first), "newother");
    EXPECT_EQ(other_state.cursor_column, 4);
    EXPECT_EQ(other_state.undo.size(), 3u);
    EXPECT_EQ(lines(), std::vector<std::string>{"context"});
    EXPECT_EQ(column(), 1);
    EXPECT_FALSE(state().modified);
    EXPECT_TRUE(state().undo.empty());
    // These lines were loaded here by hand, so they are released here, while the state and store
    // that hold them still exist.
    free_text(other);
}

}  // namespace
