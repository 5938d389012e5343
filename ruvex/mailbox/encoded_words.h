// RFC 2047 encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=") in header
// values, decoded to UTF-8 for display. The mailbox is never changed by this.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// The value with every encoded word decoded to UTF-8 from its charset (any the
// system's iconv knows); blanks between two adjacent encoded words go, words in an
// unknown charset, malformed ones and ones whose bytes are no text in their charset
// stay as they stand, and decoded control characters become blanks.
std::string decode_encoded_words(std::string_view value);

// One encoded word (the whole "=?...?=" text) decoded to UTF-8; nothing when it is
// malformed, its charset unknown or its bytes no text in it.
std::optional<std::string> decode_encoded_word(std::string_view word);
