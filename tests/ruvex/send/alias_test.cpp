// Alias expansion: definitions with continuation lines, comments between them, the
// first of two definitions, comma lists, unknown names, the too-long list, and an
// alias reaching the queue through send_message.
#include "ruvex/send/alias.h"
#include "send_fixture.h"

namespace {

class AliasTest : public SendTest {
protected:
    // Each call has to replace the former definitions, since the table test writes this file once
    // per case.
    void aliases(const std::string& text) { write_file(home / "alias", text); }
};

// Every case goes through the same steps: write the alias file, expand a list in place, compare
// the list. Names match in any letter case, so TEAM finds team, while a name without a definition
// keeps its own spelling.
TEST_F(AliasTest, ExpansionTable) {
    struct Case {
        const char* name;
        const char* file;
        const char* list;
        // Commas between typed names become single blanks, but a comma inside an alias value
        // stays, as in "b@x,c team".
        const char* expanded;
    } cases[] = {
        {"continuation line", "team a@x b@y\n  c@z\n", "pat@home TEAM", "pat@home a@x b@y c@z"},
        {"comment between definition and continuation", "team a@x\n# more\n\tb@y\nnext n@x\n",
         "team", "a@x b@y"},
        {"first of two definitions", "dup first@x\ndup second@x\n", "dup", "first@x"},
        {"comma lists without aliases", "other o@x\n", "one, two,three", "one two three"},
        {"unknown name keeps its case", "team a@x\n", "JoE@Host", "JoE@Host"},
        {"value copied unchanged, not expanded again", "a b@x,c team\nteam t@x\n", "a",
         "b@x,c team"},
        {"blanks after the name skipped", "bob \t  bob@x\n", "Bob", "bob@x"},
        {"line without blank skipped", "lonely\nlonely l@x", "lonely", "l@x"},
        {"definition ends at the next definition", "a a@x\nb b@x\n c@x\n", "a b", "a@x b@x c@x"},
        {"CR LF line ends", "team a@x\r\n c@x\r\n", "team", "a@x c@x"},
        {"comment line never defines", "#team no@x\nteam yes@x\n", "team", "yes@x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aliases(c.file);
        // expand_aliases rewrites its argument, so the literal is copied into a string first.
        std::string list = c.list;
        EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status,
                  AliasStatus::expanded);
        EXPECT_EQ(list, c.expanded);
    }
}

// The status is expanded even though nothing was replaced, so it doesn't tell whether an alias was
// found. The comma survives here, unlike in the table case where a file exists but no name
// matches.
TEST_F(AliasTest, WithoutAliasFileTheListStaysAsTyped) {
    std::string list = "one, two";
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::expanded);
    EXPECT_EQ(list, "one, two");
}

// A definition of 275 characters: "big" and 17 addresses user00@host.org .. user16.
std::string big_alias_line() {
    std::string line = "big";
    // Each address adds 16 characters, the zero padding keeping the width equal: 3 + 17 * 16 =
    // 275.
    for (int i = 0; i <= 16; ++i) line += " user" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@host.org";
    return line;
}

TEST_F(AliasTest, LongLinesAreReadWholeAndNoAddressIsCut) {
    const std::string big = big_alias_line();
    // The ".org" check below depends on this exact length and layout.
    ASSERT_EQ(big.size(), 275u);
    // The value is longer than an expanded list may be: refused as a whole, never
    // cut into addresses or made into an alias of its rest.
    aliases(big + "\nnext n@x\n");
    std::string list = "big";
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::too_long);
    EXPECT_EQ(list, "big");
    list = ".org";
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::expanded);
    EXPECT_EQ(list, ".org");
    std::string subject = "s";
    EXPECT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "big", &subject, false)
                  .status,
              SendStatus::alias_too_long);
    EXPECT_EQ(queue_files(), std::vector<std::string>{});

    // Lines far longer than 255 whose values fit: taken whole.
    const std::string value = "first@x " + std::string(200, 'v') + "@y";
    // The limit counts the value, not the line: the first line has 514 characters and the tab-led
    // one 286, yet the joined value is 210 + 1 + 6 = 217.
    aliases("wide" + std::string(300, ' ') + value + "\n" + std::string(280, '\t') + "cont@z\nxyz other@x\n");
    list = "wide";
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::expanded);
    EXPECT_EQ(list, value + " cont@z");
}

TEST_F(AliasTest, TooLongListIsRefusedAndLeftUnchanged) {
    std::string value(200, 'a');
    // "one" and "two" each fit alone but make 200 + 1 + 200 = 401 together, so the limit has to
    // apply to the whole list. A continuation is joined with one blank: "fits" gives 200 + 1 + 54
    // = 255, "over" gives 256.
    aliases("one " + value + "\ntwo " + value + "\nfits " + std::string(200, 'b') + "\n " + std::string(54, 'c') +
            "\nover " + std::string(200, 'b') + "\n " + std::string(55, 'c') + "\n");
    std::string list = "one two";
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::too_long);
    // No partial expansion is left behind, although the first name alone would have fitted.
    EXPECT_EQ(list, "one two");

    list = "fits";   // 255 characters and the blank: not longer than 256
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::expanded);
    EXPECT_EQ(list, std::string(200, 'b') + " " + std::string(54, 'c'));

    list = "over";   // one character more, 257 with the blank: refused
    EXPECT_EQ(expand_aliases(test_context().settings, test_context().catalogue, list).status, AliasStatus::too_long);
    EXPECT_EQ(list, "over");

    // send_message refuses the list with the text: nothing queued, no job number used.
    std::string subject = "s";
    const Outcome<SendStatus> sent =
        send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                     "one two", &subject, false);
    EXPECT_EQ(sent.status, SendStatus::alias_too_long);
    EXPECT_EQ(sent.text, msg_text(test_context().catalogue, MSG_ALIAS_TOO_LONG));
    // The listing would also show the sequence file, so an empty one proves that no number was
    // taken.
    EXPECT_EQ(queue_files(), std::vector<std::string>{});
}

TEST_F(AliasTest, SendMessageQueuesOneJobPerExpandedAddress) {
    aliases("# my aliases\nteam a@hosta\n b@hostb\n");
    set_piped_input("hi\n");
    std::string subject = "s";
    // Must succeed before the work files below are worth reading.
    ASSERT_EQ(send_message(composer(), send_outcome_shown(test_context().settings, test_context().console), nullptr,
                           "Team", &subject, false)
                  .status,
              SendStatus::sent);
    // Jobs are numbered in the order of the expanded list; each work file holds the host, the
    // sender and one recipient.
    EXPECT_EQ(work_file(1), "hosta\r\njoe@hamgate\r\na@hosta\r\n");
    EXPECT_EQ(work_file(2), "hostb\r\njoe@hamgate\r\nb@hostb\r\n");
    // The alias is expanded before the header is built, so the first job already names the second
    // address.
    EXPECT_NE(job_text(1).find("Cc: b@hostb\r\n"), std::string::npos);
}

}  // namespace
