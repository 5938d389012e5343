// The attach command's MIME declaration: the content-type and transfer-encoding
// menus, and the body an attached file goes out as. A file already in the chosen
// encoding is sent as it stands; any other file is encoded here, so that what is
// declared base64 or quoted-printable always decodes back to the file.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/send/send.h"

namespace {

constexpr int MENU_COLUMN = 3, MENU_ROW = 3;
constexpr int TYPED_COLUMN = 15, TYPED_ROW = 17, TYPED_WIDTH = 64;
constexpr size_t CHOICE_CAPACITY = 256;
constexpr size_t ENCODED_LINE = 76;     // the longest line either encoding allows
constexpr size_t QP_SOFT_LINE = 75;     // encoded characters before a soft break "="

constexpr const char* QUOTED_PRINTABLE = "quoted-printable";
constexpr const char* BASE64 = "base64";
constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Answers "1" to "5" of the content-type menu; "6" asks for the type.
constexpr std::array<const char*, 5> CONTENT_TYPES = {"text/plain", "text/richtext", "image/gif",
                                                      "image/jpeg", "audio/voc"};
constexpr std::array<const char*, 2> ENCODINGS = {QUOTED_PRINTABLE, BASE64};
constexpr char TYPED_TYPE_ANSWER = '6';

// The answer as a menu position (1 to count), 0 for any other answer.
int menu_answer(const std::string& answer, size_t count) {
    if (answer.size() != 1 || answer[0] < '1' || size_t(answer[0] - '0') > count) return 0;
    return answer[0] - '0';
}

std::vector<std::string> catalogue_lines(const std::vector<int>& numbers) {
    std::vector<std::string> lines;
    for (int n : numbers) lines.push_back(n ? msg_text(n) : std::string());
    return lines;
}

// ---- What a file holds -------------------------------------------------------------

std::string whole_file(platform::DosFile& file) {
    std::string bytes;
    char buf[65536];
    platform::dos_seek(file, 0);
    for (size_t n; (n = platform::dos_read_raw(file, buf, sizeof buf)) > 0;) bytes.append(buf, n);
    return bytes;
}

// The lines of a text, each without its line end (LF, or CR LF).
template <typename Each>
void for_each_line(std::string_view text, Each each) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
        if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
        if (!each(line)) return;
        at = next;
    }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Base64 text as it stands: lines of the alphabet only, padding at the very end, a
// whole number of four-character groups.
bool is_base64_text(std::string_view bytes) {
    size_t count = 0, padding = 0;
    bool ok = true;
    for_each_line(bytes, [&](std::string_view line) {
        for (char c : line) {
            if (c == '=') {
                ++padding;
            } else if (padding > 0 || BASE64_ALPHABET.find(c) == std::string_view::npos) {
                ok = false;
                return false;
            }
            ++count;
        }
        return true;
    });
    return ok && padding <= 2 && count % 4 == 0;
}

// Quoted-printable text as it stands: lines of at most 76 printable ASCII characters,
// "=" only before two hex digits or as the soft break at a line's end, no blank at a
// line's end.
bool is_quoted_printable_text(std::string_view bytes) {
    bool ok = true;
    for_each_line(bytes, [&](std::string_view line) {
        if (line.size() > ENCODED_LINE) ok = false;
        for (size_t i = 0; ok && i < line.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == '=') {
                bool soft = i + 1 == line.size();
                if (!soft && !(i + 2 < line.size() && is_hex(line[i + 1]) && is_hex(line[i + 2]))) ok = false;
                if (!soft) i += 2;
            } else if (c == ' ' || c == '\t') {
                if (i + 1 == line.size()) ok = false;
            } else if (c < 33 || c > 126) {
                ok = false;
            }
        }
        return ok;
    });
    return ok;
}

// Text whose line ends may become the message's: no control characters but tab, form
// feed and the line ends, no carriage return apart from one before a line feed.
bool is_text(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
        if (c < 32 && c != '\t' && c != '\f' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// ---- Encoding ------------------------------------------------------------------------

std::string base64_lines(std::string_view bytes) {
    std::string out, line;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        line += BASE64_ALPHABET[(v >> 18) & 63];
        line += BASE64_ALPHABET[(v >> 12) & 63];
        line += i + 1 < bytes.size() ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        line += i + 2 < bytes.size() ? BASE64_ALPHABET[v & 63] : '=';
        if (line.size() >= ENCODED_LINE) {
            out += line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

// Quoted-printable of a text (its lines stay lines) or of any bytes (every byte
// encoded, line ends included, and the last line ends in a soft break, so that the
// decoded bytes are the file's exactly).
std::string quoted_printable_lines(std::string_view bytes, bool text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out, line;
    auto put = [&](std::string_view piece) {
        if (line.size() + piece.size() > QP_SOFT_LINE) {
            out += line + "=\n";
            line.clear();
        }
        line += piece;
    };
    auto encode = [&](std::string_view run, bool at_line_end) {
        for (size_t i = 0; i < run.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(run[i]);
            bool last = i + 1 == run.size();
            bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !(last && at_line_end));
            if (plain) {
                put(std::string_view(run.data() + i, 1));
            } else {
                char escaped[3] = {'=', HEX[c >> 4], HEX[c & 15]};
                put(std::string_view(escaped, 3));
            }
        }
    };
    if (text) {
        for_each_line(bytes, [&](std::string_view l) {
            encode(l, true);
            out += line + "\n";
            line.clear();
            return true;
        });
    } else {
        encode(bytes, false);
        out += line + "=\n";
    }
    return out;
}

}  // namespace

MimeChoice& mime_choice() {
    static MimeChoice choice;
    return choice;
}

bool ask_mime_choice() {
    const Settings& s = settings();
    MimeChoice& choice = mime_choice();
    const std::vector<std::string> type_lines = catalogue_lines(
        {MSG_ATTACH_KIND, MSG_ATTACH_TEXT_PLAIN, MSG_ATTACH_RICHTEXT, MSG_ATTACH_GIF, MSG_ATTACH_JPEG,
         MSG_ATTACH_VOC, MSG_ATTACH_OTHER, MSG_ATTACH_BLANK, MSG_ATTACH_AS_IT_STANDS_1,
         MSG_ATTACH_AS_IT_STANDS_2, MSG_ATTACH_KIND_CHOICE});
    std::string answer;   // kept when the question is asked again
    int type = 0;
    while (type == 0) {
        if (ask_in_box(MENU_COLUMN, MENU_ROW, 1, s.colours.input, answer,
                       msg_text(MSG_ATTACH_CONTENT_TYPE), type_lines) == 0)
            return false;
        type = menu_answer(answer, CONTENT_TYPES.size() + 1);
    }
    if (answer[0] == TYPED_TYPE_ANSWER) {
        choice.content_type.clear();
        if (ask_in_box(TYPED_COLUMN, TYPED_ROW, TYPED_WIDTH, s.colours.input, choice.content_type,
                       msg_text(MSG_ATTACH_CONTENT_TYPE_PROMPT)) == 0)
            return false;
    } else {
        choice.content_type = CONTENT_TYPES[size_t(type - 1)];
    }

    const std::vector<std::string> encoding_lines = catalogue_lines(
        {MSG_ATTACH_QUOTED_PRINTABLE, MSG_ATTACH_BASE64, 0, MSG_ATTACH_ENCODING_1, MSG_ATTACH_ENCODING_2, 0,
         MSG_ATTACH_ENCODING_CHOICE});
    answer.clear();
    int encoding = 0;
    while (encoding == 0) {
        if (ask_in_box(MENU_COLUMN, MENU_ROW, 1, s.colours.input, answer, msg_text(MSG_ATTACH_ENCODING),
                       encoding_lines) == 0)
            return false;
        encoding = menu_answer(answer, ENCODINGS.size());
    }
    choice.encoding = ENCODINGS[size_t(encoding - 1)];
    choice.content_type = cut_to_limit(choice.content_type, CHOICE_CAPACITY);
    return true;
}

platform::DosFile* attachment_body(platform::DosFile& file) {
    const bool base64 = mime_choice().encoding == BASE64;
    std::string bytes = whole_file(file);
    platform::dos_seek(file, 0);
    if (base64 ? is_base64_text(bytes) : is_quoted_printable_text(bytes)) return &file;
    platform::DosFile* encoded = open_temp_file(platform::LineMode::binary);
    if (!encoded) return nullptr;
    platform::dos_write(*encoded, base64 ? base64_lines(bytes) : quoted_printable_lines(bytes, is_text(bytes)));
    if (!platform::dos_flush(*encoded)) {
        discard_temp_file(encoded);
        return nullptr;
    }
    platform::dos_seek(*encoded, 0);
    return encoded;
}
