// Checks of the shipped catalogue share/ruvex.msg: a text for every number the
// program uses, the conversions of every format text, plain texts without
// conversions, the command-key list and its help texts, and the shapes that
// the callers rely on (line ends, widths, answer keys).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ruvex/core/readmsgs.h"
#include "support/files.h"

namespace {

// The numbers the program uses: those of the table of catalogue texts.
bool is_used(int n) {
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES)
        if (e.number == n) return true;
    return false;
}

bool is_format(int n) {
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES)
        if (e.number == n) return !e.conversions.empty();
    return false;
}

// The numbers of the texts in a catalogue file, as written ("N:text" lines).
std::set<int> numbers_in_file(const std::string& path) {
    std::set<int> numbers;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) continue;
        if (line.find_first_not_of("0123456789") != colon) continue;
        numbers.insert(std::stoi(line.substr(0, colon)));
    }
    return numbers;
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

// The English catalogue and the translations shipped beside it: each must hold
// the same numbers, conversions, keys and widths.
const char* const SHIPPED_CATALOGUES[] = {"ruvex.msg", "ruvex.msg.es", "ruvex.msg.de"};

std::string shipped_path(const std::string& name) { return RUVEX_SOURCE_DIR "/share/" + name; }

class ShippedCatalogue : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { loaded = load_catalogue(texts, shipped_path(GetParam())).status; }
    Catalogue texts;
    CatalogueStatus loaded = CatalogueStatus::not_opened;
};

INSTANTIATE_TEST_SUITE_P(AllLanguages, ShippedCatalogue, testing::ValuesIn(SHIPPED_CATALOGUES),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_P(ShippedCatalogue, HoldsEveryNumberOfTheEnglishCatalogue) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    std::set<int> english = numbers_in_file(shipped_path("ruvex.msg"));
    std::set<int> here = numbers_in_file(shipped_path(GetParam()));
    for (int n : english) EXPECT_TRUE(here.count(n)) << "text " << n << " missing";
    for (int n : here) EXPECT_TRUE(english.count(n)) << "text " << n << " not in the English catalogue";
}

TEST_P(ShippedCatalogue, KeepsTheCommandKeysOfTheEnglishCatalogue) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    Catalogue english;
    ASSERT_TRUE(load_catalogue(english, shipped_path("ruvex.msg")).ok());
    EXPECT_EQ(msg_text(texts, MSG_COMMAND_KEYS), msg_text(english, MSG_COMMAND_KEYS));
}

TEST_P(ShippedCatalogue, LoadsAndHasATextForEveryUsedNumber) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES) {
        EXPECT_NE(msg_text(texts, e.number), fallback(e.number)) << "no text " << e.name;
        EXPECT_FALSE(msg_text(texts, e.number).empty()) << "empty text " << e.name;
    }
}

TEST_P(ShippedCatalogue, EveryShippedTextHasAName) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    for (int n : numbers_in_file(shipped_path(GetParam())))
        EXPECT_TRUE(is_used(n)) << "text " << n << " is not in the table of catalogue texts";
}

TEST_P(ShippedCatalogue, FormatTextsHoldExactlyTheirConversions) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES) {
        EXPECT_EQ(conversion_list(msg_text(texts, e.number)), e.conversions) << "text " << e.name;
        EXPECT_EQ(expected_conversions(e.number), e.conversions) << "signature of " << e.name;
    }
}

TEST_P(ShippedCatalogue, PlainTextsHoldNoConversions) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    for (int n = 0; n <= CATALOGUE_MAX_NUMBER && n <= 300; ++n) {
        if (is_format(n)) continue;
        EXPECT_EQ(conversion_list(msg_text(texts, n)), "") << "text " << n;
        EXPECT_EQ(expected_conversions(n), "") << "signature of " << n;
    }
}

TEST_P(ShippedCatalogue, CommandKeyListHas27DistinctKeys) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    const std::string& keys = msg_text(texts, MSG_COMMAND_KEYS);
    ASSERT_EQ(keys.size(), 27u) << keys;
    EXPECT_EQ(std::set<char>(keys.begin(), keys.end()).size(), 27u) << keys;
    for (char c : keys) {
        EXPECT_TRUE(c > 32 && c < 127) << "key " << static_cast<int>(c);
    }
    EXPECT_EQ(keys.find('?'), std::string::npos) << "? must stay the help key";
}

TEST_P(ShippedCatalogue, HelpScreenMarksEveryCommandKey) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    std::set<char> marked;
    for (int n : HELP_SCREEN) {
        const std::string& text = msg_text(texts, n);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\x02') % 2, 0) << "unpaired toggle in " << n;
        EXPECT_LE(widest_line(text), 79u) << "text " << n;
        std::set<char> keys = marked_keys(text);
        marked.insert(keys.begin(), keys.end());
    }
    for (char key : msg_text(texts, MSG_COMMAND_KEYS))
        EXPECT_TRUE(marked.count(key)) << "key " << key << " not on the help screen";
    // The four help lines under the index mark them as well.
    std::set<char> in_help_lines;
    for (int n = 79; n <= 82; ++n) {
        const std::string& text = msg_text(texts, n);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\x02') % 2, 0) << "unpaired toggle in " << n;
        std::set<char> keys = marked_keys(text);
        in_help_lines.insert(keys.begin(), keys.end());
    }
    for (char key : msg_text(texts, MSG_COMMAND_KEYS))
        EXPECT_TRUE(in_help_lines.count(key)) << "key " << key << " not in the help lines";
}

TEST_P(ShippedCatalogue, TextsFitTheScreenLine) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    for (const CatalogueEntry& e : CATALOGUE_ENTRIES)
        EXPECT_LE(widest_line(msg_text(texts, e.number)), 79u) << "text " << e.name;
    // The continue prompt leaves the cursor at column 31; the removal prompt of the
    // queue list reads its answer from column 62.
    EXPECT_LE(widest_line(msg_text(texts, MSG_PRESS_TO_GO_ON)), 30u);
    EXPECT_LE(widest_line(msg_text(texts, MSG_QUEUE_REMOVE_PROMPT)), 60u);
}

TEST_P(ShippedCatalogue, LineEndsWhereTheCallersNeedThem) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    // Start-up checks are written as they stand.
    for (int n = 107; n <= 120; ++n) {
        const std::string& text = msg_text(texts, n);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "text " << n;
    }
    // The print value follows text 169 directly; start-up ends the line after it.
    EXPECT_EQ(msg_text(texts, MSG_CHECK_PRINT).find_first_of("\r\n"), std::string::npos);
    // Lines written into files end with a line feed.
    for (int n : {MSG_FORWARD_SEPARATOR, MSG_ATTRIBUTION}) EXPECT_EQ(msg_text(texts, n).back(), '\n') << "text " << n;
    // A new alias file starts with a comment line; the date text brings its line end.
    EXPECT_EQ(msg_text(texts, MSG_ALIAS_FILE_START).front(), '#');
    EXPECT_EQ(msg_text(texts, MSG_ALIAS_FILE_START).find('\n'), std::string::npos);
    // Job lines of the queue list follow one another at the cursor.
    EXPECT_EQ(msg_text(texts, MSG_QUEUE_JOB_LINE).substr(msg_text(texts, MSG_QUEUE_JOB_LINE).size() - 2), "\r\n");
}

TEST_P(ShippedCatalogue, AnswerWordsAndCommandLetters) {
    ASSERT_EQ(loaded, CatalogueStatus::loaded);
    const std::string& yes = msg_text(texts, MSG_YES);
    const std::string& no = msg_text(texts, MSG_NO);
    ASSERT_FALSE(yes.empty());
    ASSERT_FALSE(no.empty());
    EXPECT_NE(std::toupper(static_cast<unsigned char>(yes[0])), std::toupper(static_cast<unsigned char>(no[0])));
    EXPECT_LE(no.size(), 3u) << "the no word fills a 3-character answer field";
    EXPECT_LE(yes.size(), 3u);
    // The unlock letter of the queue list must not look like a job number or "!".
    char unlock = msg_text(texts, MSG_QUEUE_UNLOCK)[0];
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(unlock)));
}

}  // namespace
