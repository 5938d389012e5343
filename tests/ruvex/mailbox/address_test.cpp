// The address-list parser over the header forms real mail carries and the forms typed
// at the address prompts, with Python's email.headerregistry as the judge of what each
// means; and the comment it keeps for the attribution.
#include <cstdio>
#include <string>
#include <vector>

#include "mailbox_support.h"
#include "ruvex/mailbox/header.h"

namespace {

// Our reading in the judge's form: "name TAB address" for each mailbox, or "malformed".
std::string as_python_prints(const AddressList& list) {
    // One malformed entry decides the whole list; mailboxes are not printed beside it.
    if (!list.malformed.empty()) return "malformed";
    std::string out;
    for (const Mailbox& m : list.mailboxes) {
        if (!out.empty()) out += " | ";
        out += m.name + "\t" + m.address;
    }
    return out;
}

// A null typed_reading makes Python's answer the expected one. Otherwise the row states our own
// reading, in the form as_python_prints produces.
struct Row {
    const char* value;
    const char* typed_reading;   // where a typed list means more than RFC 5322 allows; else null
};

const Row ROWS[] = {
    // Headers of answered messages.
    {"\"odd <name>\" <real@example.org>", nullptr},
    {"plain@example.org (Mr <Smith>)", nullptr},
    {"A Very Long Display Name Indeed\r\n <longname@example.org>", nullptr},
    {"A Very Long Display Name Indeed\n\t<longname@example.org>", nullptr},
    {"a@example.org, b@example.org", nullptr},
    {"Team: a@x.org, b@y.org;", nullptr},
    {"Team: a@x.org, Bee <b@y.org>;, c@z.org", nullptr},
    {"undisclosed-recipients:;", nullptr},
    {"a@x.org, Team: b@y.org;", nullptr},
    {"\"Team, A\": b@y.org;", nullptr},
    {"Team: Bee <b@y.org>, (c) c@z.org;", nullptr},
    {"evil@x.org Bcc: victim@y.org", nullptr},
    {"Ada Sender <ada@example.org>", nullptr},
    {"ada@example.org (Ada Sender)", nullptr},
    {"\"Doe, John\" <j@x.org>, k@y.org", nullptr},
    {"\"john doe\"@example.org", nullptr},
    {"\"q\\\"x\" <a@b.org>", nullptr},
    {"A (c) B <a@b.org> (d)", nullptr},
    {"x@y.org (a (nested) c)", nullptr},
    {"<a@b.org>", nullptr},
    {"a@x.org,,b@y.org", nullptr},
    // Typed at a prompt.
    {"Fw Dest <fw@dest.org>", nullptr},
    {"Fw Dest <fw@dest.org>, other@x.org", nullptr},
    {"a@x.org b@y.org", "\ta@x.org | \tb@y.org"},
    {"joe bob", "\tjoe | \tbob"},
    {"a@x.org Fw Dest <fw@dest.org>", "\ta@x.org | Fw Dest\tfw@dest.org"},
    {"Fw Dest <fw@dest.org> c@z.org", "Fw Dest\tfw@dest.org | \tc@z.org"},
    {"\"unbalanced <x@y.org>", nullptr},
    {"Name <x@y.org", nullptr},
    {"Name <>", nullptr},
    {"x@y.org)", nullptr},
    {"a@b.org, Name x@y.org>", nullptr},
};

class AddressListTest : public MailboxTest {};

// All values go to Python in one run, which prints one line per value in the same order; the
// answers are then matched to ROWS by index.
TEST_F(AddressListTest, ReadAsPythonReadsIt) {
    const std::string values = dir + "/values";
    std::string all;
    for (const Row& r : ROWS) {
        // The values are separated by a NUL byte because some of them contain line breaks
        // themselves. None is written before the first.
        if (&r != ROWS) all += '\0';
        all += r.value;
    }
    write_file(values, all);
    const std::string judged = command_output("python3 '" + std::string(RUVEX_SOURCE_DIR) +
                                              "/tests/ruvex/mailbox/python_addresses.py' '" + values + "'");
    std::vector<std::string> python;
    for (size_t at = 0; at < judged.size();) {
        size_t end = judged.find('\n', at);
        // The last answer may lack its newline; it then runs to the end of the output.
        if (end == std::string::npos) end = judged.size();
        python.push_back(judged.substr(at, end - at));
        at = end + 1;
    }
    // Fatal, because the loop below indexes python by row. The raw output is shown, which helps
    // when the script itself failed.
    ASSERT_EQ(python.size(), std::size(ROWS)) << judged;
    for (size_t i = 0; i < std::size(ROWS); ++i) {
        const Row& r = ROWS[i];
        SCOPED_TRACE(r.value);
        const std::string expected = r.typed_reading ? r.typed_reading : python[i];
        if (r.typed_reading) {
            // A typed reading is justified only while Python rejects the value. If Python starts
            // to accept it, this check asks for the row to be looked at again.
            EXPECT_EQ(python[i], "malformed") << "no longer an extension";
        }
        EXPECT_EQ(as_python_prints(parse_address_list(r.value)), expected);
    }
}

TEST_F(AddressListTest, CommentTextAndTheMalformedAddress) {
    // The comment field drops its outer parentheses, while text keeps the entry as written, quotes
    // and route included. An error anywhere empties the list, even when ok@x came first. An
    // unclosed quote or parenthesis swallows the following comma, so the malformed part runs to
    // the end; "Name <>" is complete, and so is reported without its neighbour z@y.
    struct Case {
        const char* value;
        std::vector<Mailbox> mailboxes;   // address, name, comment, text
        const char* malformed;
    } cases[] = {
        {"plain@example.org (Mr <Smith>)", {{"plain@example.org", "", "Mr <Smith>", "plain@example.org"}}, ""},
        {"List <l@x> (The List)", {{"l@x", "List", "The List", "List <l@x>"}}, ""},
        {"a@x (A), \"odd <n>\" <b@y>", {{"a@x", "", "A", "a@x"}, {"b@y", "odd <n>", "", "\"odd <n>\" <b@y>"}}, ""},
        {"<@relay.org:user@host.org>", {{"user@host.org", "", "", "<@relay.org:user@host.org>"}}, ""},
        {"ok@x, Fw \"Dest <fw@dest.org>, z@y", {}, "Fw \"Dest <fw@dest.org>, z@y"},
        {"ok@x, Name <> , z@y", {}, "Name <>"},
        {"ok@x, (open x@y", {}, "(open x@y"},
        {"\"only a name\"", {}, "\"only a name\""},
        {"a@x; b@y", {}, "a@x; b@y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AddressList got = parse_address_list(c.value);
        EXPECT_EQ(got.malformed, c.malformed);
        // Fatal, so that the loop cannot index past the end of the expected list.
        ASSERT_EQ(got.mailboxes.size(), c.mailboxes.size());
        for (size_t i = 0; i < got.mailboxes.size(); ++i) {
            EXPECT_EQ(got.mailboxes[i].address, c.mailboxes[i].address);
            EXPECT_EQ(got.mailboxes[i].name, c.mailboxes[i].name);
            EXPECT_EQ(got.mailboxes[i].comment, c.mailboxes[i].comment);
            EXPECT_EQ(got.mailboxes[i].text, c.mailboxes[i].text);
        }
    }
}

}  // namespace
