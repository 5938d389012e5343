// Body collection and the compose command: typed lines with the escape commands, the
// 80-character overflow, abandoning, the prepared reply text, a given file, the
// signature once per message, the outside editor, and the To/Cc/Subject prompts.
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/send/notepad.h"
#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

class ComposeTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test_context().settings.interactive = true;
        test_context().settings.edit = "builtin+";
    }
    // The texts of the test's Context.
    static const Catalogue& texts() { return test_context().catalogue; }
    BodyStatus collect(int& lines) { return collect_body(composer(), nullptr, lines, "a@x", "Subj").status; }
    // The compose command: how it ended, its text for the message line in buffer.
    std::string buffer;
    ComposeStatus compose(bool send_file, bool attach) {
        const Outcome<ComposeStatus> composed = compose_message(composer(), send_file, attach);
        buffer = composed.text;
        return composed.status;
    }
    // One row of the in-memory screen as text.
    static std::string screen_row(int y) {
        std::string text;
        for (int x = 1; x <= platform::screen().cols; ++x) text.push_back(char(platform::cell_at(x, y).ch));
        return text;
    }
    // Runs f on a full screen of the given width (memory only).
    template <class F>
    void on_screen(int cols, F f) {
        platform::screen_init(25, cols);
        platform::console_set_mode(platform::ConsoleMode::screen);
        f();
        platform::console_set_mode(platform::ConsoleMode::line);
    }
    // Everything written at the cursor while f runs.
    template <class F>
    std::string output_of(F f) {
        testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ComposeTest, TypedLinesAndALoneDotEnds) {
    type("first\r..dotted\r.\rnot reached\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "first\r\n.dotted\r\n");
    EXPECT_EQ(lines, 2);
    EXPECT_NE(out.find(msg_format(texts(), MSG_COMPOSE_INTRO, '.')), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_END_OF_TEXT)), std::string::npos);
    // The doubled escape shows nothing further.
    EXPECT_EQ(out.find(msg_text(texts(), MSG_CONTINUE)), std::string::npos);
}

TEST_F(ComposeTest, EscapeCommandsShowTheirTexts) {
    type(".?\r.x\r.m\r.m 1\r.r\r.p\rtail\r.\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_NE(out.find(msg_format(texts(), MSG_ESCAPE_HELP_HELP, '.')), std::string::npos);
    EXPECT_NE(out.find(msg_format(texts(), MSG_ESCAPE_HELP_QUIT, '.', '.', '.')), std::string::npos) << out;
    EXPECT_NE(out.find(msg_format(texts(), MSG_UNKNOWN_ESCAPE, '.', '.')), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_NO_MESSAGE_NUMBER)), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_NO_SUCH_MESSAGE)), std::string::npos);   // no mailbox open
    EXPECT_NE(out.find(msg_text(texts(), MSG_NO_FILE_NAME)), std::string::npos);
    // Every command but .q and the doubled escape is followed by the continue text.
    size_t count = 0;
    for (size_t p = out.find(msg_text(texts(), MSG_CONTINUE)); p != std::string::npos;
         p = out.find(msg_text(texts(), MSG_CONTINUE), p + 1))
        ++count;
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(body(), "tail\r\n");
}

TEST_F(ComposeTest, IncludeAMessageOfTheWorkingCopy) {
    // A working copy with two messages: 0 and 3 are no messages, 2 is included.
    ASSERT_TRUE(allocate_index(test_mailbox().index, 5));
    platform::DosFile wc = platform::dos_open((dir / "wc").string(), "w+", platform::LineMode::text);
    MessageIndex& idx = test_mailbox().index;
    platform::dos_write(wc, "From a Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody one\n");
    idx.entries[1].offset = platform::dos_tell(wc);
    platform::dos_write(wc, "From b Mon Jan  1 00:00:00 2024\nSubject: two\n\nbody two\n> kept as it is\n");
    idx.entries[2].offset = platform::dos_tell(wc);
    idx.count = 2;
    test_mailbox().scan.working_copy = &wc;
    type("before\r.m 0\r.m 3\r.m\t 2\r.m x\rafter\r.\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    test_mailbox().scan.working_copy = nullptr;
    bool read = idx.entries[1].status & STATUS_READ;
    idx.count = 0;
    size_t first = out.find(msg_text(texts(), MSG_NO_SUCH_MESSAGE));
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_NO_SUCH_MESSAGE), first + 1), std::string::npos);
    EXPECT_NE(out.find(msg_format(texts(), MSG_INCLUDING_MESSAGE, 2)), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_NO_MESSAGE_NUMBER)), std::string::npos);   // no number after "m"
    EXPECT_EQ(body(), "before\r\nbody two\r\n> kept as it is\r\nafter\r\n");
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(read);
}

TEST_F(ComposeTest, PrintShowsTheBodySoFar) {
    type("alpha\rbeta\r.p\r.\r");
    int lines = 0;
    std::string out = output_of([&] { collect(lines); });
    // The lines are echoed while being typed, so a search from the start would find that echo.
    // Searching from the ".p" on proves that the command itself printed them.
    size_t p = out.find(".p");
    ASSERT_NE(p, std::string::npos);
    EXPECT_NE(out.find("alpha\r\nbeta\r\n", p), std::string::npos) << out;
}

TEST_F(ComposeTest, ReadFileAndPattern) {
    write_file(dir / "notes.txt", "one\r\ntwo\x1a" "dropped\r\nthree");
    write_file(dir / "nb.txt", "");
    type(".r notes.txt\r.r n*.txt\r.r zz*.q\r.r missing.txt\r.\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "one\r\ntwo\r\nthree\r\n");
    EXPECT_NE(out.find(msg_format(texts(), MSG_READING_FILE, "notes.txt")), std::string::npos);
    EXPECT_NE(out.find(msg_format(texts(), MSG_FILES_MATCHING, "n*.txt") + "nb.txt          notes.txt       "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(msg_format(texts(), MSG_NO_FILE_MATCHES, "zz*.q")), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_FILE_NOT_OPENED)), std::string::npos);
}

TEST_F(ComposeTest, QuitAbandonsWithoutJobOrNumber) {
    write_file(home / "joe.sig", "sig\n");
    type("some text\r.q\r");
    std::string subject = "s";
    // Without a screen (command-line mode) the abandon text shows at the cursor.
    std::string out = output_of([&] {
        const Outcome<SendStatus> sent =
            send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                         "a@x", &subject, false);
        EXPECT_EQ(sent.status, SendStatus::abandoned);
        show_send_outcome(test_context().settings, test_context().console, sent);
    });
    EXPECT_NE(out.find(msg_text(texts(), MSG_ABANDONED) + "\r\n"), std::string::npos) << out;
    EXPECT_EQ(queue_files(), std::vector<std::string>{});   // no job, no sequence file
    EXPECT_FALSE(fs::exists(dir / "mailtext."));
    // The next message gets the signature again.
    type("next\r.\r");
    int lines = 0;
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), "next\r\nsig\r\n");
}

TEST_F(ComposeTest, OverflowOfAn85CharacterLine) {
    std::string typed(85, 'x');
    for (int i = 0; i < 85; ++i) typed[size_t(i)] = char('a' + i % 26);
    type(typed + "\r.\r");
    int lines = 0;
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), typed.substr(0, 80) + "\r\n" + typed.substr(80) + "\r\n");
    EXPECT_EQ(lines, 2);
}

// The overflowing line stays readable: the next line starts on the row below it,
// on the terminal in line mode and on a full screen of any width.
TEST_F(ComposeTest, OverflowingLineIsNotOverwrittenOnTheTerminal) {
    std::string typed;
    for (int i = 0; i < 85; ++i) typed.push_back(char('a' + i % 26));
    // An overflowing line, a line of exactly 80 characters and a short one: the exact fit must
    // neither be split nor leave an empty row behind it.
    type(typed + "\r" + std::string(80, 'y') + "\rz\r.\r");
    int lines = 0;
    std::string out = output_of([&] { collect(lines); });
    EXPECT_NE(out.find(typed.substr(0, 80) + "\r\n" + typed.substr(80) + "\r\n"), std::string::npos) << out;
    // A full line ended with Enter also ends its row.
    EXPECT_NE(out.find(std::string(80, 'y') + "\r\nz\r\n"), std::string::npos) << out;
}

TEST_F(ComposeTest, OverflowingLineOnTheFullScreen) {
    std::string typed;
    for (int i = 0; i < 85; ++i) typed.push_back(char('a' + i % 26));
    // At 80 columns the break falls on the screen edge. At 100 there is room for all 85
    // characters, yet the line must still break after 80, leaving 20 blanks in the row.
    for (int cols : {80, 100}) {
        on_screen(cols, [&] {
            type(typed + "\r" + std::string(80, 'y') + "\rz\r.\r");
            int lines = 0;
            collect(lines);
        });
        // Rows 1 and 2 hold the introduction; then one row per typed line.
        std::string pad(size_t(cols - 80), ' ');
        EXPECT_EQ(screen_row(3), typed.substr(0, 80) + pad) << cols;
        EXPECT_EQ(screen_row(4).substr(0, 5), typed.substr(80)) << cols;
        EXPECT_EQ(screen_row(5), std::string(80, 'y') + pad) << cols;
        EXPECT_EQ(screen_row(6)[0], 'z') << cols;
    }
    // The last round left the screen 100 columns wide, so the usual width is put back.
    platform::screen_init(25, 80);
}

TEST_F(ComposeTest, PrintOnTheFullScreenShowsNoEmptyLineAfterAFullRow) {
    on_screen(80, [&] {
        type(std::string(80, 'y') + "\rshort\r.p\r.\r");
        int lines = 0;
        collect(lines);
    });
    EXPECT_EQ(screen_row(5).substr(0, 2), ".p");
    EXPECT_EQ(screen_row(6), std::string(80, 'y'));
    EXPECT_EQ(screen_row(7).substr(0, 6), "short ");
    EXPECT_EQ(screen_row(8).substr(0, 10), msg_text(texts(), MSG_CONTINUE).substr(0, 10));
}

TEST_F(ComposeTest, PreparedReplyTextStartsTheBody) {
    write_file(dir / "!QWERTY.$$$", "> quoted\n> cut\x1ahere\n");
    test_context().composer.prepared_reply_waiting = true;
    type("answer\r.\r");
    int lines = 0;
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), "> quoted\r\n> cut\r\nanswer\r\n");
    EXPECT_FALSE(test_context().composer.prepared_reply_waiting);
    EXPECT_FALSE(fs::exists(dir / "!QWERTY.$$$"));
}

TEST_F(ComposeTest, PreparedReplyTakenInWholeIsLookedAtAgainAfterTheEditor) {
    // The prepared reply text, written as body lines, becomes the body file by its name
    // and its lines counted as they were written are not counted again; an editor that
    // changes its bytes in place (the same file, as long as before) makes them counted.
    write_file(dir / "ed.sh", "#!/bin/sh\nprintf '\\303\\251\\n\\n\\n' | dd of=\"$1\" conv=notrunc 2>/dev/null\n");
    fs::permissions(dir / "ed.sh", fs::perms::owner_all);
    test_context().settings.edit = (dir / "ed.sh").string();
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor);
        test_context().settings.use_ed = editor;
        platform::DosFile prepared = platform::dos_create_fixed(PREPARED_REPLY, test_context().settings.line_mode());
        BodyLines out(test_context().settings, prepared, BodyRule::prepared_reply);
        out.text("> one\n> two\n> three\n");
        ASSERT_TRUE(out.finish());
        note_prepared_reply(composer().state, out);
        test_context().composer.prepared_reply_waiting = true;
        type(".\r");
        int lines = 0;
        output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
        EXPECT_FALSE(fs::exists(dir / PREPARED_REPLY));
        const std::string sent = body();
        EXPECT_EQ(sent, editor ? "\xc3\xa9\n\n\n\r\n> two\r\n> three\r\n" : "> one\r\n> two\r\n> three\r\n");
        EXPECT_EQ(lines, editor ? 6 : 3);
        platform::dos_release_held(prepared);
    }
}

TEST_F(ComposeTest, MissingPreparedReplyText) {
    test_context().composer.prepared_reply_waiting = true;
    type("x\r.\r");
    int lines = 0;
    std::string out = output_of([&] { collect(lines); });
    EXPECT_NE(out.find(msg_text(texts(), MSG_REPLY_TEXT_UNREADABLE)), std::string::npos);
    EXPECT_FALSE(test_context().composer.prepared_reply_waiting);
    EXPECT_EQ(body(), "x\r\n");
}

TEST_F(ComposeTest, GivenFileWithAndWithoutFinalLineEnd) {
    for (std::string text : {"1\n2\n3\n", "1\r\n2\r\n3"}) {
        write_file(dir / "given", text);
        platform::DosFile f = platform::dos_open((dir / "given").string(), "r", platform::LineMode::binary);
        int lines = 0;
        EXPECT_EQ(collect_body(composer(), &f, lines, "a", "s").status, BodyStatus::collected);
        EXPECT_EQ(lines, 3);
        EXPECT_EQ(body(), "1\r\n2\r\n3\r\n");
    }
}

TEST_F(ComposeTest, PipedLinesStartingWithTheEscapeAreText) {
    test_context().settings.interactive = false;
    set_piped_input(".q\n.\n.r file\n..x\n");
    int lines = 0;
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), ".q\r\n.\r\n.r file\r\n..x\r\n");
    EXPECT_EQ(lines, 4);
}

TEST_F(ComposeTest, OutsideEditorTwiceGivesOneSignature) {
    write_file(home / "joe.sig", "-- \nJoe\n");
    // The editor appends a line to the file it is given (one argument, quoted path).
    write_file(dir / "ed.sh", "#!/bin/sh\necho edited >> \"$1\"\n");
    fs::permissions(dir / "ed.sh", fs::perms::owner_all);
    test_context().settings.edit = (dir / "ed.sh").string();
    type("top\r.e\r.e\rafter\r.\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "top\r\n-- \r\nJoe\r\nedited\nedited\nafter\r\n");
    EXPECT_NE(out.find(msg_text(texts(), MSG_STARTING_EDITOR)), std::string::npos);
    EXPECT_NE(out.find(msg_text(texts(), MSG_BACK_FROM_EDITOR)), std::string::npos);
}

TEST_F(ComposeTest, SignatureWithoutFinalLineEndKeepsItsLineApart) {
    write_file(home / "joe.sig", "-- \n73 de Joe");
    test_context().settings.edit = "true";   // an editor that changes nothing
    type("top\r.e\rafter\r.\r");
    int lines = 0;
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), "top\r\n-- \r\n73 de Joe\r\nafter\r\n");
    // At the end of a piped body too: the message ends with a line end.
    test_context().settings.interactive = false;
    set_piped_input("text\n");
    EXPECT_EQ(collect(lines), BodyStatus::collected);
    EXPECT_EQ(body(), "text\r\n-- \r\n73 de Joe\r\n");
    EXPECT_EQ(lines, 3);
}

TEST_F(ComposeTest, BodyFileGoneAfterTheEditorEndsTheCollection) {
    // The editor leaves a directory where the body file was: it cannot be opened again.
    write_file(dir / "ed.sh", "#!/bin/sh\nrm -f \"$1\" && mkdir \"$1\"\n");
    fs::permissions(dir / "ed.sh", fs::perms::owner_all);
    test_context().settings.edit = (dir / "ed.sh").string();
    type("top\r.e\rnever read\r.\r");
    int lines = 0;
    Outcome<BodyStatus> body;
    output_of([&] { body = collect_body(composer(), nullptr, lines, "a@x", "Subj"); });
    EXPECT_EQ(body.status, BodyStatus::file_not_created);
    EXPECT_EQ(body.text, msg_format(texts(), MSG_BODY_FILE_NOT_CREATED, test_context().settings.body_file.c_str()));
}

TEST_F(ComposeTest, UseEdStartsTheEditorFirst) {
    write_file(dir / "ed.sh", "#!/bin/sh\necho from editor >> \"$1\"\n");
    fs::permissions(dir / "ed.sh", fs::perms::owner_all);
    test_context().settings.edit = (dir / "ed.sh").string();
    test_context().settings.use_ed = true;
    type(".\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "from editor\n");
    EXPECT_EQ(out.find(msg_format(texts(), MSG_COMPOSE_INTRO, '.')), std::string::npos);
}

TEST_F(ComposeTest, BuiltinEditorEditsTheBodyAndLineInputGoesOn) {
    write_file(home / "joe.sig", "sig\n");
    // In the editor: Ctrl+PgDn to the empty last line, "ed", Alt+Q.
    type("a\r.e\r\x1b[6;5~ed\x1bqb\r.\r");
    int lines = 0;
    std::string out = output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "a\r\nsig\r\ned\r\nb\r\n");   // the signature once, where it was edited
    EXPECT_NE(out.find(msg_text(texts(), MSG_BACK_FROM_EDITOR)), std::string::npos) << out;
}

TEST_F(ComposeTest, UseEdOpensTheBuiltinEditorFirst) {
    test_context().settings.use_ed = true;
    test_context().editor.insert_mode = false;
    // The body is one empty line in the editor: "hi" typed there, Alt+Q, then ".".
    type("hi\x1bq.\r");
    int lines = 0;
    output_of([&] { EXPECT_EQ(collect(lines), BodyStatus::collected); });
    EXPECT_EQ(body(), "hi\r\n");
    EXPECT_EQ(lines, 1);
}

TEST_F(ComposeTest, ComposeQueuesToAndCc) {
    type("  a@hosta\r b c@hostc\rWeekly net\rline one\r.\r");
    std::string out = output_of([&] { EXPECT_EQ(compose(false, false), ComposeStatus::sent); });
    EXPECT_EQ(buffer, msg_text(texts(), MSG_DONE));
    EXPECT_NE(out.find(msg_format(texts(), MSG_COMPOSE_SUMMARY, "a@hosta, b c@hostc", "Weekly net")),
              std::string::npos);
    EXPECT_EQ(work_file(1), "hosta\r\njoe@hamgate\r\na@hosta\r\n");
    EXPECT_EQ(work_file(2), "hamgate\r\njoe@hamgate\r\nb\r\n");
    EXPECT_NE(job_text(2).find("To: b\r\nCc: a@hosta, c@hostc\r\nSubject: Weekly net\r\n"), std::string::npos);
}

TEST_F(ComposeTest, DisplayNameInCcIsOneRecipient) {
    // The plain address that ends To does not become part of the name that begins Cc.
    type("joe\rFw Dest <fw@dest.org>\rNames\rline one\r.\r");
    output_of([&] { EXPECT_EQ(compose(false, false), ComposeStatus::sent); });
    EXPECT_EQ(work_file(1), "hamgate\r\njoe@hamgate\r\njoe\r\n");
    EXPECT_EQ(work_file(2), "dest.org\r\njoe@hamgate\r\nfw@dest.org\r\n");
    EXPECT_NE(job_text(1).find("To: joe\r\nCc: Fw Dest <fw@dest.org>\r\n"), std::string::npos) << job_text(1);
    EXPECT_FALSE(fs::exists(queue / "3.txt"));
}

TEST_F(ComposeTest, EmptyToAnswerReturnsAtOnce) {
    type("\rnever asked\r");
    buffer = "old";
    EXPECT_EQ(compose(false, false), ComposeStatus::no_recipient);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(ComposeTest, BlankToAndNoCcSendsNothing) {
    type("   \r\r\r");
    EXPECT_EQ(compose(false, false), ComposeStatus::not_sent);
    EXPECT_EQ(buffer, msg_text(texts(), MSG_NOT_SENT));
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(ComposeTest, EmptySubjectBecomesTheDefault) {
    type("a@x\r\r\rbody\r.\r");
    EXPECT_EQ(compose(false, false), ComposeStatus::sent);
    EXPECT_NE(job_text(1).find("Subject: " + msg_text(texts(), MSG_NONE) + "\r\n"), std::string::npos);
}

TEST_F(ComposeTest, SendFileThatCannotBeOpened) {
    type("a@x\r\rs\rno-such-file\r");
    EXPECT_EQ(compose(true, false), ComposeStatus::not_sent);
    EXPECT_EQ(buffer, msg_format(texts(), MSG_FILE_NOT_OPENED_NAMED, "no-such-file"));
}

TEST_F(ComposeTest, SendFile) {
    write_file(dir / "report.txt", "r1\nr2\n");
    write_file(home / "joe.sig", "sig\n");
    type("a@x\r\rReport\rreport.txt\r");
    EXPECT_EQ(compose(true, false), ComposeStatus::sent);
    std::string t = job_text(1);
    EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), "r1\r\nr2\r\n");
    EXPECT_NE(t.find("Lines: 2\r\n"), std::string::npos);
}

}  // namespace
