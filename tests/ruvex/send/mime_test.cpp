// The attach command: both menus with their repeat rules and empty answers, the MIME
// header rows, files already encoded sent line by line as they stand, and files that
// are not encoded yet (a binary image, Latin-1 text) encoded so that Python's email
// module decodes them back to the file's bytes, under both transports.
#include "platform/console.h"
#include "platform/screen.h"
#include "ruvex/core/texts.h"
#include "send_fixture.h"
#include "support/fresh_context.h"

namespace {

// A small GIF: every byte value that matters (NUL, CR, LF, CR LF, 8-bit) is in it.
std::string image_bytes() {
    using namespace std::string_literals;
    std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00"s;
    gif += "\x00\x00\x00\xff\xff\xff\r\n\n\r!\xf9\x04\x01\x00\x00\x00\x00,"s;
    for (int i = 0; i < 600; ++i) gif += char(i * 7 % 256);
    gif += "\x00;"s;
    return gif;
}

class MimeTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test_context().settings.interactive = true;
        test_context().settings.edit = "vi";
        platform::screen_init(25, 80);
        platform::console_set_mode(platform::ConsoleMode::screen);   // memory only
        test_context().mime = {};
    }
    void TearDown() override {
        platform::console_set_mode(platform::ConsoleMode::line);
        SendTest::TearDown();
    }
    // To, Cc and Subject answered, then the menu answers and the file name given;
    // each byte is the key of its code, "\b" Backspace and "\x1b" Escape.
    // How the command ended; its text for the message line in buffer.
    ComposeStatus attach(const std::string& answers, std::string& buffer) {
        for (unsigned char c : "a@x\r\rPicture\r" + answers)
            platform::key_script_push(platform::event_for_code(c == '\b' ? int(KEY_BACKSPACE) : int(c)));
        const Outcome<ComposeStatus> composed = compose_message(composer(), false, true);
        buffer = composed.text;
        return composed.status;
    }
    // The message as sent: the job text, or the UUCP message file.
    fs::path sent_file() const {
        return test_context().settings.transport == TRANSPORT_UUCP ? dir / "record" / "message" : queue / "1.txt";
    }
    void expect_decodes(const fs::path& original, const std::vector<std::string>& headers) {
        std::string cmd = "python3 '" + check_script() + "' '" + sent_file().string() + "' " +
                          (test_context().settings.transport == TRANSPORT_UUCP ? "lf" : "crlf") + " - decoded=" +
                          platform::shell_quote(original.string());
        for (const std::string& h : headers) cmd += " " + platform::shell_quote(h);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void use_recording_uucp() {
        use_uucp();
        fs::create_directories(dir / "record");
        ::setenv("RECORD_DIR", (dir / "record").c_str(), 1);
        test_context().settings.uucpcall = std::string(RUVEX_SOURCE_DIR) + "/tests/ruvex/send/stand-ins/record-args.sh $ % &";
    }
};

TEST_F(MimeTest, ContentTypeMenuAsksAgainUntilAnswered) {
    write_file(dir / "pic.b64", "R0lGODlh\nAQABAAAA\n");
    std::string buffer;
    EXPECT_EQ(attach("7\r\b3\r4\rpic.b64\r", buffer), ComposeStatus::sent);
    EXPECT_EQ(buffer, msg_text(test_context().catalogue, MSG_DONE));
    EXPECT_EQ(test_context().mime.content_type, "image/gif");
    EXPECT_EQ(test_context().mime.encoding, "base64");
    // The first question again keeps the answer "7" in its field: without the
    // Backspace the "3" would not fit.
    std::string t = job_text(1);
    EXPECT_NE(t.find("Message-Id: <1@hamgate>\r\nMIME-Version: 1.0\r\nContent-Type: image/gif\r\n"
                     "Content-Transfer-Encoding: base64\r\nFrom: "),
              std::string::npos);
    EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), "R0lGODlhAQABAAAA\r\n");   // no signature
}

TEST_F(MimeTest, TypedContentTypeAndEncodingMenuRepeats) {
    write_file(dir / "notes.txt", "plain text\n");
    std::string buffer;
    EXPECT_EQ(attach("6\rx-weird/thing; name=a\r5\r\b1\rnotes.txt\r", buffer), ComposeStatus::sent);
    EXPECT_NE(job_text(1).find("Content-Type: x-weird/thing; name=a\r\n"), std::string::npos);
    EXPECT_NE(job_text(1).find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
}

TEST_F(MimeTest, EmptyAnswersSendNothingAndUseNoJobNumber) {
    write_file(dir / "pic.b64", "AAAA\n");
    const char* cases[] = {
        "\x1b\r",                 // content type
        "6\r\x1b\r",              // typed content type
        "1\r\x1b\r",              // encoding
        "1\r1\r\x1b\r",           // file name
    };
    for (const char* answers : cases) {
        SCOPED_TRACE(answers);
        std::string buffer;
        EXPECT_EQ(attach(answers, buffer), ComposeStatus::not_sent);
        EXPECT_EQ(buffer, msg_text(test_context().catalogue, MSG_NOT_SENT));
        EXPECT_EQ(queue_files(), std::vector<std::string>{});
        platform::key_script_clear();
    }
}

TEST_F(MimeTest, EncodedFileLinesGoOutAsTheyStand) {
    // Base64 said to be encoded already, on one line of 4,000 characters: it goes out in
    // lines of 76, and decodes to what it encodes.
    std::string data(3000, 'x');
    std::string long_line;
    for (int i = 0; i < 1000; ++i) long_line += "eHh4";
    write_file(dir / "long.b64", long_line + "\r\n");
    write_file(dir / "expected", data);
    std::string buffer;
    EXPECT_EQ(attach("5\r4\rlong.b64\r", buffer), ComposeStatus::sent);
    std::string t = job_text(1);
    std::string lines;
    for (size_t at = 0; at < long_line.size(); at += 76) lines += long_line.substr(at, 76) + "\r\n";
    EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), lines);
    expect_decodes(dir / "expected", {"Content-Type=audio/voc", "Content-Transfer-Encoding=base64", "Lines=53"});

    // Quoted-printable as it stands.
    fs::remove(queue / "1.txt");
    fs::remove(queue / "1.wrk");
    fs::remove(queue / "seqf");
    write_file(dir / "text.qp", "Gr=FC=DFe aus Wien,=\nsoft break.\n");
    EXPECT_EQ(attach("1\r3\rtext.qp\r", buffer), ComposeStatus::sent);
    t = job_text(1);
    EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), "Gr=FC=DFe aus Wien,=\r\nsoft break.\r\n");
    EXPECT_NE(t.find("Content-Type: text/plain\r\n"), std::string::npos);   // its charset is unknown
}

// A blank or tab that ends a line goes out as =20 or =09 (a lenient decoder gives the
// blank back either way, so the encoded lines themselves are compared); one inside a
// line stays as it is.
TEST_F(MimeTest, BlanksThatEndALineGoOutEncoded) {
    const struct {
        const char* name;
        std::string bytes, body;
    } cases[] = {
        {"blank.txt", "trailing blank \nand on\n", "trailing blank=20\r\nand on\r\n"},
        {"tab.txt", "tab\t\n", "tab=09\r\n"},
        {"two.txt", "two  \n", "two =20\r\n"},
        {"alone.txt", " \n\t\n", "=20\r\n=09\r\n"},
        {"last.txt", "no line end ", "no line end=20=\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"1.txt", "1.wrk", "seqf"}) fs::remove(queue / name);
        write_file(dir / c.name, c.bytes);
        std::string buffer;
        EXPECT_EQ(attach(std::string("1\r1\r") + c.name + "\r", buffer), ComposeStatus::sent);
        const std::string t = job_text(1);
        EXPECT_NE(t.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
        EXPECT_EQ(t.substr(t.find("\r\n\r\n") + 4), c.body);
    }
}

// A file said to be encoded that is not in that encoding is refused by name, and
// nothing is sent.
TEST_F(MimeTest, FileSaidToBeEncodedThatIsNotIsRefused) {
    write_file(dir / "plain.txt", "test\nABCD!\n");
    write_file(dir / "bad.qp", "caf\xe9 au lait\n");
    const struct {
        const char* answers;
        const char* name;
        const char* encoding;
    } cases[] = {{"1\r4\rplain.txt\r", "plain.txt", "base64"}, {"1\r3\rbad.qp\r", "bad.qp", "quoted-printable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        std::string buffer;
        EXPECT_EQ(attach(c.answers, buffer), ComposeStatus::not_sent);
        EXPECT_EQ(buffer, msg_format(test_context().catalogue, MSG_ATTACH_NOT_ENCODED, c.name, c.encoding));
        EXPECT_EQ(queue_files(), std::vector<std::string>{});
    }
}

TEST_F(MimeTest, UnencodedFilesAreEncodedAndDecodeBackUnderBothTransports) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* answers;
    } cases[] = {
        {"image.gif", image_bytes(), "3\r2\rimage.gif\r"},
        {"image-qp.gif", image_bytes(), "3\r1\rimage-qp.gif\r"},
        {"latin1.txt", "Gr\xfc\xdf" "e = 100%\ntrailing blank \n" + std::string(100, 'l') + "\n", "1\r1\rlatin1.txt\r"},
        {"text.b64", "not base64 at all\n", "1\r2\rtext.b64\r"},
        // Files that look encoded are encoded all the same.
        {"looks.b64", "test\nABCD\n", "1\r2\rlooks.b64\r"},
        {"looks.qp", "price=3D100\ncafe=E9\n", "1\r1\rlooks.qp\r"},
        {"crlf.txt", "line one\r\nline two\r\n", "1\r1\rcrlf.txt\r"},
        {"no-end.txt", "last line without its end  ", "1\r1\rno-end.txt\r"},
        {"blank-lines.txt", "\n\n \n\t\nx\n\n", "1\r1\rblank-lines.txt\r"},
        {"empty.bin", "", "4\r2\rempty.bin\r"},
        {"empty-qp.bin", "", "4\r1\rempty-qp.bin\r"},
        {"long-qp.txt", std::string(300, '=') + "\n" + std::string(200, 'y') + " \n", "1\r1\rlong-qp.txt\r"},
        // A blank that ends the encoder's first block of 4,096 base64 lines, before a line end.
        {"block-edge.txt", std::string(57 * 4096 - 1, 'a') + " \nend\n", "1\r1\rblock-edge.txt\r"},
    };
    for (bool uucp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (uucp ? " uucp" : " ham"));
            fs::remove_all(queue);
            fs::create_directories(queue);
            if (uucp) use_recording_uucp();
            write_file(dir / c.name, c.bytes);
            std::string buffer;
            EXPECT_EQ(attach(c.answers, buffer), ComposeStatus::sent);
            std::string sent = read_file(sent_file());
            EXPECT_EQ(sent.find(std::string("\0", 1)), std::string::npos);
            expect_decodes(dir / c.name, {"MIME-Version=1.0"});
            // Every body line fits the encodings' 76 characters.
            std::string body = sent.substr(sent.find(uucp ? "\n\n" : "\r\n\r\n"));
            size_t longest = 0, at = 0;
            for (size_t nl; (nl = body.find('\n', at)) != std::string::npos; at = nl + 1)
                longest = std::max(longest, nl - at);
            EXPECT_LE(longest, 77u);
        }
    }
    // A text's charset is declared: ASCII, UTF-8, or the code page of other 8-bit bytes.
    const struct {
        std::string bytes;
        const char* answers;
        const char* type;
    } texts[] = {
        {"plain\n", "1\r2\r", "text/plain; charset=us-ascii"},
        {"Gr\xc3\xbc\xc3\x9f" "e\n", "1\r1\r", "text/plain; charset=utf-8"},
        {"Gr\x81\xe1" "e\n", "2\r2\r", "text/richtext; charset=IBM437"},
        {"Gr\xc3\n", "1\r1\r", "text/plain; charset=IBM437"},
        {"Gr\xc3\xbc\xc3\x9f" "e\n", "4\r2\r", "image/jpeg"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.type);
        fs::remove_all(queue);
        fs::create_directories(queue);
        write_file(dir / "charset.txt", c.bytes);
        std::string buffer;
        EXPECT_EQ(attach(std::string(c.answers) + "charset.txt\r", buffer), ComposeStatus::sent);
        expect_decodes(dir / "charset.txt", {std::string("Content-Type=") + c.type});
    }
    // The encoded work files are gone once sent.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("RUVEX", 0), 0u) << e.path();
}

}  // namespace
