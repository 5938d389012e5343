// Loading and saving in the editor: pieces of 158, line ends of both transports,
// files that are not text, the line budget, saving only when changed, the atomic
// save that keeps the mode, a failed save that keeps the editor open, and the
// alias file editor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ruvex/core/version.h"
#include "ruvex/send/alias.h"
#include "notepad_fixture.h"
#include "support/fresh_context.h"

namespace {

class EditorFileTest : public EditorTest {
protected:
    std::string path(const char* name = "text") { return (dir / name).string(); }
    // Runs the whole editor on a file with scripted keys.
    void edit(const std::string& file, std::initializer_list<int> keys, const std::string& typed = "") {
        for (unsigned char c : typed) platform::key_script_push(platform::event_for_code(c));
        for (int k : keys) platform::key_script_push(platform::event_for_code(k));
        edit_file(ed(), file, nullptr);
    }
    // The rows of the editor's screen drawn afresh from the first line.
    std::vector<std::string> first_screen() {
        use_screen(25, 80);
        EditorState& s = state();
        s.cursor_line = s.cursor_column = s.top_line = s.left_column = 1;
        s.current = s.first;
        draw_status_line(ed());
        draw_ruler(ed());
        draw_text_area(ed());
        place_cursor(ed());
        std::vector<std::string> rows;
        for (int y = 1; y <= 25; ++y) rows.push_back(row(y));
        return rows;
    }
};

struct LoadCase {
    const char* what;
    Transport transport;
    std::string file;
    std::vector<std::string> lines;
    std::string saved;   // after a change that is undone (x typed, then deleted)
};

TEST_F(EditorFileTest, LoadsInPiecesAndSavesEveryFileLineWhole) {
    const std::string l400 = std::string(158, 'a') + std::string(158, 'b') + std::string(84, 'c');
    const std::string l158(158, 'e');
    const LoadCase cases[] = {
        {"a 400-character line: 158, 158 and 84",
         TRANSPORT_UUCP,
         l400 + "\n",
         {std::string(158, 'a'), std::string(158, 'b'), std::string(84, 'c')},
         l400 + "\n"},
        {"a line of exactly 158 stays one line", TRANSPORT_UUCP, l158 + "\nz\n", {l158, "z"}, l158 + "\nz\n"},
        {"NUL bytes and a lone CR are characters",
         TRANSPORT_UUCP,
         std::string("a\0b\rc\n", 6) + "d\n",
         {std::string("a\0b\rc", 5), "d"},
         std::string("a\0b\rc\n", 6) + "d\n"},
        {"CR LF under UUCP loses the CR", TRANSPORT_UUCP, "ab\r\ncd\r\n", {"ab", "cd"}, "ab\ncd\n"},
        {"packet radio keeps CR LF", TRANSPORT_HAM, "ab\r\ncd\r\n", {"ab", "cd"}, "ab\r\ncd\r\n"},
        {"no line end at the end gains one", TRANSPORT_UUCP, "ab\ncd", {"ab", "cd"}, "ab\ncd\n"},
        {"an empty file is one empty line", TRANSPORT_UUCP, "", {""}, "\n"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        test_context().settings.transport = c.transport;
        write_file(path(), c.file);
        ASSERT_TRUE(load_text(ed(), path()));
        EXPECT_EQ(lines(), c.lines);
        free_text(ed());
        edit(path(), {KEY_END, KEY_DELETE, ALT_Q});   // Del after the end: no change, but modified
        EXPECT_EQ(read_file(path()), c.saved);
    }
}

// A file line loaded in pieces stays one line of the file through any edit: here
// the 275-character definition of an alias file (pieces of 158 and 117).
struct PiecesCase {
    const char* what;
    std::vector<int> keys;   // characters and commands, in order
    std::string big_after;   // what becomes of the long line
};

TEST_F(EditorFileTest, ALineLoadedInPiecesIsSavedAsOneLine) {
    std::string big = "big";
    for (int i = 0; i <= 16; ++i) big += " user" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@host.org";
    ASSERT_EQ(big.size(), 275u);
    const std::string head = "# aliases\n", tail = "next n@x\n";
    std::string typed_in = big;
    typed_in.insert(158, "Z");
    const PiecesCase cases[] = {
        {"an edit on another line", {KEY_END, 'x', KEY_BACKSPACE, ALT_Q}, big},
        {"an edit in the second piece", {KEY_DOWN, KEY_DOWN, KEY_HOME, 'Z', ALT_Q}, typed_in},
        {"the last piece deleted", {KEY_DOWN, KEY_DOWN, ALT_D, ALT_Q}, big.substr(0, 158)},
        {"Enter in the first piece ends the file line there",
         {KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER, ALT_Q},
         "big\n" + big.substr(3)},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.what);
        state().insert_mode = true;
        write_file(path(), head + big + "\n" + tail);
        ASSERT_TRUE(load_text(ed(), path()));
        EXPECT_EQ(lines(), (std::vector<std::string>{"# aliases", big.substr(0, 158), big.substr(158), "next n@x"}));
        free_text(ed());
        for (int k : c.keys) platform::key_script_push(platform::event_for_code(k));
        edit_file(ed(), path(), nullptr);
        EXPECT_EQ(read_file(path()), head + c.big_after + "\n" + tail);
    }
}

// The save keeps what the file is to the system: a file without write permission is
// refused with a message, and a file with other names or another owner is rewritten
// in place so that the names and the owner stay.
TEST_F(EditorFileTest, SaveRefusesAReadOnlyFileAndKeepsLinksAndOwner) {
    state().insert_mode = true;
    write_file(path("ro"), "fixed\n");
    ::chmod(path("ro").c_str(), 0444);
    platform::key_script_push(platform::event_for_code('x'));
    for (int k : std::vector<int>{ALT_Q, ALT_X, KEY_ESCAPE, 'y', KEY_ENTER})
        platform::key_script_push(platform::event_for_code(k));
    edit_file(ed(), path("ro"), nullptr);
    EXPECT_EQ(read_file(path("ro")), "fixed\n");
    EXPECT_NE(row(24).find("Not saved (" + std::string(std::strerror(EACCES)) + ")"), std::string::npos) << row(24);
    struct stat st;
    ASSERT_EQ(::stat(path("ro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    write_file(path("one"), "old text\n");
    ASSERT_EQ(::link(path("one").c_str(), path("two").c_str()), 0);
    struct stat before;
    ASSERT_EQ(::stat(path("one").c_str(), &before), 0);
    edit(path("one"), {ALT_Q}, "new ");
    EXPECT_EQ(read_file(path("one")), "new old text\n");
    EXPECT_EQ(read_file(path("two")), "new old text\n");
    ASSERT_EQ(::stat(path("one").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_nlink, 2u);
    // Shorter than before: cut to its new length.
    edit(path("two"),
         {KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, ALT_Q});
    EXPECT_EQ(read_file(path("one")), "text\n");

    if (::geteuid() == 0) {
        write_file(path("theirs"), "abc\n");
        ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
        edit(path("theirs"), {ALT_Q}, "z");
        EXPECT_EQ(read_file(path("theirs")), "zabc\n");
        ASSERT_EQ(::stat(path("theirs").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // No copy is left beside them.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, ::geteuid() == 0 ? 4 : 3);
}

TEST_F(EditorFileTest, NothingIsWrittenWhenNothingChanged) {
    edit(path("new"), {KEY_DOWN, KEY_RIGHT, ALT_Q});
    EXPECT_FALSE(fs::exists(path("new")));
    write_file(path(), "same\r\r\n");
    fs::last_write_time(path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto before = fs::last_write_time(path());
    edit(path(), {KEY_END, ALT_Q});
    EXPECT_EQ(fs::last_write_time(path()), before);
    // Alt+X after a change, confirmed: the file stays as it was.
    edit(path(), {ALT_X, KEY_ESCAPE, 'y', KEY_ENTER}, "typed");
    EXPECT_EQ(read_file(path()), "same\r\r\n");
}

TEST_F(EditorFileTest, TypedTextIsSavedKeepingTheMode) {
    state().insert_mode = true;
    write_file(path(), "old\n");
    ::chmod(path().c_str(), 0640);
    edit(path(), {KEY_ENTER, ALT_Q}, "new ");
    EXPECT_EQ(read_file(path()), "new old\n\n");
    struct stat st;
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No work file is left beside it.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A new file gets the usual mode of new files.
    edit(path("fresh"), {ALT_Q}, "x");
    ASSERT_EQ(::stat(path("fresh").c_str(), &st), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(EditorFileTest, ASymbolicLinkStaysALink) {
    state().insert_mode = true;
    write_file(path("real"), "a\n");
    fs::create_symlink(path("real"), path("link"));
    edit(path("link"), {ALT_Q}, "b");
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(read_file(path("real")), "ba\n");
}

TEST_F(EditorFileTest, AFailedSaveSaysSoAndKeepsTheText) {
    const fs::path sub = dir / "gone";
    fs::create_directories(sub);
    const std::string file = (sub / "text").string();
    write_file(file, "keep\n");
    // The directory disappears while the text is edited: the save cannot be made.
    // The editor stays open; Alt+X then leaves without saving.
    platform::key_script_push(platform::event_for_code('x'));
    platform::key_script_push(platform::event_for_code(ALT_Q));
    platform::key_script_push(platform::event_for_code(ALT_X));
    platform::key_script_push(platform::event_for_code(KEY_ESCAPE));
    platform::key_script_push(platform::event_for_code('y'));
    platform::key_script_push(platform::event_for_code(KEY_ENTER));
    // The first key removes the directory through a second script stage: run the
    // loading by hand first, then the editor.
    fs::remove_all(sub);
    fs::create_directories(sub);
    write_file(file, "keep\n");
    ::chmod(sub.c_str(), 0555);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Root writes into read-only directories: make the save fail by taking the
        // directory away after loading instead.
        ASSERT_TRUE(load_text(ed(), file));
        fs::remove_all(sub);
        EditorState& s = state();
        s.current = s.first;
        s.cursor_line = s.cursor_column = 1;
        s.insert_mode = true;
        type("x");
        EXPECT_FALSE(save_text(ed(), file));
        EXPECT_EQ(lines(), std::vector<std::string>{"xkeep"});
        platform::key_script_clear();
        return;
    }
    edit_file(ed(), file, nullptr);
    EXPECT_EQ(read_file(file), "keep\n");
    EXPECT_NE(row(24).find("Not saved ("), std::string::npos) << row(24);
    ::chmod(sub.c_str(), 0755);
}

TEST_F(EditorFileTest, ATenMegabyteFileLoadsWithinTheDefaultBudget) {
    std::string text;
    const std::string line = std::string(59, 'm') + "\n";
    while (text.size() < 10u << 20) text += line;
    write_file(path(), text);
    ASSERT_TRUE(load_text(ed(), path()));
    EXPECT_EQ(state().line_count, int(text.size() / line.size()));
    ASSERT_TRUE(save_text(ed(), path()));
    EXPECT_TRUE(read_file(path()) == text);
    // Lines changed here and there among the pieces the save writes and sends on to
    // the disk: every other byte as it was.
    std::string expected;
    const int count = state().line_count;
    for (int number = 1; number <= count; ++number) {
        const bool change = number == 3 || number == 50001 || number == 50002 || number == count;
        if (change) set_line_text(line_at(state(), number), "changed " + std::to_string(number));
        expected += change ? "changed " + std::to_string(number) + "\n" : line;
    }
    ASSERT_TRUE(save_text(ed(), path()));
    EXPECT_TRUE(read_file(path()) == expected);
}

// A large file's first screen is shown before the rest of it is made into lines: the
// first lines stand as a whole text of their own (its end linked to its start), the
// walk stops only at the end of a file line, and the rest then joins them, giving
// what a load of the whole gives. A file the budget may not hold is made whole first.
struct FirstLinesCase {
    const char* what;
    Transport transport;
    std::string file;
    int64_t budget_lines;   // 0: the default budget
    int made_first;         // lines standing before the rest is made
};

TEST_F(EditorFileTest, TheFirstLinesStandAsATextUntilTheRestIsMade) {
    constexpr int64_t FIRST = 25;   // as many as the screen has rows
    std::string numbered, crlf;
    for (int i = 1; i <= 1000; ++i) numbered += "line " + std::to_string(i) + "\n";
    for (int i = 1; i <= 300; ++i) crlf += "alias" + std::to_string(i) + " u@h\r\n";
    const std::string pieces = numbered.substr(0, numbered.find("line 25\n")) + std::string(400, 'p') + "\n" + numbered;
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "l\n";
    const FirstLinesCase cases[] = {
        {"short lines", TRANSPORT_UUCP, numbered, 0, 25},
        {"a line in pieces is made whole", TRANSPORT_UUCP, pieces, 0, 27},
        {"packet radio line ends", TRANSPORT_HAM, crlf, 0, 25},
        {"a file the budget may not hold", TRANSPORT_UUCP, hundred, 100, 100},
    };
    for (const FirstLinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        test_context().settings.transport = c.transport;
        ed().text.memory_budget = c.budget_lines ? c.budget_lines * LINE_RECORD_SIZE : DEFAULT_MEMORY_BUDGET;
        write_file(path(), c.file);
        ASSERT_TRUE(load_text(ed(), path()));
        const std::vector<std::string> whole = lines();
        const std::vector<std::string> screen = first_screen();
        ASSERT_TRUE(load_text_start(ed(), path(), FIRST));
        EXPECT_EQ(state().line_count, c.made_first);
        EXPECT_EQ(lines(), std::vector<std::string>(whole.begin(), whole.begin() + c.made_first));
        EXPECT_EQ(state().first->prev->next, state().first);
        EXPECT_EQ(line_at(state(), c.made_first)->next, state().first);
        EXPECT_EQ(first_screen(), screen);
        finish_load(ed());
        EXPECT_EQ(lines(), whole);
        EXPECT_EQ(state().first->prev, line_at(state(), int(whole.size())));
        finish_load(ed());   // nothing left: nothing changes
        EXPECT_EQ(lines(), whole);
        free_text(ed());
    }
}

// The whole editor on a file larger than its first screen: the keys waiting when the
// first screen shows act on the whole text.
TEST_F(EditorFileTest, KeysWaitingWhenTheFirstScreenShowsActOnTheWholeText) {
    state().insert_mode = true;
    std::string file;
    for (int i = 1; i <= 3000; ++i) file += "line " + std::to_string(i) + "\n";
    write_file(path(), file);
    for (int k : {int(CTRL_PGDN), int(KEY_END), int(' '), int('e'), int('n'), int('d'), int(ALT_Q)})
        platform::key_script_push(platform::event_for_code(k));
    edit_file(ed(), path(), nullptr);
    EXPECT_EQ(read_file(path()), file.substr(0, file.size() - 1) + " end\n");
}

TEST_F(EditorFileTest, LineBudgetRefusesALargerFileUntouched) {
    ed().text.memory_budget = 10 * LINE_RECORD_SIZE;
    std::string ten, eleven;
    for (int i = 0; i < 10; ++i) ten += "l\n";
    eleven = ten + "x\n";
    write_file(path(), eleven);
    edit(path(), {'z', ALT_Q});
    EXPECT_EQ(read_file(path()), eleven);
    EXPECT_EQ(row(24).find(msg_text(texts(), MSG_NO_MEMORY)) != std::string::npos, true) << row(24);
    EXPECT_EQ(state().first, nullptr);
    platform::key_script_clear();
    write_file(path(), ten);
    ASSERT_TRUE(load_text(ed(), path()));
    EXPECT_EQ(state().line_count, 10);
    // A long line counts each of its pieces.
    write_file(path(), std::string(158 * 11, 'w') + "\n");
    EXPECT_FALSE(load_text(ed(), path()));
}

// A file that exists but cannot be read is not edited: an empty text saved over it
// would lose it. (As root every regular file is readable, so the cases are a path
// that is not a regular file and one whose directory part is a file.)
TEST_F(EditorFileTest, UnreadableFileIsNotEditedNorReplaced) {
    write_file(path("plain"), "keep me\n");
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"a directory", path("folder")},
        {"below a regular file", path("plain") + "/inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(load_text(ed(), c.file));
        EXPECT_EQ(state().first, nullptr);
        EXPECT_NE(row(24).find(c.file), std::string::npos) << row(24);
        platform::key_script_clear();
        edit(c.file, {'z', ALT_Q});
        platform::key_script_clear();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(read_file(path("plain")), "keep me\n");
}

TEST_F(EditorFileTest, AliasFileIsCreatedWithItsCommentLine) {
    test_context().settings.home_dir = dir.string();
    test_context().settings.transport = TRANSPORT_HAM;
    platform::key_script_push(platform::event_for_code(ALT_Q));
    const Outcome<AliasEditStatus> started = edit_alias_file(ed());
    EXPECT_EQ(started.status, AliasEditStatus::edited);
    EXPECT_TRUE(started.text.empty());
    const std::string text = read_file(dir / "alias");
    const std::string start = "# Alias file started by " + std::string(VERSION_TEXT) + " on ";
    ASSERT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(text.size(), start.size() + 24 + 2);   // asctime's 24 characters, CR LF
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

    // Edited: the new line is saved after it.
    platform::key_script_push(platform::event_for_code(CTRL_PGDN));
    platform::key_script_push(platform::event_for_code(KEY_ENTER));   // a new last line
    for (char c : std::string("team a@x b@y")) platform::key_script_push(platform::event_for_code(c));
    platform::key_script_push(platform::event_for_code(ALT_Q));
    EXPECT_TRUE(edit_alias_file(ed()).ok());
    EXPECT_EQ(read_file(dir / "alias"), text + "team a@x b@y\r\n");

    // Cannot be created: text 23 with the path, and no editing.
    test_context().settings.home_dir = (dir / "missing").string();
    const Outcome<AliasEditStatus> missing = edit_alias_file(ed());
    EXPECT_EQ(missing.status, AliasEditStatus::not_created);
    EXPECT_EQ(missing.text, msg_format(texts(), MSG_ALIAS_FILE_NOT_CREATED, (dir / "missing" / "alias").c_str()));
}

// An alias file the editor cannot load: its message is the result, which the main
// loop keeps on the message line through its redraw.
TEST_F(EditorFileTest, AnAliasFileThatCannotBeEditedSaysWhy) {
    test_context().settings.home_dir = dir.string();
    fs::create_directory(dir / "alias");
    const Outcome<AliasEditStatus> directory = edit_alias_file(ed());
    const std::string reason = (dir / "alias").string() + ": " + std::strerror(EISDIR);
    EXPECT_EQ(directory.status, AliasEditStatus::not_loaded);
    EXPECT_EQ(directory.text, msg_format(texts(), MSG_CANNOT_OPEN, reason.c_str()));
    fs::remove(dir / "alias");

    ed().text.memory_budget = 3 * LINE_RECORD_SIZE;
    write_file(dir / "alias", "a a@x\nb b@x\nc c@x\nd d@x\n");
    EXPECT_EQ(edit_alias_file(ed()).text, msg_text(texts(), MSG_NO_MEMORY));
}

// Changes undone to the last: the file is saved as it was, byte for byte.
TEST_F(EditorFileTest, EverythingUndoneSavesTheFileAsItWas) {
    const std::string file = "# head\r\n" + std::string(300, 'w') + "\r\nplain line\r\n\r\nlast";
    test_context().settings.transport = TRANSPORT_HAM;
    write_file(path(), file);
    std::vector<int> keys{KEY_DOWN, KEY_DOWN, KEY_INSERT, 'a',   'b',   KEY_ENTER, KEY_BACKSPACE, KEY_BACKSPACE,
                          ALT_D,    KEY_DOWN, ALT_K,      ALT_P, ALT_N, 'x',       KEY_UP,        KEY_BACKSPACE};
    const size_t changes = 12;
    for (size_t i = 0; i < changes; ++i) keys.push_back(ALT_U);
    keys.push_back(ALT_Q);
    for (int k : keys) platform::key_script_push(platform::event_for_code(k));
    edit_file(ed(), path(), nullptr);
    EXPECT_EQ(read_file(path()), file + "\r\n");   // the last line gains its line end
}

// A large file saved after one change: the unchanged stretches are written as they
// stand in the file, each line end made the line mode's own, the changed line in its
// place, a long line whole.
TEST_F(EditorFileTest, ALargeFileSavedAfterOneChangeHoldsEveryLineInPlace) {
    for (Transport transport : {TRANSPORT_UUCP, TRANSPORT_HAM}) {
        SCOPED_TRACE(transport == TRANSPORT_UUCP ? "UUCP" : "packet radio");
        test_context().settings.transport = transport;
        const std::string line_end = transport == TRANSPORT_HAM ? "\r\n" : "\n";
        std::string file, expected;
        const int count = 40000;
        for (int i = 0; i < count; ++i) {
            std::string text = "line " + std::to_string(i) + (i % 7 == 0 ? "" : " with some words after it");
            if (i == 20000) text = std::string(400, 'L');
            const char* ends[] = {"\n", "\r\n", "\n", "\r\n", "\n"};
            file += text + (i + 1 == count ? "" : ends[(i / 9000) % 5]);
            if (i == 30000) text = "X" + text;
            expected += text + line_end;
        }
        write_file(path(), file);
        // Line 30000 (from 0) of the file is the 30003rd of the editor (the long line is three).
        std::vector<int> keys{KEY_INSERT};
        platform::key_script_push(platform::event_for_code(CTRL_PGDN));
        for (int k = 0; k < 40002 - 30003; ++k) keys.push_back(KEY_UP);
        keys.push_back('X');
        keys.push_back(ALT_Q);
        for (int k : keys) platform::key_script_push(platform::event_for_code(k));
        state().insert_mode = false;
        edit_file(ed(), path(), nullptr);
        EXPECT_TRUE(read_file(path()) == expected);
    }
}

}  // namespace
