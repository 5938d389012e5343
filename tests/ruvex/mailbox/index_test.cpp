// The index records: reserved for maxlet messages at once but built only as messages
// arrive, with "index full" still at maxlet; a fresh allocation starts empty; the
// text store holds what the records show and little more.
#include <string>
#include <vector>

#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

class IndexTest : public MailboxTest {};

std::string messages(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "From m" + std::to_string(i) + "\nSubject: s" + std::to_string(i) + "\n\nbody\n";
    return text;
}

}  // namespace

TEST_F(IndexTest, IndexFullAtMaxletAndNoRecordBeyondIt) {
    for (int maxlet : {1, 2, 20000}) {
        SCOPED_TRACE("maxlet " + std::to_string(maxlet));
        close_working_copy(test_mailbox().scan);
        ASSERT_TRUE(allocate_index(test_mailbox().index, maxlet));
        EXPECT_EQ(idx().capacity, maxlet + 1);
        EXPECT_EQ(idx().entries.built, 0u) << "nothing is built before the scan";
        // As many messages as fit: no index-full text.
        write_file(mbox, messages(maxlet));
        platform::clrscr();
        ASSERT_EQ(scan_shown(test_context(), false), maxlet);
        EXPECT_EQ(platform::row_text(24).find(msg_format(texts(), MSG_INDEX_FULL, maxlet + 1)), std::string::npos);
        expect_consistent_index();
        // One more: the index is full at maxlet, as the text says.
        close_working_copy(test_mailbox().scan);
        ASSERT_TRUE(allocate_index(test_mailbox().index, maxlet));
        write_file(mbox, messages(maxlet + 1));
        platform::clrscr();
        ASSERT_EQ(scan_shown(test_context(), false), maxlet);
        EXPECT_NE(platform::row_text(24).find(msg_format(texts(), MSG_INDEX_FULL, maxlet + 1)), std::string::npos)
            << platform::row_text(24);
        EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[size_t(maxlet - 1)]),
                  "s" + std::to_string(maxlet));
        EXPECT_LE(idx().entries.built, size_t(maxlet + 1)) << "records past the end mark were built";
    }
}

TEST_F(IndexTest, MemoryFollowsTheMailboxNotMaxlet) {
    ASSERT_TRUE(allocate_index(test_mailbox().index, 1000000));
    write_file(mbox, messages(1));
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    EXPECT_LE(idx().entries.built, 2u) << "the message and the end mark";
    // Mail appended later builds its records as it comes.
    write_file(mbox, messages(3).substr(messages(1).size()), true);
    ASSERT_EQ(scan_shown(test_context(), true), 3);
    EXPECT_LE(idx().entries.built, 4u);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[2]), "s3");
}

TEST_F(IndexTest, AFreshAllocationStartsEmpty) {
    write_file(mbox, messages(3));
    ASSERT_EQ(scan_shown(test_context(), false), 3);
    close_working_copy(test_mailbox().scan);
    ASSERT_TRUE(allocate_index(test_mailbox().index, 5));
    EXPECT_EQ(idx().count, 0);
    EXPECT_EQ(idx().entries.built, 0u);
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[0]), "") << "a record built afresh is empty";
    // An address space that cannot be there is refused, as the allocation was.
    IndexRecords none(SIZE_MAX / 2);
    EXPECT_EQ(none.size(), 0u);
}

// Header lines that set a text again (and a header read in pieces by several scans)
// rewrite the record's texts where they lie at the end of the store instead of piling
// up copies; a full scan starts the store afresh.
TEST_F(IndexTest, TextStoreHoldsWhatTheRecordsShow) {
    std::string repeated;
    for (int i = 1; i <= 200; ++i) {
        std::string n = std::to_string(i);
        repeated += "From m" + n + "\nFrom: a\nSubject: s\nFrom: a longer sender " + n +
                    "\nDate: Mon, 03 Jan 1994 12:30:00 +0100\nSubject: a longer subject " + n + "\nSubject: t" + n +
                    "\nFrom: b" + n + "@x\n\nbody\n";
    }
    struct Case {
        const char* name;
        std::string mailbox;
        size_t lines;   // lines added before each incremental scan (0: one full scan)
    } cases[] = {
        {"one text of each", messages(300), 0},
        {"texts set again", repeated, 0},
        {"texts set again, read in pieces", repeated, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        close_working_copy(test_mailbox().scan);
        ASSERT_TRUE(allocate_index(test_mailbox().index, 1000));
        std::vector<std::string> pieces;
        for (size_t at = 0, n = 0; at < c.mailbox.size(); ++n) {
            size_t end = c.mailbox.find('\n', at) + 1;
            if (n == 0 || (c.lines && n % c.lines == 0)) pieces.emplace_back();
            pieces.back() += c.mailbox.substr(at, end - at);
            at = end;
        }
        write_file(mbox, pieces[0]);
        scan_shown(test_context(), false);
        for (size_t i = 1; i < pieces.size(); ++i) {
            write_file(mbox, pieces[i], true);
            scan_shown(test_context(), true);
        }
        const bool again = c.mailbox == repeated;
        ASSERT_EQ(idx().count, again ? 200 : 300);
        EXPECT_EQ(entry_from(test_mailbox().index.texts, idx().entries[199]), again ? "b200@x" : "");
        EXPECT_EQ(entry_subject(test_mailbox().index.texts, idx().entries[199]), again ? "t200" : "s200");
        EXPECT_EQ(entry_date(test_mailbox().index.texts, idx().entries[199]), again ? " 3 Jan 12:30" : "");
        EXPECT_GE(idx().texts.used, texts_held());
        // A scan that goes on in a header writes the record's texts once more.
        EXPECT_LE(idx().texts.used, texts_held() + (pieces.size() - 1) * 541);
        if (c.lines == 0) {
            EXPECT_EQ(idx().texts.used, texts_held());
        }
        // A full scan starts the store afresh.
        scan_shown(test_context(), false);
        EXPECT_EQ(idx().texts.used, texts_held());
    }
}

TEST_F(IndexTest, ShortCopiesOfEverySize) {
    std::string from(300, ' ');
    for (size_t i = 0; i < from.size(); ++i) from[i] = char('a' + i % 26);
    for (size_t n = 0; n <= 290; ++n) {
        std::string to(300, '#');
        copy_short(to.data() + 3, from.data() + 5, n);
        EXPECT_EQ(to.substr(0, 3), "###") << n;
        EXPECT_EQ(to.substr(3, n), from.substr(5, n)) << n;
        EXPECT_EQ(to.substr(3 + n), std::string(297 - n, '#')) << n;
    }
}

TEST_F(IndexTest, RecordTextSetFromItsOwnTexts) {
    // The new text is a part of the record's own, which lies where the new texts go.
    MessageEntry& e = idx().entries[0];
    clear_entry_texts(test_mailbox().index.texts, e);
    ASSERT_TRUE(set_entry_text(test_mailbox().index.texts, e, TEXT_FROM, "Sender Name <sender@host.example>"));
    ASSERT_TRUE(set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT, "Re: Re: the subject of it all"));
    ASSERT_TRUE(set_entry_text(test_mailbox().index.texts, e, TEXT_DATE, " 3 Jan 12:30"));
    ASSERT_TRUE(set_entry_text(test_mailbox().index.texts, e, TEXT_SUBJECT,
                               entry_subject(test_mailbox().index.texts, e).substr(8)));
    ASSERT_TRUE(set_entry_text(test_mailbox().index.texts, e, TEXT_FROM,
                               entry_from(test_mailbox().index.texts, e).substr(0, 11)));
    EXPECT_EQ(entry_from(test_mailbox().index.texts, e), "Sender Name");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, e), "the subject of it all");
    EXPECT_EQ(entry_date(test_mailbox().index.texts, e), " 3 Jan 12:30");
    const std::string_view all[3] = {entry_date(test_mailbox().index.texts, e),
                                     entry_from(test_mailbox().index.texts, e),
                                     entry_subject(test_mailbox().index.texts, e)};
    ASSERT_TRUE(set_entry_texts(test_mailbox().index.texts, e, 7, all));   // each text set to another's
    EXPECT_EQ(entry_from(test_mailbox().index.texts, e), " 3 Jan 12:30");
    EXPECT_EQ(entry_subject(test_mailbox().index.texts, e), "Sender Name");
    EXPECT_EQ(entry_date(test_mailbox().index.texts, e), "the subject of it all");
}
