// Checks of the shipped catalogue share/ruvex.msg: a text for every number the
// program uses, the conversions of every format text, plain texts without
// conversions, the command-key list and its help texts, and the shapes that
// the callers rely on (line ends, widths, answer keys).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "ruvex/core/readmsgs.h"

namespace {

// Numbers the program uses, by the module that shows them (first, last).
struct UsedRange {
    int first, last;
    const char* user;
};

const UsedRange USED_NUMBERS[] = {
    {1, 2, "change folder: no match, folder list heading"},
    {6, 14, "index, pager, copy, reply attribution"},
    {16, 17, "reply summary, work file error"},
    {20, 31, "new mail, write-back, aliases, queue, scan"},
    {32, 56, "line-by-line composer, sending"},
    {58, 143, "sending, main loop, start-up checks, queue list, change folder"},
    {145, 165, "new mail, help screen, video switch, printing"},
    {167, 244, "critical errors, printing, help screen, editor, MIME, attach, Cc"},
    {245, 245, "write-back refused: mailbox locked or changed by another program"},
    {246, 246, "composer: the built-in editor is not there"},
};

constexpr int HIGHEST_USED = 246;

bool is_used(int n) {
    for (const UsedRange& r : USED_NUMBERS)
        if (n >= r.first && n <= r.last) return true;
    return false;
}

// Every text that its callers fill as a format, with the values they pass.
struct Signature {
    int number;
    const char* conversions;
};

const Signature FORMAT_TEXTS[] = {
    {7, "%d %s %s"},      // pager title: number, sender, subject
    {14, "%s %s"},        // attribution: message id, name
    {16, "%s %s"},        // reply summary: recipient, subject
    {20, "%s"},           // mailbox length unreadable: path
    {21, "%s"},           // cannot open: name
    {23, "%s"},           // alias file not created: path
    {24, "%s"},           // lock file not deleted: job
    {25, "%s"},           // create the mailbox?: path
    {29, "%d"},           // index full: capacity
    {30, "%s %d"},        // scan progress: path, count
    {32, "%s"},           // body file not created: path
    {34, "%c"},           // composer intro: escape character
    {35, "%c %c %c"},
    {40, "%s"},           // no file matches: pattern
    {41, "%s"},           // matching files: pattern
    {43, "%s"},           // reading a file: name
    {46, "%d"},           // including a message: number
    {47, "%c"},           // escape command help
    {48, "%c"},
    {49, "%c"},
    {50, "%c"},
    {51, "%c"},
    {52, "%c %c %c"},
    {53, "%c %c"},        // unknown escape command
    {58, "%s"},           // sending to: recipient
    {61, "%s"},           // UUCP command failed: command
    {65, "%ld"},          // job queued: number
    {74, "%s %d %s %s %s %s"},   // status line
    {89, "%s"},           // separator box title: current separator
    {90, "%s"},           // separator changed: new separator
    {93, "%s"},           // save box title: word
    {95, "%s"},           // saved: folder
    {99, "%s"},           // print file / file to send cannot be opened: name
    {100, "%s %s"},       // summary and editor title: recipients, subject
    {121, "%s"},          // queue list heading: queue directory
    {124, "%c %s %s %s %s"},   // job line: lock mark, job, host, recipient, sender
    {128, "%s"},          // forced removal, lock file: job
    {129, "%s"},          // job locked: job
    {130, "%s"},          // work file not deleted: job
    {138, "%s"},          // name and host box title: word
    {140, "%s"},          // taken from the environment: value
    {165, "%d"},          // copying for printing: message number
    {167, "%d %c"},       // critical error: count, drive letter
    {204, "%s %s"},       // new alias file: version, date
    {212, "%s"},          // MIME box: content type
    {214, "%s"},          // MIME box: encoding
    {216, "%d"},          // MIME box: number of choices
    {220, "%s"},          // MIME box: viewer command
    {222, "%d"},          // MIME box: number of choices
    {245, "%s"},          // write-back refused: mailbox path
};

const char* format_of(int n) {
    for (const Signature& s : FORMAT_TEXTS)
        if (s.number == n) return s.conversions;
    return nullptr;
}

// The help screen rows written at column 1 or centred.
const int HELP_SCREEN[] = {146, 147, 148, 149, 150, 176, 151, 152, 153, 154, 155, 177, 207,
                           156, 157, 158, 159, 160};

std::string fallback(int n) { return "\nMSG # " + std::to_string(n) + "\n"; }

// Widths of the screen lines of a text: bytes from 32 up, split at CR and LF.
size_t widest_line(const std::string& text) {
    size_t widest = 0, width = 0;
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n') {
            width = 0;
            continue;
        }
        if (c >= 32) widest = std::max(widest, ++width);
    }
    return widest;
}

// The single characters between pairs of toggle bytes.
std::set<char> marked_keys(const std::string& text) {
    std::set<char> keys;
    size_t pos = 0;
    while ((pos = text.find('\x02', pos)) != std::string::npos) {
        size_t end = text.find('\x02', pos + 1);
        if (end == std::string::npos) break;
        if (end == pos + 2) keys.insert(text[pos + 1]);
        pos = end + 1;
    }
    return keys;
}

class ShippedCatalogue : public testing::Test {
protected:
    static void SetUpTestSuite() {
        reset_catalogue();
        loaded = load_catalogue(RUVEX_SOURCE_DIR "/share/ruvex.msg");
    }
    static void TearDownTestSuite() { reset_catalogue(); }
    static int loaded;
};
int ShippedCatalogue::loaded = -1;

TEST_F(ShippedCatalogue, LoadsAndHasATextForEveryUsedNumber) {
    ASSERT_EQ(loaded, 0);
    for (int n = 1; n <= HIGHEST_USED; ++n) {
        if (!is_used(n)) continue;
        EXPECT_NE(msg_text(n), fallback(n)) << "no text " << n;
        EXPECT_FALSE(msg_text(n).empty()) << "empty text " << n;
    }
}

TEST_F(ShippedCatalogue, FormatTextsHoldExactlyTheirConversions) {
    ASSERT_EQ(loaded, 0);
    for (const Signature& s : FORMAT_TEXTS) {
        EXPECT_EQ(conversion_list(msg_text(s.number)), s.conversions) << "text " << s.number;
        EXPECT_EQ(expected_conversions(s.number), s.conversions) << "signature of " << s.number;
        EXPECT_TRUE(is_used(s.number)) << s.number;
    }
}

TEST_F(ShippedCatalogue, PlainTextsHoldNoConversions) {
    ASSERT_EQ(loaded, 0);
    for (int n = 0; n <= CATALOGUE_MAX_NUMBER && n <= 300; ++n) {
        if (format_of(n)) continue;
        EXPECT_EQ(conversion_list(msg_text(n)), "") << "text " << n;
        EXPECT_EQ(expected_conversions(n), "") << "signature of " << n;
    }
}

TEST_F(ShippedCatalogue, CommandKeyListHas27DistinctKeys) {
    ASSERT_EQ(loaded, 0);
    const std::string& keys = msg_text(83);
    ASSERT_EQ(keys.size(), 27u) << keys;
    EXPECT_EQ(std::set<char>(keys.begin(), keys.end()).size(), 27u) << keys;
    for (char c : keys) {
        EXPECT_TRUE(c > 32 && c < 127) << "key " << static_cast<int>(c);
    }
    EXPECT_EQ(keys.find('?'), std::string::npos) << "? must stay the help key";
}

TEST_F(ShippedCatalogue, HelpScreenMarksEveryCommandKey) {
    ASSERT_EQ(loaded, 0);
    std::set<char> marked;
    for (int n : HELP_SCREEN) {
        const std::string& text = msg_text(n);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\x02') % 2, 0) << "unpaired toggle in " << n;
        EXPECT_LE(widest_line(text), 79u) << "text " << n;
        std::set<char> keys = marked_keys(text);
        marked.insert(keys.begin(), keys.end());
    }
    for (char key : msg_text(83)) EXPECT_TRUE(marked.count(key)) << "key " << key << " not on the help screen";
    // The four help lines under the index mark them as well.
    std::set<char> in_help_lines;
    for (int n = 79; n <= 82; ++n) {
        const std::string& text = msg_text(n);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\x02') % 2, 0) << "unpaired toggle in " << n;
        std::set<char> keys = marked_keys(text);
        in_help_lines.insert(keys.begin(), keys.end());
    }
    for (char key : msg_text(83)) EXPECT_TRUE(in_help_lines.count(key)) << "key " << key << " not in the help lines";
}

TEST_F(ShippedCatalogue, TextsFitTheScreenLine) {
    ASSERT_EQ(loaded, 0);
    for (int n = 1; n <= HIGHEST_USED; ++n) {
        if (!is_used(n)) continue;
        EXPECT_LE(widest_line(msg_text(n)), 79u) << "text " << n;
    }
    // The continue prompt leaves the cursor at column 31; the removal prompt of the
    // queue list reads its answer from column 62.
    EXPECT_LE(widest_line(msg_text(106)), 30u);
    EXPECT_LE(widest_line(msg_text(126)), 60u);
}

TEST_F(ShippedCatalogue, LineEndsWhereTheCallersNeedThem) {
    ASSERT_EQ(loaded, 0);
    // Start-up checks are written as they stand.
    for (int n = 107; n <= 120; ++n) {
        const std::string& text = msg_text(n);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "text " << n;
    }
    // The print value follows text 169 directly; start-up ends the line after it.
    EXPECT_EQ(msg_text(169).find_first_of("\r\n"), std::string::npos);
    // Lines written into files end with a line feed.
    for (int n : {9, 14}) EXPECT_EQ(msg_text(n).back(), '\n') << "text " << n;
    // A new alias file starts with a comment line; the date text brings its line end.
    EXPECT_EQ(msg_text(204).front(), '#');
    EXPECT_EQ(msg_text(204).find('\n'), std::string::npos);
    // Job lines of the queue list follow one another at the cursor.
    EXPECT_EQ(msg_text(124).substr(msg_text(124).size() - 2), "\r\n");
}

TEST_F(ShippedCatalogue, AnswerWordsAndCommandLetters) {
    ASSERT_EQ(loaded, 0);
    const std::string& yes = msg_text(26);
    const std::string& no = msg_text(28);
    ASSERT_FALSE(yes.empty());
    ASSERT_FALSE(no.empty());
    EXPECT_NE(std::toupper(static_cast<unsigned char>(yes[0])), std::toupper(static_cast<unsigned char>(no[0])));
    EXPECT_LE(no.size(), 3u) << "the no word fills a 3-character answer field";
    EXPECT_LE(yes.size(), 3u);
    // The unlock letter of the queue list must not look like a job number or "!".
    char unlock = msg_text(127)[0];
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(unlock)));
}

}  // namespace
