// The charset outgoing text is declared in: what its bytes are (ASCII, UTF-8, or other
// 8-bit bytes, which ruvex shows as code page 437), the body file's charset, and
// RFC 2047 encoded words for a header text that is not ASCII.
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "ruvex/core/settings.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr const char* CP437_NAME = "IBM437";
// "=?charset?B?" ... "?=" of at most 75 characters: whole characters of at most this
// many bytes each (a multiple of 3, so that no word needs padding but the last).
constexpr size_t WORD_LENGTH = 75;


std::string base64(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += BASE64_ALPHABET[v >> 18];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? BASE64_ALPHABET[v & 63] : '=';
    }
    return out;
}

// Bytes of the UTF-8 character at the start of text (1 for any other byte).
size_t character_size(std::string_view text, bool utf8) {
    if (!utf8) return 1;
    size_t used = 1;
    bool truncated = false;
    platform::utf8_char(text, used, truncated);
    return used ? used : 1;
}

}  // namespace

void TextBytesScan::feed(std::string_view bytes) {
    std::string joined;
    if (!tail.empty()) {
        joined = tail + std::string(bytes);
        bytes = joined;
        tail.clear();
    }
    size_t i = 0;
    while (i < bytes.size()) {
        // 32 bytes at a time while they are ASCII.
        if (i + 32 <= bytes.size()) {
            uint64_t words[4];
            std::memcpy(words, bytes.data() + i, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) {
                i += 32;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        eight_bit = true;
        if (!utf8) return;
        size_t used = 0;
        bool truncated = false;
        platform::utf8_char(bytes.substr(i), used, truncated);
        if (truncated) {
            tail.assign(bytes.substr(i));
            return;
        }
        if (used < 2) {
            utf8 = false;
            return;
        }
        i += used;
    }
}

std::string TextBytesScan::charset(bool cp437_typed) const {
    if (!eight_bit) return "us-ascii";
    // Typed text under the cp437 setting is code page 437 whatever its bytes look like.
    return utf8 && tail.empty() && !cp437_typed ? "utf-8" : CP437_NAME;
}

std::string text_charset(const Settings& s, std::string_view text) {
    TextBytesScan scan;
    scan.feed(text);
    return scan.charset(s.charset == CHARSET_CP437);
}

std::string body_file_charset(const Settings& s, const ComposerState& composer, const std::string& path) {
    platform::DosFile body = platform::dos_open(path, "r", platform::LineMode::binary);
    TextBytesScan scan;
    // What the composer wrote itself was looked at as it went.
    if (const KnownBody* k = skip_known_body(composer, body)) scan = k->scan;
    std::vector<char> buf(size_t(1) << 20);
    for (size_t n; body && (n = platform::dos_read_raw(body, buf.data(), buf.size())) > 0;) {
        scan.feed({buf.data(), n});
        if (scan.eight_bit && !scan.utf8) break;   // nothing more to learn
    }
    return scan.eight_bit ? scan.charset(s.charset == CHARSET_CP437) : std::string();
}

std::string encoded_words(const Settings& s, std::string_view text) {
    const std::string charset = text_charset(s, text);
    if (charset == "us-ascii") return std::string(text);
    const bool utf8 = charset == "utf-8";
    const std::string open = "=?" + charset + "?B?";
    const size_t room = (WORD_LENGTH - open.size() - 2) / 4 * 3;   // bytes per word
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size()) {
            const size_t next = end + character_size(text.substr(end), utf8);
            if (next - at > room) break;
            end = next;
        }
        if (end == at) end = at + 1;
        if (!out.empty()) out += ' ';
        out += open + base64(text.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}
