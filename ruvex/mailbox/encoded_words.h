// RFC 2047 encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=") in header
// values, decoded to UTF-8 for display. The mailbox is never changed by this.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// The value with every encoded word in a known charset (utf-8, us-ascii,
// iso-8859-1, iso-8859-15, windows-1252) decoded to UTF-8; blanks between two
// adjacent encoded words go, words in other charsets or malformed ones stay as
// they stand, and decoded control characters become blanks.
std::string decode_encoded_words(std::string_view value);

// One encoded word (the whole "=?...?=" text) decoded to UTF-8; nothing when it is
// malformed or its charset is unknown.
std::optional<std::string> decode_encoded_word(std::string_view word);
