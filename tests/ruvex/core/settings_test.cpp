// The Settings record: ruvex.rc lines as tables of cases, the environment and its
// precedence, bad configuration files, and the start-up texts and exit codes of the
// built program run with a test home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "support/files.h"
#include "support/fresh_context.h"

namespace {

// Tests the settings at two levels. The first fixtures work in-process: they reset the one
// Settings record held by test_context(), feed it single lines, environment variables or a whole
// file, and read the fields back. StartupRunTest instead writes a configuration and a message
// catalogue into a temporary home, forks the built program through run_ruvex, and judges it by
// exit code and printed text. The in-process tests change the real process environment, so the
// names listed here are cleared before each test and put back after it; a name left out would let
// the caller's shell influence results.
const char* const ENV_NAMES[] = {"EDITOR", "MAILDIR", "MAILBOX", "NAME", "HOME", "RUVEX",
                                 "NODENAME", "HAMNODENAME", "SPOOLDIR"};

// Every test here works on the shared record of test_context(), so both ends of the fixture reset
// it. Without that, a setting from one test would show up as a wrong default in the next.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : ENV_NAMES) {
            const char* v = std::getenv(name);
            // An absent variable is kept as nullopt and not as an empty string, because the two
            // differ for the code under test: an empty MAILBOX still blocks the user keyword, an
            // unset one does not.
            saved_env.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        test_context().settings = Settings{};
    }
    void TearDown() override {
        for (auto& [name, value] : saved_env) {
            // Restores the exact former state: a variable that did not exist is removed again, not
            // set to empty.
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        test_context().settings = Settings{};
    }
    static Settings& s() { return test_context().settings; }
    // Applies the lines in order to the current record without resetting it first, so successive
    // calls build on each other. Tests of precedence and of kept values depend on this.
    static void lines(std::initializer_list<std::string> ls) {
        for (const std::string& l : ls) apply_configuration_line(test_context().settings, l + "\n");
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_env;
};

// One row of the keyword table: the line to apply, a function that picks the field to look at, and
// the text that field must hold. The same line may appear in several rows to show that a similar
// keyword's field stays untouched.
struct LineCase {
    const char* line;
    std::function<std::string(const Settings&)> field;
    const char* expected;
};

TEST_F(SettingsTest, KeywordOrderPrefixesAndValues) {
    // Rows with look-alike keywords guard the matching order: "uucphost node" must fill uucphost
    // and leave host empty, and "uucpreply u@b" must not reach reply. The digit after opthdr is
    // the array index, so "opthdr3" fills opthdr[3], and the two characters \s in a value become a
    // blank. An unquoted value ends at the first blank, which is why Ann Example without quotes
    // gives just "Ann".
    const LineCase cases[] = {
        {"smtp /var/mail", [](const Settings& s) { return s.smtp; }, "/var/mail"},
        {"host ham1", [](const Settings& s) { return s.host; }, "ham1"},
        {"HOST upper", [](const Settings& s) { return s.host; }, "upper"},
        // hostname begins with host: the 'n' is the skipped character
        {"hostname station", [](const Settings& s) { return s.host; }, "ame"},
        {"hostname station", [](const Settings& s) { return s.uucphost; }, ""},
        {"uucphost node", [](const Settings& s) { return s.uucphost; }, "node"},
        {"uucphost node", [](const Settings& s) { return s.host; }, ""},
        {"fido host", [](const Settings& s) { return s.host; }, ""},
        {"edit vi", [](const Settings& s) { return s.edit; }, "vi"},
        {"zone CET", [](const Settings& s) { return s.zone; }, "CET"},
        {"fullname \"Ann Example\"", [](const Settings& s) { return s.fullname; }, "Ann Example"},
        {"fullname Ann Example", [](const Settings& s) { return s.fullname; }, "Ann"},
        {"reply a@b", [](const Settings& s) { return s.reply; }, "a@b"},
        {"uucpreply u@b", [](const Settings& s) { return s.uucpreply; }, "u@b"},
        {"uucpreply u@b", [](const Settings& s) { return s.reply; }, ""},
        {"ham-ext .msg", [](const Settings& s) { return s.ham_ext; }, ".msg"},
        {"uucp-ext .uu", [](const Settings& s) { return s.uucp_ext; }, ".uu"},
        {"uucpcall \"uux -\"", [](const Settings& s) { return s.uucpcall; }, "uux -"},
        {"sequence seq2", [](const Settings& s) { return s.sequence; }, "seq2"},
        {"quote |", [](const Settings& s) { return s.quote; }, "|"},
        {"pager less", [](const Settings& s) { return s.pager; }, "less"},
        {"multimedia xdg-open", [](const Settings& s) { return s.multimedia; }, "xdg-open"},
        {"opthdr3 X-Test:\\sfoo", [](const Settings& s) { return s.opthdr[3]; }, "X-Test: foo"},
        {"opthdr0 \"X-A: 1\"", [](const Settings& s) { return s.opthdr[0]; }, "X-A: 1"},
        {"SOH-ham \"From \"", [](const Settings& s) { return s.soh_ham; }, "From "},
        {"escape ~", [](const Settings& s) { return std::string(1, s.escape); }, "~"},
        // cut to the field limits
        {"zone ABCDEFGHIJ", [](const Settings& s) { return s.zone; }, "ABCDEF"},
        {"ham-ext .abcdef", [](const Settings& s) { return s.ham_ext; }, ".abc"},
        {"sequence abcdefghijklmnop", [](const Settings& s) { return s.sequence; }, "abcdefghijkl"},
        {"quote 1234567890123", [](const Settings& s) { return s.quote; }, "123456789"},
        {"SOH-UUCP \"12345678901234567890123\"", [](const Settings& s) { return s.soh_uucp; },
         "1234567890123456789"},
        // one character after the keyword is skipped, whatever it is
        {"zone=EET", [](const Settings& s) { return s.zone; }, "EET"},
        // comments and short lines
        {"# zone XYZ", [](const Settings& s) { return s.zone; }, "GMT"},
        {"zone", [](const Settings& s) { return s.zone; }, "GMT"},
        {"edit", [](const Settings& s) { return s.edit; }, "builtin+"},
        {"zone ", [](const Settings& s) { return s.zone; }, ""},
        // a rejected value makes the line count as skipped
        {"zone \\0651", [](const Settings& s) { return s.zone; }, "GMT"},
        {"nothing to see here", [](const Settings& s) { return s.zone; }, "GMT"},
    };
    for (const LineCase& c : cases) {
        // A fresh record for each row, since many rows expect a default or an empty field and
        // would otherwise see the value of an earlier row.
        test_context().settings = Settings{};
        apply_configuration_line(test_context().settings, std::string(c.line) + "\n");
        EXPECT_EQ(c.field(test_context().settings), c.expected) << c.line;
    }
}

TEST_F(SettingsTest, UserBlanksRule) {
    // One blank separates keyword and value, and one more is tolerated. With three blanks the
    // value comes out empty, not "ann".
    const std::pair<const char*, const char*> cases[] = {
        {"user ann", "ann"}, {"user  ann", "ann"}, {"user   ann", ""}};
    for (auto [line, expected] : cases) {
        test_context().settings = Settings{};
        apply_configuration_line(test_context().settings, std::string(line) + "\n");
        EXPECT_EQ(s().user, expected) << line;
    }
}

TEST_F(SettingsTest, FirstUserLineWinsLaterLinesReplaceOthers) {
    // user keeps its first value, while the other keywords take the last one. reply and hamreply
    // fill the same field, so "two@x" replaces "one@x".
    lines({"user first", "user second", "reply one@x", "hamreply two@x", "zone A", "zone B"});
    EXPECT_EQ(s().user, "first");
    EXPECT_EQ(s().reply, "two@x");
    EXPECT_EQ(s().zone, "B");
}

TEST_F(SettingsTest, StartSelectsTransport) {
    // The first four letters decide, in either case: "uucpxyz" still selects UUCP, but "uuc" is
    // too short and falls to HAM, as does an unknown word.
    const std::pair<const char*, Transport> cases[] = {
        {"start UUCP", TRANSPORT_UUCP}, {"start uucp", TRANSPORT_UUCP},
        {"start uucpxyz", TRANSPORT_UUCP}, {"start ham", TRANSPORT_HAM},
        {"start other", TRANSPORT_HAM}, {"start uuc", TRANSPORT_HAM}};
    for (auto [line, expected] : cases) {
        test_context().settings = Settings{};
        apply_configuration_line(test_context().settings, std::string(line) + "\n");
        EXPECT_EQ(s().transport, expected) << line;
    }
    // A record that has seen no start line must already be on HAM.
    test_context().settings = Settings{};
    EXPECT_EQ(s().transport, TRANSPORT_HAM);
}

TEST_F(SettingsTest, CharsetChoosesUtf8OrCodePage437) {
    // Unlike the start keyword, the whole value has to match, ignoring case: "utf-8x" is not taken
    // as UTF-8. An unknown name gives code page 437 and not an error.
    const std::pair<const char*, Charset> cases[] = {
        {"charset utf-8", CHARSET_UTF8}, {"charset UTF-8", CHARSET_UTF8}, {"charset utf8", CHARSET_UTF8},
        {"charset cp437", CHARSET_CP437}, {"charset utf-16", CHARSET_CP437}, {"charset utf-8x", CHARSET_CP437},
        {"charset latin1", CHARSET_CP437}};
    for (const auto& c : cases) {
        test_context().settings = Settings{};
        apply_configuration_line(test_context().settings, std::string(c.first) + "\n");
        EXPECT_EQ(s().charset, c.second) << c.first;
    }
    test_context().settings = Settings{};
    EXPECT_EQ(s().charset, CHARSET_CP437);
}

TEST_F(SettingsTest, PrintGivesPrinterNumber) {
    // Printer numbers count from zero, so LPT3 gives 2, and PRN is the same as LPT1, namely 0. 99
    // marks a name that is not accepted; LPT0, lpt5 and lpt12 show that just one digit from 1 to 4
    // will do.
    const std::pair<const char*, int> cases[] = {
        {"print prn", 0},  {"print PRN", 0},  {"print LPT1", 0}, {"print LPT3", 2},
        {"print lpt4", 3}, {"print lpt5", 99}, {"print LPT0", 99}, {"print COM1", 99},
        {"print lpt12", 99}};
    for (auto [line, expected] : cases) {
        test_context().settings = Settings{};
        apply_configuration_line(test_context().settings, std::string(line) + "\n");
        EXPECT_EQ(s().printer, expected) << line;
    }
    test_context().settings = Settings{};
    EXPECT_EQ(s().printer, 0);
}

TEST_F(SettingsTest, ColorsStopAtFirstNumberThatDoesNotFit) {
    // Loads the colour defaults first; the 0x2F and 0x4F expected below for input and message come
    // from this call, not from the colors line.
    set_colour_set(test_context().settings, true);
    lines({"colors 1e,2d"});
    EXPECT_EQ(s().colours.normal, 0x1e);
    EXPECT_EQ(s().colours.highlight, 0x2d);
    EXPECT_EQ(s().colours.input, 0x2F);
    EXPECT_EQ(s().colours.message, 0x4F);

    // Five values show the order of the fields: normal, highlight, input, startup, message.
    lines({"colors 01,02,03,04,05"});
    EXPECT_EQ(s().colours.normal, 0x01);
    EXPECT_EQ(s().colours.highlight, 0x02);
    EXPECT_EQ(s().colours.input, 0x03);
    EXPECT_EQ(s().colours.startup, 0x04);
    EXPECT_EQ(s().colours.message, 0x05);

    // Reading stops at "zz". 11 has already been stored and stays, while 33 is never reached, so
    // highlight and input keep 02 and 03 from the line before.
    lines({"colors 11,zz,33"});
    EXPECT_EQ(s().colours.normal, 0x11);
    EXPECT_EQ(s().colours.highlight, 0x02);
    EXPECT_EQ(s().colours.input, 0x03);
}

TEST_F(SettingsTest, WeedoutWords) {
    lines({"weedout Received:"});
    EXPECT_EQ(s().weedout, std::vector<std::string>{"Received:"});
    // A new weedout line replaces the list and does not add to it; otherwise "Received:" would
    // appear twice here.
    lines({"weedout \"Received: X-\""});
    EXPECT_EQ(s().weedout, (std::vector<std::string>{"Received:", "X-"}));
    std::string many;
    // Builds 21 words, one more than the list holds. The last one, w21, is dropped without an
    // error and the first twenty stay in order.
    for (int i = 1; i <= 21; ++i) many += "w" + std::to_string(i) + " ";
    lines({"weedout \"" + many + "\""});
    ASSERT_EQ(s().weedout.size(), 20u);
    EXPECT_EQ(s().weedout.front(), "w1");
    EXPECT_EQ(s().weedout.back(), "w20");
}

TEST_F(SettingsTest, MmdfFlagsFollowSeparators) {
    // A separator value beginning with MMDF, in either case, switches the flag for that transport
    // alone. Any later ordinary separator has to switch it off again, as the "From " line shows.
    lines({"SOH-ham MMDF"});
    EXPECT_TRUE(s().mmdf[TRANSPORT_HAM]);
    EXPECT_FALSE(s().mmdf[TRANSPORT_UUCP]);
    lines({"SOH-UUCP mmdfxyz"});
    EXPECT_TRUE(s().mmdf[TRANSPORT_UUCP]);
    lines({"SOH-ham \"From \""});
    EXPECT_FALSE(s().mmdf[TRANSPORT_HAM]);
    EXPECT_EQ(s().soh_ham, "From ");
}

TEST_F(SettingsTest, NumbersAndFlags) {
    lines({"maxlet 50"});
    EXPECT_EQ(s().maxlet, 50);
    lines({"maxlet 0"});
    EXPECT_EQ(s().maxlet, 50);   // below 1 keeps the value
    // A negative number, a word and a number too large for a 32-bit int are all ignored, so the 50
    // set at the start survives each of them.
    lines({"maxlet -3", "maxlet abc", "maxlet 99999999999"});
    EXPECT_EQ(s().maxlet, 50);
    lines({"help 2"});
    EXPECT_EQ(s().help, 2);

    lines({"video 0"});
    EXPECT_FALSE(s().video);
    lines({"video 1"});
    EXPECT_TRUE(s().video);
    // The word yes does not count as true for video, although use-ed accepts it below. The two
    // keywords are read by different rules, so they should not be merged without changing this
    // behaviour.
    lines({"video yes"});
    EXPECT_FALSE(s().video);

    lines({"dosify 1", "use-ed yes", "ask-toggle 1", "delete-unread 0", "enablemime 1",
           "nosigdashes 1", "autosave 0", "slash_ed 1", "exitconfirm 1", "defaultreceived 1"});
    EXPECT_TRUE(s().dosify);
    EXPECT_TRUE(s().use_ed);
    EXPECT_TRUE(s().ask_toggle);
    EXPECT_FALSE(s().delete_unread);
    EXPECT_TRUE(s().enablemime);
    EXPECT_TRUE(s().nosigdashes);
    EXPECT_FALSE(s().autosave);
    EXPECT_TRUE(s().slash_ed);
    EXPECT_TRUE(s().exitconfirm);
    EXPECT_TRUE(s().defaultreceived);
    // a flag keyword standing alone sets it
    lines({"dosify 0", "dosify"});
    EXPECT_TRUE(s().dosify);
}

TEST_F(SettingsTest, QueuedirFormsPattern) {
    lines({"queuedir /var/spool/mqueue/"});
    EXPECT_EQ(s().queuedir, "/var/spool/mqueue");
    EXPECT_EQ(s().queue_pattern, "/var/spool/mqueue/*.wrk");
}

TEST_F(SettingsTest, EnvironmentAndPrecedence) {
    setenv("HOME", "/home/ann/", 1);
    read_environment(test_context().settings);
    EXPECT_EQ(s().home_dir, "/home/ann");

    test_context().settings = Settings{};
    // HOME is still set from the step above, so both variables are present and the result shows
    // which one is preferred.
    setenv("RUVEX", "/opt/ruvex/", 1);
    read_environment(test_context().settings);
    EXPECT_EQ(s().home_dir, "/opt/ruvex");   // RUVEX wins over HOME

    test_context().settings = Settings{};
    setenv("MAILBOX", "envuser", 1);
    setenv("NAME", "Env Name", 1);
    setenv("HAMNODENAME", "envham", 1);
    setenv("NODENAME", "envuucp", 1);
    setenv("MAILDIR", "/env/mail", 1);
    setenv("EDITOR", "envedit", 1);
    setenv("SPOOLDIR", "/env/spool/", 1);
    // The environment has to be read before the configuration lines. The lines then overwrite what
    // it set, with user as the one exception, because a set MAILBOX locks that field.
    read_environment(test_context().settings);
    EXPECT_EQ(s().queuedir, "/env/spool");
    EXPECT_EQ(s().queue_pattern, "/env/spool/*.wrk");
    lines({"user fileuser", "fullname File", "host fileham", "uucphost fileuucp", "smtp /file/mail",
           "edit fileedit", "queuedir /file/spool"});
    EXPECT_EQ(s().user, "envuser");          // MAILBOX wins
    EXPECT_EQ(s().fullname, "File");         // every other keyword wins
    EXPECT_EQ(s().host, "fileham");
    EXPECT_EQ(s().uucphost, "fileuucp");
    EXPECT_EQ(s().smtp, "/file/mail");
    EXPECT_EQ(s().edit, "fileedit");
    EXPECT_EQ(s().queue_pattern, "/file/spool/*.wrk");

    // MAILBOX set, even empty, keeps the file's user out
    test_context().settings = Settings{};
    // Set to an empty string, which is different from unset: the lock on user depends on the
    // variable being there, not on its content.
    setenv("MAILBOX", "", 1);
    read_environment(test_context().settings);
    lines({"user fileuser"});
    EXPECT_EQ(s().user, "");
}

TEST_F(SettingsTest, NoHomeMeansRootDirectory) {
    // SetUp has removed both HOME and RUVEX, so nothing supplies a directory. The empty result is
    // the right one, since a path such as home_dir + "/ruvex.rc" then starts at the root.
    read_environment(test_context().settings);
    EXPECT_EQ(s().home_dir, "");
}

TEST_F(SettingsTest, MailboxPathUsesTransportExtension) {
    lines({"smtp /var/mail", "user verylongname"});
    // The test fills mailbox_name itself, with the first eight characters of the user:
    // "verylongname" becomes "verylong". form_mailbox_path joins the smtp directory, this name and
    // the extension of the current transport.
    s().mailbox_name = s().user.substr(0, 8);
    form_mailbox_path(test_context().settings);
    EXPECT_EQ(s().mailbox_path, "/var/mail/verylong.txt");
    lines({"start uucp"});
    form_mailbox_path(test_context().settings);
    // uucp-ext "." names "verylong.", which is the file "verylong" (where rmail
    // delivers), as on DOS.
    EXPECT_EQ(s().mailbox_path, "/var/mail/verylong");
    // A path the user gives is a POSIX path: taken as it stands.
    s().mailbox_file = "/tmp/box.";
    form_mailbox_path(test_context().settings);
    EXPECT_EQ(s().mailbox_path, "/tmp/box.");
    s().mailbox_file.clear();
}

TEST(SettingsHelpers, SeparatorsAndCuts) {
    // Just one trailing separator goes, slash or backslash, so "/a//" keeps one of its two. Empty
    // input must be handled without looking at a last character.
    EXPECT_EQ(strip_trailing_separator("/a/b/"), "/a/b");
    EXPECT_EQ(strip_trailing_separator("a\\"), "a");
    EXPECT_EQ(strip_trailing_separator("/a//"), "/a/");
    EXPECT_EQ(strip_trailing_separator(""), "");
    EXPECT_EQ(cut_to_limit("abcdef", 3), "abc");
    EXPECT_EQ(cut_to_limit("ab", 3), "ab");
}

// ruvex.rc files with bad content: read without a crash, good lines still count.
class ConfigurationFileTest : public SettingsTest {
protected:
    void SetUp() override {
        // The base fixture goes first here and last in TearDown, so the directory exists only
        // while the environment is cleared and the record is fresh.
        SettingsTest::SetUp();
        dir = make_temp_dir();
    }
    void TearDown() override {
        remove_tree(dir);
        SettingsTest::TearDown();
    }
    // Uses the same path on each call and returns it, so the result can be passed straight to
    // read_configuration_file.
    std::string write(const std::string& content) {
        std::string path = dir + "/ruvex.rc";
        write_file(path, content);
        return path;
    }
    std::string dir;
};

TEST_F(ConfigurationFileTest, MissingFileIsReported) {
    EXPECT_FALSE(read_configuration_file(test_context().settings, dir + "/nothing.rc"));
}

TEST_F(ConfigurationFileTest, LastLineWithoutLineEndAndCrLf) {
    // Two line-end cases in one file: the carriage return of the first line must not become part
    // of the zone, and the last line must count although no newline follows it.
    ASSERT_TRUE(read_configuration_file(test_context().settings, write("zone CET\r\nuser ann")));
    EXPECT_EQ(s().zone, "CET");
    EXPECT_EQ(s().user, "ann");
}

TEST_F(ConfigurationFileTest, LongLineIsReadInPieces) {
    // The rest of a line beyond 255 characters counts as a line of its own.
    std::string content = std::string(255, 'x') + "user tail\n" + std::string(1 << 20, 'y') + "\nzone EST\n";
    // The 255 x characters fill one piece, so "user tail" starts the next and is recognised as a
    // keyword. The megabyte of y characters is cut up the same way, and reading must find its
    // place again for the zone line after it.
    ASSERT_TRUE(read_configuration_file(test_context().settings, write(content)));
    EXPECT_EQ(s().user, "tail");
    EXPECT_EQ(s().zone, "EST");
}

TEST_F(ConfigurationFileTest, NulBytesEndTheirLine) {
    // The lengths 11 and 7 are given explicitly because a std::string built from a plain literal
    // would end at the first NUL. Anyone changing these literals must count the bytes again.
    std::string content = std::string("zone AB\0CD\n", 11) + std::string("\0\0\0\0\0\0\n", 7) + "host h1\n";
    ASSERT_TRUE(read_configuration_file(test_context().settings, write(content)));
    EXPECT_EQ(s().zone, "AB");
    EXPECT_EQ(s().host, "h1");
}

TEST_F(ConfigurationFileTest, RandomBytesDoNotCrash) {
    // A fixed seed makes the bytes the same on every run, so a failure can be repeated. The seed
    // is not reset between rounds, which gives each round different content.
    uint32_t seed = 12345;
    for (int round = 0; round < 20; ++round) {
        std::string content;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 1103515245u + 12345u;
            content.push_back(char(seed >> 16));
        }
        // The leading newline ends whatever random line came last, so the sequence line stands on
        // its own. Being the last line, it also wins over any sequence keyword the random bytes
        // might form.
        content += "\nsequence ok\n";
        test_context().settings = Settings{};
        ASSERT_TRUE(read_configuration_file(test_context().settings, write(content)));
        EXPECT_EQ(s().sequence, "ok");
    }
}

// ---- The built program: start-up texts and exit codes ----

struct RunResult {
    // Holds the exit status, or 1000 plus the signal number if the program was killed. Ordinary
    // statuses end at 255, so a crash cannot be mistaken for one: signal 11 gives 1011.
    int exit_code = -1;
    std::string out;
};

std::string binary_path() {
    // The environment variable takes precedence over the macro of the same name set at build time,
    // so the tests can be pointed at another build without compiling them again.
    const char* dir = std::getenv("RUVEX_BINARY_DIR");
    return std::string(dir ? dir : RUVEX_BINARY_DIR) + "/ruvex/ruvex";
}

// Runs ruvex without a controlling terminal, standard input from /dev/null, in cwd,
// with exactly the given environment; standard output and error together.
RunResult run_ruvex(const std::string& cwd, std::vector<std::string> env,
                    std::vector<std::string> args = {}, bool remove_cwd = false,
                    std::string bin = binary_path()) {
    // The output goes to a directory of its own, not to cwd: a file there would make the rmdir
    // below fail and would mix with the files under test.
    std::string out_path = make_temp_dir() + "/out";
    env.push_back("RUVEX_TEST_FAST=1");
    // Makes a failed allocation return null in a sanitized build, as it does in a normal one, and
    // turns off leak reports, which would otherwise change the output and the exit code.
    env.push_back("ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0");
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the program cannot reach the tester's
        // screen through /dev/tty even when the tests are started from one.
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // The codes 120, 121 and 127 tell a failed set-up step from an exit of the program itself.
        // _exit is used because a plain exit would flush output buffers copied from the parent and
        // run its exit handlers a second time.
        if (chdir(cwd.c_str()) != 0) _exit(120);
        // Removing the directory after entering it leaves the child in a place without a path,
        // which is how the getcwd failure is produced. rmdir needs the directory to be empty.
        if (remove_cwd && rmdir(cwd.c_str()) != 0) _exit(121);
        // argv and envp hold pointers into bin, args and env, so these strings must stay unchanged
        // until execve. Both arrays must end with a null pointer.
        std::vector<char*> argv{bin.data()};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(bin.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.out = read_file(out_path);
    // Cuts "/out" from the path to get the temporary directory back and removes it with the file
    // in it.
    remove_tree(out_path.substr(0, out_path.rfind('/')));
    return r;
}

// A configuration that passes all start-up checks, from which tests drop or add single lines.
// MAILDIR and QUEUEDIR are placeholders that write_rc replaces with the temporary home.
const char* const FULL_RC[] = {
    "smtp MAILDIR",  "host ham.example", "uucphost uucp.example", "user tester",
    "edit vi",       "fullname \"Test User\"", "queuedir QUEUEDIR", "uucpcall \"true %s\"",
};

class StartupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = make_temp_dir();
        std::ofstream msg(home + "/ruvex.msg", std::ios::binary);
        // Each text is a tag with its own number, so a test can tell from the output which message
        // appeared. The backslashes are doubled: the file holds the escape sequences themselves,
        // not the control characters.
        for (int n = 107; n <= 120; ++n) msg << n << ":\"<T" << n << ">\\r\\n\"\n";
        msg << "169:\"<T169>\"\n";
        // Entry 83 is the list of command keys, where position matters: q stands at position 18
        // and x at 19, the two that can quit. Without them start-up would be refused before
        // reaching the screen.
        msg << "83:dwfRrsmblucnMLtTFqxC!Sipa/A\n";
    }
    void TearDown() override { remove_tree(home); }
    // The complete configuration, each line passed through edit (empty: dropped).
    void write_rc(const std::function<std::string(const std::string&)>& edit,
                  const std::string& extra = "") {
        std::ofstream rc(home + "/ruvex.rc", std::ios::binary);
        for (std::string line : FULL_RC) {
            // The edit runs before the placeholders are replaced, so a filter sees the lines
            // exactly as they stand in FULL_RC.
            line = edit(line);
            if (line.empty()) continue;
            if (line.rfind("smtp MAILDIR", 0) == 0) line = "smtp " + home;
            if (line.rfind("queuedir QUEUEDIR", 0) == 0) line = "queuedir " + home;
            rc << line << "\n";
        }
        // Extra lines come last because a later line replaces an earlier one; user is the
        // exception, where the first line counts. Both the file and its buffer are closed on
        // return, before the program is started.
        rc << extra;
    }
    RunResult run(std::vector<std::string> args = {}) {
        // Passes only HOME and PATH on from here, so a NAME or MAILBOX in the tester's shell
        // cannot fill in a setting that a test left out on purpose.
        return run_ruvex(home, {"HOME=" + home, "PATH=/usr/bin:/bin"}, args);
    }
    std::string home;
};

std::function<std::string(const std::string&)> without(const std::string& keyword) {
    // The blank after the keyword makes it match as a whole word at the start of the line. The
    // keyword is captured by copy because the returned function outlives the argument.
    return [keyword](const std::string& line) {
        return line.rfind(keyword + " ", 0) == 0 ? std::string() : line;
    };
}

TEST_F(StartupRunTest, FatalChecksInOrder) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"uucphost"}, "<T107>"},
        {{"host"}, "<T108>"},
        {{"user"}, "<T109>"},
        {{"smtp"}, "<T112>"},
        {{"queuedir"}, "<T113>"},
        {{"host", "user", "smtp"}, "<T108>"},   // the first missing one
    };
    for (const auto& c : cases) {
        const std::vector<std::string>& missing = c.first;   // a lambda may not capture a binding
        const char* text = c.second;
        write_rc([&](const std::string& line) {
            for (const std::string& k : missing)
                if (line.rfind(k + " ", 0) == 0) return std::string();
            return line;
        });
        RunResult r = run();
        EXPECT_EQ(r.exit_code, 255) << text;
        EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        // Looks for a second tag after the expected one. All the fatal texts begin with "<T1", so
        // this proves that start-up stopped at the first failure, even when three settings are
        // missing.
        EXPECT_EQ(r.out.find("<T1", r.out.find(text) + 1), std::string::npos) << r.out;
    }
}

TEST_F(StartupRunTest, WarningsLetStartUpGoOn) {
    // Each row pairs a filter with an extra line and the expected text. Settings that have a
    // default, such as zone, must be set to empty explicitly, since leaving the line out would
    // just give the default. without("nothing") matches no line and so keeps the full
    // configuration.
    const std::pair<std::function<std::string(const std::string&)>, std::pair<std::string, const char*>>
        cases[] = {
            {without("edit"), {"", "<T110>"}},
            {without("fullname"), {"", "<T114>"}},
            {without("uucpcall"), {"", "<T119>"}},
            {without("nothing"), {"zone \"\"\n", "<T111>"}},
            {without("nothing"), {"SOH-UUCP \"\"\n", "<T115>"}},
            {without("nothing"), {"SOH-ham \"\"\n", "<T116>"}},
            {without("nothing"), {"ham-ext \"\"\n", "<T117>"}},
            {without("nothing"), {"uucp-ext \"\"\n", "<T118>"}},
            {without("nothing"), {"sequence \"\"\n", "<T120>"}},
            {without("nothing"), {"print lpt5\n", "<T169>lpt5\r\n"}},
        };
    for (const auto& [edit, extra_text] : cases) {
        write_rc(edit, extra_text.first);
        // Start-up goes on to the screen, which cannot be had without a terminal.
        RunResult r = run();
        EXPECT_NE(r.out.find(extra_text.second), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("<T", r.out.find(extra_text.second) + 1), std::string::npos) << r.out;
        // 1 means that start-up got past all checks and failed at opening the screen; a fatal
        // setting would have given 255.
        EXPECT_EQ(r.exit_code, 1) << extra_text.second << ": " << r.out;
    }
}

TEST_F(StartupRunTest, MissingConfigurationFile) {
    // No write_rc call comes before this, so the home holds only the catalogue.
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.out.find("Cannot open " + home + "/ruvex.rc, check your installation:\n\r"
                         "Does the HOME or RUVEX environment variable contain the complete\n\r"
                         "path to the RUVEX.RC file? Check the manual for more details.\n\r"),
              std::string::npos)
        << r.out;
}

TEST_F(StartupRunTest, MissingCatalogue) {
    write_rc([](const std::string& l) { return l; });
    // With the catalogue gone, the text expected below has to come from the program itself.
    unlink((home + "/ruvex.msg").c_str());
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.out.find("Can't read message file! This is the file where Ruvex keeps all its\n\r"
                         "strings. It's called ruvex.msg, and it must be in your HOME directory.\n\r"
                         "Please check the documentation for details."),
              std::string::npos)
        << r.out;
}

TEST_F(StartupRunTest, CatalogueWithoutQuitKeyIsRefused) {
    write_rc([](const std::string& l) { return l; });
    // A letter belongs to the first position that has it. In the row ending in "dd", positions 18
    // and 19 repeat the d of position 1, so neither can be reached and the list is refused; with
    // "dx" the x at 19 is still free and is enough.
    struct { const char* line; bool refused; } cases[] = {
        {"83:\"\"\n", true},                              // empty
        {"", true},                                      // missing: its fallback has none
        {"83:dwfRrsmblucnMLtTF\n", true},                 // ends before position 18
        {"83:dwfRrsmblucnMLtTFq\n", false},               // position 18 quits
        {"83:dwfRrsmblucnMLtTFdd\n", true},               // 18 and 19 taken by position 1
        {"83:dwfRrsmblucnMLtTFqx\n", false},
        {"83:dwfRrsmblucnMLtTFdx\n", false},              // "x" quits without writing back
    };
    for (const auto& c : cases) {
        {
            // Overwrites the whole catalogue with this one line. The block around it closes the
            // stream, so the content is on disk before the program reads it.
            std::ofstream msg(home + "/ruvex.msg", std::ios::binary);
            msg << c.line;
        }
        RunResult r = run();
        const bool said = r.out.find("gives no key to quit Ruvex") != std::string::npos;
        EXPECT_EQ(said, c.refused) << c.line << r.out;
        EXPECT_EQ(r.exit_code, c.refused ? 255 : 1) << c.line << r.out;   // 1: no terminal for the screen
    }
    // Command-line mode needs no keys: it still sends.
    RunResult r = run({"a@b", "subject"});
    EXPECT_EQ(r.out.find("gives no key to quit"), std::string::npos) << r.out;
}

TEST_F(StartupRunTest, RuvexWinsOverHome) {
    write_rc([](const std::string& l) { return l; });
    // HOME points to a directory that does not exist, so start-up can only succeed through RUVEX.
    // Its trailing slash also checks that the separator is handled.
    RunResult r = run_ruvex(home, {"HOME=/nonexistent", "RUVEX=" + home + "/"});
    EXPECT_EQ(r.exit_code, 1) << r.out;   // configuration found: on to the screen
    EXPECT_EQ(r.out.find("Cannot open /"), std::string::npos) << r.out;
}

TEST_F(StartupRunTest, UnreadableCurrentDirectory) {
    write_rc([](const std::string& l) { return l; });
    // A directory separate from home, since it is removed while the program runs and the
    // configuration must stay readable.
    std::string gone = make_temp_dir();
    RunResult r = run_ruvex(gone, {"HOME=" + home}, {}, true);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("Can't get path"), std::string::npos) << r.out;
}

TEST_F(StartupRunTest, IndexTooLargeIsOutOfMemory) {
    // The address sanitizer ends the program on a failed allocation itself: a
    // sanitized build runs this case with the release binary.
    std::string bin = binary_path();
#if defined(__SANITIZE_ADDRESS__)
    bin = RUVEX_RELEASE_BINARY;
#endif
    // Stops with a clear message if the binary is absent; otherwise execve would fail and the test
    // would report a puzzling exit code 127.
    ASSERT_EQ(::access(bin.c_str(), X_OK), 0) << bin << " is not built: make release (make check builds it)";
    // 2000000000 still fits a 32-bit int, so it is accepted as maxlet, unlike the eleven-digit
    // value that the settings test sees ignored. The failure then comes from the allocation.
    write_rc([](const std::string& l) { return l; }, "maxlet 2000000000\n");
    RunResult r = run_ruvex(home, {"HOME=" + home, "PATH=/usr/bin:/bin"}, {}, false, bin);
    EXPECT_EQ(r.exit_code, 1);
    // The text is the decisive check here, because a missing terminal also ends with exit code 1.
    EXPECT_NE(r.out.find("Out of memory"), std::string::npos) << r.out;
}

TEST_F(StartupRunTest, NoScreenWithoutTerminal) {
    // No arguments and no terminal at all: the full screen cannot be opened.
    write_rc([](const std::string& l) { return l; });
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out.find("Ruvex 3.21"), std::string::npos) << "no banner without a terminal";
}

}  // namespace
