// RFC 2047 encoded words decoded for display: both encodings, the charsets iconv
// knows, blanks between adjacent words, and words that stay as they stand.
#include <gtest/gtest.h>

#include <string>

#include "ruvex/mailbox/encoded_words.h"

namespace {

// One header value and what the reader should see. The shown text is UTF-8 whatever charset the
// word names; where a word can't be decoded it equals the value byte for byte.
struct WordsCase {
    const char* what;
    std::string value;
    std::string shown;
};

TEST(EncodedWords, DecodedForDisplay) {
    // A word is decoded as a whole or not at all: "ab=C" breaks off inside an escape, so even its
    // good start "ab" is not shown decoded. Blanks between two words go only when both decode;
    // after a word of unknown charset they stay. Each decoded control becomes one blank, so a, CR,
    // LF, b and ESC give "a", two blanks, "b" and a blank. In the iso-8859-1 case the literal is
    // split before "e", which would otherwise be read as a further digit of the hex escape.
    const WordsCase cases[] = {
        {"plain text untouched", "Hello there", "Hello there"},
        {"utf-8 B", "=?UTF-8?B?w6lsw6h2ZQ==?=", "\xC3\xA9l\xC3\xA8ve"},
        {"utf-8 Q with underscore", "=?utf-8?q?caf=C3=A9_cr=C3=A8me?=", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"lower-case hex in Q", "=?utf-8?Q?=c3=a9?=", "\xC3\xA9"},
        {"iso-8859-1 Q", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"iso-8859-15 euro", "=?iso-8859-15?Q?5_=A4?=", "5 \xE2\x82\xAC"},
        {"iso-8859-1 has no euro", "=?iso-8859-1?Q?=A4?=", "\xC2\xA4"},
        {"windows-1252 quotes", "=?windows-1252?Q?=93hi=94?=", "\xE2\x80\x9Chi\xE2\x80\x9D"},
        {"us-ascii", "=?us-ascii?Q?plain?=", "plain"},
        {"us-ascii high byte stays", "=?us-ascii?Q?=E9?=", "=?us-ascii?Q?=E9?="},
        {"shift_jis", "=?shift_jis?B?k/qWe4zqgsyMj5a8?=", "日本語の件名"},
        {"iso-2022-jp with its shifts", "=?ISO-2022-JP?B?GyRCRnxLXDhsJUYlOSVIGyhC?=", "日本語テスト"},
        {"koi8-r", "=?koi8-r?B?8NLJ18XUIM3J0g==?=", "Привет мир"},
        {"gb2312", "=?gb2312?B?1tDOxNb3zOI=?=", "中文主题"},
        {"big5", "=?big5?B?wWPF6aSkpOU=?=", "繁體中文"},
        {"adjacent iso-2022-jp words", "=?iso-2022-jp?B?GyRCRnxLXBsoQg==?= =?iso-2022-jp?B?GyRCOGwbKEI=?=", "日本語"},
        {"invalid utf-8 stays", "=?utf-8?Q?=C3?=", "=?utf-8?Q?=C3?="},
        {"shift_jis cut in a character stays", "=?shift_jis?Q?=93?=", "=?shift_jis?Q?=93?="},
        {"a converter option is no charset", "=?utf-8//TRANSLIT?Q?a?=", "=?utf-8//TRANSLIT?Q?a?="},
        {"language suffix", "=?utf-8*de?Q?=C3=BC?=", "\xC3\xBC"},
        {"text around a word", "Re: =?utf-8?Q?=C3=A9t=C3=A9?= (2)", "Re: \xC3\xA9t\xC3\xA9 (2)"},
        {"blanks between words go", "=?utf-8?Q?a?= \t =?utf-8?Q?b?=", "ab"},
        {"blanks before text stay", "=?utf-8?Q?a?=  b", "a  b"},
        {"wide characters", "=?utf-8?B?5ryi5a2X?=", "\xE6\xBC\xA2\xE5\xAD\x97"},
        {"unknown charset stays", "=?x-no-such-set?B?8NLJ18XU?=", "=?x-no-such-set?B?8NLJ18XU?="},
        {"unknown encoding stays", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"bad base64 stays", "=?utf-8?B?w6*?=", "=?utf-8?B?w6*?="},
        {"bad Q hex stays", "=?utf-8?Q?=G1?=", "=?utf-8?Q?=G1?="},
        {"Q escape cut short stays", "=?utf-8?Q?ab=C?=", "=?utf-8?Q?ab=C?="},
        {"unfinished word stays", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        {"blank inside is no word", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
        {"empty charset is no word", "=??Q?a?=", "=??Q?a?="},
        {"decoded controls become blanks", "=?utf-8?Q?a=0D=0Ab=1B?=", "a  b "},
        {"unknown word keeps blanks to the next", "=?x?Q?a?= =?utf-8?Q?b?=", "=?x?Q?a?= b"},
    };
    for (const WordsCase& c : cases) {
        // The label names the failing case, since the values alone are hard to tell apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_encoded_words(c.value), c.shown);
    }
}

// The function for a single word reports failure by an empty result, where decode_encoded_words
// gives the text back unchanged. A caller can thus tell a word that was decoded from text that
// only looks like one.
TEST(EncodedWords, OneWordOrNothing) {
    EXPECT_EQ(decode_encoded_word("=?utf-8?B?w6k=?="), "\xC3\xA9");
    // The last = belongs to the base64 text; the closing ?= is absent, so this is no complete
    // word.
    EXPECT_FALSE(decode_encoded_word("=?utf-8?B?w6k=").has_value());
    EXPECT_FALSE(decode_encoded_word("plain").has_value());
    EXPECT_EQ(decode_encoded_word("=?big5?B?pKQ=?="), "中");
    // The same encoded text as in the line above, so only the unknown charset can be the cause of
    // the failure.
    EXPECT_FALSE(decode_encoded_word("=?x-unknown?B?pKQ=?=").has_value());
}

}  // namespace
