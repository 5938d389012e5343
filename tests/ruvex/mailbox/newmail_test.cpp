// The new-mail check: a grown mailbox is reported, an unchanged or shorter one is not,
// and a mailbox that has gone is reported with its path.
#include "mailbox_support.h"
#include "support/fresh_context.h"

namespace {

class NewMailTest : public MailboxTest {
protected:
    std::string message_line() { return platform::row_text(24); }
    bool message_line_has(const std::string& text) { return message_line().find(text) != std::string::npos; }
};

TEST_F(NewMailTest, GrownByOneByte) {
    write_file(mbox, "From a\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    write_file(mbox, "x", true);
    EXPECT_TRUE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    EXPECT_TRUE(message_line_has(msg_text(texts(), MSG_NEW_MAIL))) << message_line();
    EXPECT_EQ(test_mailbox().scan.scanned_length, 10);   // the check leaves it alone
}

TEST_F(NewMailTest, UnchangedOrShorter) {
    write_file(mbox, "From a\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    platform::screen_init(25, 80);
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    write_file(mbox, "From a\n");
    EXPECT_FALSE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    EXPECT_EQ(message_line(), std::string(80, ' '));
}

TEST_F(NewMailTest, MailboxGone) {
    write_file(mbox, "From a\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    std::filesystem::remove(mbox);
    EXPECT_TRUE(
        new_mail_shown(test_context().settings, test_context().catalogue, test_mailbox(), test_context().console));
    // The message line is 80 columns; compare what fits of the formatted text.
    std::string expected = msg_format(texts(), MSG_LENGTH_UNREADABLE, mbox.c_str());
    EXPECT_TRUE(message_line_has(expected.substr(0, 40))) << message_line();
}

// The engine's check only tells: each state with its text, nothing on the screen.
TEST_F(NewMailTest, OutcomeOfTheCheck) {
    write_file(mbox, "From a\n\nb\n");
    ASSERT_EQ(scan_shown(test_context(), false), 1);
    platform::screen_init(25, 80);
    EXPECT_TRUE(check_new_mail(test_context().settings, texts(), test_mailbox()).ok());
    write_file(mbox, "x", true);
    Outcome<NewMailStatus> r = check_new_mail(test_context().settings, texts(), test_mailbox());
    EXPECT_EQ(r.status, NewMailStatus::new_mail);
    EXPECT_EQ(r.text, msg_text(texts(), MSG_NEW_MAIL));
    std::filesystem::remove(mbox);
    r = check_new_mail(test_context().settings, texts(), test_mailbox());
    EXPECT_EQ(r.status, NewMailStatus::unreadable);
    EXPECT_EQ(r.text, msg_format(texts(), MSG_LENGTH_UNREADABLE, mbox.c_str()));
    EXPECT_EQ(message_line(), std::string(80, ' '));
}

}  // namespace
