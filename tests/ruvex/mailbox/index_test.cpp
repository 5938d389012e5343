// The index records: reserved for maxlet messages at once but built only as messages
// arrive, with "index full" still at maxlet; a fresh allocation starts empty.
#include <string>

#include "mailbox_support.h"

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
        close_working_copy();
        ASSERT_TRUE(allocate_index(maxlet));
        EXPECT_EQ(idx().capacity, maxlet + 1);
        EXPECT_EQ(idx().entries.built, 0u) << "nothing is built before the scan";
        // As many messages as fit: no index-full text.
        write_file(mbox, messages(maxlet));
        platform::clrscr();
        ASSERT_EQ(scan_mailbox(false), maxlet);
        EXPECT_EQ(platform::row_text(24).find(msg_format(29, maxlet + 1)), std::string::npos);
        expect_consistent_index();
        // One more: the index is full at maxlet, as the text says.
        close_working_copy();
        ASSERT_TRUE(allocate_index(maxlet));
        write_file(mbox, messages(maxlet + 1));
        platform::clrscr();
        ASSERT_EQ(scan_mailbox(false), maxlet);
        EXPECT_NE(platform::row_text(24).find(msg_format(29, maxlet + 1)), std::string::npos)
            << platform::row_text(24);
        EXPECT_EQ(idx().entries[size_t(maxlet - 1)].subject, "s" + std::to_string(maxlet));
        EXPECT_LE(idx().entries.built, size_t(maxlet + 1)) << "records past the end mark were built";
    }
}

TEST_F(IndexTest, MemoryFollowsTheMailboxNotMaxlet) {
    ASSERT_TRUE(allocate_index(1000000));
    write_file(mbox, messages(1));
    ASSERT_EQ(scan_mailbox(false), 1);
    EXPECT_LE(idx().entries.built, 2u) << "the message and the end mark";
    // Mail appended later builds its records as it comes.
    write_file(mbox, messages(3).substr(messages(1).size()), true);
    ASSERT_EQ(scan_mailbox(true), 3);
    EXPECT_LE(idx().entries.built, 4u);
    EXPECT_EQ(idx().entries[2].subject, "s3");
}

TEST_F(IndexTest, AFreshAllocationStartsEmpty) {
    write_file(mbox, messages(3));
    ASSERT_EQ(scan_mailbox(false), 3);
    close_working_copy();
    ASSERT_TRUE(allocate_index(5));
    EXPECT_EQ(idx().count, 0);
    EXPECT_EQ(idx().entries.built, 0u);
    EXPECT_EQ(idx().entries[0].subject, "") << "a record built afresh is empty";
    // An address space that cannot be there is refused, as the allocation was.
    IndexRecords none(SIZE_MAX / 2);
    EXPECT_EQ(none.size(), 0u);
}
