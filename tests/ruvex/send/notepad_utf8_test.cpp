// The editor under charset utf-8: typed characters kept as UTF-8 (also those code
// page 437 lacks), UTF-8 files shown as their characters and saved byte for byte,
// the cursor moving by characters, wide ones taking two columns, wrap counting
// columns.
#include "notepad_fixture.h"
#include "platform/utf8text.h"
#include "support/fresh_context.h"

namespace {

class EditorUtf8Test : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        test_context().settings.charset = CHARSET_UTF8;
    }
    std::string path(const char* name = "text") { return (dir / name).string(); }
    static char32_t cp(int x, int y) { return platform::cell_at(x, y).cp; }
};

TEST_F(EditorUtf8Test, TypedCharactersAreSavedAsUtf8) {
    state().insert_mode = true;
    // As the terminal sends them: é and ü have code page 437 bytes, € and 日 have none.
    platform::key_script_bytes("caf\xc3\xa9 \xc3\xbc \xe2\x82\xac \xe6\x97\xa5!");
    platform::key_script_push(platform::event_for_code(ALT_Q));
    edit_file(ed(), path(), nullptr);
    EXPECT_EQ(read_file(path()), "caf\xc3\xa9 \xc3\xbc \xe2\x82\xac \xe6\x97\xa5!\n");
}

TEST_F(EditorUtf8Test, AUtf8FileIsShownAsItsCharactersAndSavedByteForByte) {
    // Wide characters, a combining mark, a byte that is no UTF-8, and a line of more
    // than 158 columns whose characters take two and three bytes.
    std::string long_line;
    for (int i = 0; i < 60; ++i) long_line += "\xc3\xa9\xe6\x97\xa5\xe2\x82\xac";   // é 日 €: 4 columns
    const std::string file =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5\xe6\x9c\xac!\n"
        "e\xcc\x81 and \xff byte\n" +
        long_line + "\nlast\n";
    write_file(path(), file);
    ASSERT_TRUE(load_text(ed(), path()));
    ASSERT_EQ(state().line_count, 5);                   // the long line: 157 columns and 83
    EXPECT_EQ(line_width(ed().settings, *line_at(state(), 3)), 157);   // a wide character does not fit in 158
    EXPECT_EQ(line_width(ed().settings, *line_at(state(), 3)) + line_width(ed().settings, *line_at(state(), 4)), 240);
    state().current = state().first;
    draw_text_area(ed());
    EXPECT_EQ(cp(3, 3), U'\u00fc');
    EXPECT_EQ(ch(3, 3), 0x81);   // the code page 437 fallback stays
    EXPECT_EQ(cp(7, 3), U'\u65e5');
    EXPECT_EQ(cp(8, 3), platform::WIDE_RIGHT);
    EXPECT_EQ(cp(9, 3), U'\u672c');
    EXPECT_EQ(ch(11, 3), '!');
    EXPECT_EQ(cp(1, 4), U'\u00e9');   // e and the combining acute as one
    EXPECT_EQ(ch(2, 4), ' ');
    EXPECT_EQ(ch(7, 4), 0xFF);   // shown as its own glyph
    free_text(ed());
    // A change made and taken back on each line: the file comes back as it was.
    std::vector<int> keys{KEY_INSERT, ALT_W};   // no wrap at the end of the long lines
    for (int i = 0; i < 5; ++i) {
        keys.push_back(KEY_END);
        keys.push_back('x');
        keys.push_back(KEY_BACKSPACE);
        keys.push_back(KEY_DOWN);
    }
    keys.push_back(ALT_Q);
    for (int k : keys) platform::key_script_push(platform::event_for_code(k));
    edit_file(ed(), path(), nullptr);
    EXPECT_EQ(read_file(path()), file);
}

TEST_F(EditorUtf8Test, TheCursorMovesByCharactersAndWideOnesTakeTwoColumns) {
    state().insert_mode = true;
    text({"a\xe6\x97\xa5\xc3\xa9z"});   // a 日 é z: columns 1, 2-3, 4, 5
    press(KEY_END);
    EXPECT_EQ(column(), 6);
    const int lefts[] = {5, 4, 2, 1, 1};
    for (int expected : lefts) {
        press(KEY_LEFT);
        EXPECT_EQ(column(), expected);
    }
    press({KEY_RIGHT, KEY_RIGHT});
    EXPECT_EQ(column(), 4);
    press(KEY_DELETE);   // é
    EXPECT_EQ(lines(), std::vector<std::string>{"a\xe6\x97\xa5z"});
    press(KEY_BACKSPACE);   // 日 whole
    EXPECT_EQ(lines(), std::vector<std::string>{"az"});
    EXPECT_EQ(column(), 2);
    // Down onto the second half of a wide character: the cursor stands on it.
    text({"abcdef", "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"}, 1, 4);
    press(KEY_DOWN);
    EXPECT_EQ(column(), 3);
    // Overwrite puts a character in place of one, whatever their bytes.
    state().insert_mode = false;
    type("x");
    EXPECT_EQ(lines()[1], "\xe6\x97\xa5x\xe6\x97\xa5");
}

TEST_F(EditorUtf8Test, WrapCountsColumns) {
    state().insert_mode = true;
    text({""});
    std::string typed;
    for (int i = 0; i < 30; ++i) typed += "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac ";   // été 日本
    platform::key_script_bytes(typed);
    for (int key = read_key(&state().typed); key != KEY_NONE; key = read_key(&state().typed)) press(key);
    std::vector<std::string> got = lines();
    ASSERT_GT(got.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string& l = got[i];
        LineNode node;
        node.text = l.data();
        node.length = int(l.size());
        const size_t last = l.find_last_not_of(' ');
        node.length = last == std::string::npos ? 0 : int(last + 1);
        EXPECT_LE(line_width(ed().settings, node), 66) << l;
        if (i + 1 < got.size()) {
            EXPECT_GT(line_width(ed().settings, node), 55) << l;   // columns are counted, not bytes
        }
        joined += l;
    }
    EXPECT_EQ(joined, typed.substr(0, joined.size()));
}

// Many keys at random, in both charsets: no line ever holds more than 160 columns,
// under utf-8 every line stays whole characters, and undoing every change gives the
// text back as it was.
TEST_F(EditorUtf8Test, RandomKeysKeepLinesWholeAndUndoGoesBackToTheStart) {
    const std::vector<std::string> start{"first line with words", "\xe6\x97\xa5\xe6\x9c\xac and caf\xc3\xa9", "",
                                         std::string(150, 'w') + "\xe2\x82\xac\xe2\x82\xac", "last"};
    const int keys[] = {'a',        'b',        ' ',       0x82,   0x81,     KEY_ENTER, KEY_BACKSPACE, KEY_DELETE,
                        KEY_TAB,    KEY_LEFT,   KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_HOME,  KEY_END,       CTRL_LEFT,
                        CTRL_RIGHT, KEY_INSERT, ALT_D,     ALT_N,  ALT_K,    ALT_P,     ALT_U,         ALT_W};
    for (Charset charset : {CHARSET_UTF8, CHARSET_CP437}) {
        SCOPED_TRACE(charset == CHARSET_UTF8 ? "utf-8" : "cp437");
        test_context().settings.charset = charset;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        text(start);
        for (int i = 0; i < 900; ++i) {   // fewer changes than undo keeps
            const int key = keys[next() % (sizeof keys / sizeof keys[0])];
            if (key == ALT_U) continue;   // undo is taken at the end, all at once
            press(key);
            const LineNode* line = state().first;
            for (int n = 0; n < state().line_count; ++n, line = line->next) {
                ASSERT_LE(line_width(ed().settings, *line), LINE_CAPACITY) << "key " << key << " at " << i;
                if (charset == CHARSET_UTF8) {
                    const std::string_view t = line_view(*line);
                    for (size_t at = 0; at < t.size();) {
                        const platform::TextChar c = platform::next_text_char(t.substr(at));
                        ASSERT_TRUE(c.cp != 0 || static_cast<unsigned char>(t[at]) < 0x80)
                            << "a character cut at " << at << " of line " << n + 1 << " after key " << key;
                        at += c.size;
                    }
                }
            }
        }
        for (int i = 0; i < 4000 && !state().undo.empty(); ++i) press(ALT_U);
        EXPECT_TRUE(state().undo.empty());
        EXPECT_EQ(lines(), start);
    }
}

}  // namespace
