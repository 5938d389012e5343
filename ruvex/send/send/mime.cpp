// The attach command's MIME declaration: the content-type and transfer-encoding
// menus, and the body an attached file goes out as. Every file is encoded in the
// chosen encoding, so that what arrives always decodes to the file; a file the user
// says is in that encoding already goes as it stands (base64 in lines of 76).
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/texts.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

constexpr int MENU_COLUMN = 3, MENU_ROW = 3;
constexpr int TYPED_COLUMN = 15, TYPED_ROW = 17, TYPED_WIDTH = 64;
constexpr size_t CHOICE_CAPACITY = 256;
constexpr size_t ENCODED_LINE = 76;     // the longest line either encoding allows
constexpr size_t QP_SOFT_LINE = 75;     // encoded characters before a soft break "="
constexpr size_t BASE64_LINE_BYTES = ENCODED_LINE / 4 * 3;
constexpr size_t LINES_PER_BLOCK = 4096;
constexpr size_t READ_BLOCK = BASE64_LINE_BYTES * LINES_PER_BLOCK;   // whole lines of base64
constexpr size_t WRITE_BLOCK = size_t(1) << 20;

constexpr const char* QUOTED_PRINTABLE = "quoted-printable";
constexpr const char* BASE64 = "base64";

// Answers "1" to "5" of the content-type menu; "6" asks for the type.
constexpr std::array<const char*, 5> CONTENT_TYPES = {"text/plain", "text/richtext", "image/gif",
                                                      "image/jpeg", "audio/voc"};
constexpr char TYPED_TYPE_ANSWER = '6';
// The content types that are text: the menu's, which declare the charset of the file.
constexpr std::array<const char*, 2> TEXT_TYPES = {CONTENT_TYPES[0], CONTENT_TYPES[1]};

// Answers "1" to "4" of the transfer-encoding menu.
struct EncodingAnswer {
    const char* encoding;
    bool encoded_already;   // the file is in it: sent as it stands
};
constexpr std::array<EncodingAnswer, 4> ENCODINGS = {
    {{QUOTED_PRINTABLE, false}, {BASE64, false}, {QUOTED_PRINTABLE, true}, {BASE64, true}}};

// The answer as a menu position (1 to count), 0 for any other answer.
int menu_answer(const std::string& answer, size_t count) {
    if (answer.size() != 1 || answer[0] < '1' || size_t(answer[0] - '0') > count) return 0;
    return answer[0] - '0';
}

std::vector<std::string> catalogue_lines(const Catalogue& texts, const std::vector<int>& numbers) {
    std::vector<std::string> lines;
    for (int n : numbers) lines.push_back(n ? msg_text(texts, n) : std::string());
    return lines;
}

// ---- What a file holds -------------------------------------------------------------

std::string whole_file(platform::DosFile& file) {
    std::string bytes;
    char buf[65536];
    platform::dos_seek(file, 0);
    for (size_t n; (n = platform::dos_read_raw(file, buf, sizeof buf)) > 0;) bytes.append(buf, n);
    platform::dos_seek(file, 0);
    return bytes;
}

// Up to n bytes of the file; fewer only at its end.
size_t read_block(platform::DosFile& file, char* buf, size_t n) {
    size_t got = 0;
    for (size_t r; got < n && (r = platform::dos_read_raw(file, buf + got, n - got)) > 0;) got += r;
    return got;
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
    return ok && count > 0 && padding <= 2 && count % 4 == 0;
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

// ---- The body file ---------------------------------------------------------------------

// The body file being written: lines in the transport's line end, counted, gathered
// and written in large blocks.
struct BodyOut {
    platform::DosFile file;
    std::string_view eol;
    std::string buf;
    int lines = 0;

    void flush() {
        platform::dos_write(file, buf);
        buf.clear();
    }
    void line_end() {
        buf += eol;
        ++lines;
    }
    void maybe_flush() {
        if (buf.size() >= WRITE_BLOCK) flush();
    }
    // Back to an empty body (the file is encoded again in another way).
    void restart() {
        buf.clear();
        lines = 0;
        platform::dos_seek(file, 0);
        if (!platform::dos_cut_here(file)) file.write_error = true;
    }
};

// ---- Encoding ------------------------------------------------------------------------

// Base64 of n bytes (a multiple of 57 but at the end) appended, in lines of 76.
void base64_lines(BodyOut& out, const unsigned char* p, size_t n) {
    const size_t lines = (n + BASE64_LINE_BYTES - 1) / BASE64_LINE_BYTES;
    const size_t from = out.buf.size();
    out.buf.resize(from + (n + 2) / 3 * 4 + lines * out.eol.size());
    char* o = out.buf.data() + from;
    for (size_t at = 0; at < n; at += BASE64_LINE_BYTES) {
        const size_t take = std::min(BASE64_LINE_BYTES, n - at);
        const unsigned char* q = p + at;
        size_t i = 0;
        for (; i + 3 <= take; i += 3, o += 4) {
            const uint32_t v = uint32_t(q[i]) << 16 | uint32_t(q[i + 1]) << 8 | q[i + 2];
            o[0] = BASE64_ALPHABET[v >> 18];
            o[1] = BASE64_ALPHABET[(v >> 12) & 63];
            o[2] = BASE64_ALPHABET[(v >> 6) & 63];
            o[3] = BASE64_ALPHABET[v & 63];
        }
        if (i < take) {
            uint32_t v = uint32_t(q[i]) << 16;
            if (i + 1 < take) v |= uint32_t(q[i + 1]) << 8;
            o[0] = BASE64_ALPHABET[v >> 18];
            o[1] = BASE64_ALPHABET[(v >> 12) & 63];
            o[2] = i + 1 < take ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        std::memcpy(o, out.eol.data(), out.eol.size());
        o += out.eol.size();
    }
    out.lines += int(lines);
}

// Quoted-printable by bytes: each byte's encoded characters (up to 3, the first in
// the lowest byte) and their count in the top byte; a count of 0 marks a byte of its
// own rule: in a text a blank or tab (escaped before a line end), the line end, and
// the controls that make a file no text.
constexpr uint32_t QP_SPECIAL = 0;

constexpr uint32_t qp_escaped(int b) {
    constexpr char HEX[] = "0123456789ABCDEF";
    return uint32_t('=') | uint32_t(uint8_t(HEX[b >> 4])) << 8 | uint32_t(uint8_t(HEX[b & 15])) << 16 | 3u << 24;
}

constexpr uint32_t qp_code(int b, bool text) {
    if ((b >= 33 && b <= 126 && b != '=') || (!text && (b == ' ' || b == '\t'))) return uint32_t(b) | 1u << 24;
    if (text && (b == ' ' || b == '\t' || b == '\n' || (b < 32 && b != '\f'))) return QP_SPECIAL;
    return qp_escaped(b);
}

constexpr std::array<uint32_t, 256> qp_codes(bool text) {
    std::array<uint32_t, 256> c{};
    for (int b = 0; b < 256; ++b) c[size_t(b)] = qp_code(b, text);
    return c;
}
constexpr std::array<uint32_t, 256> QP_TEXT = qp_codes(true);
constexpr std::array<uint32_t, 256> QP_BYTES = qp_codes(false);

// Quoted-printable of the file in lines of at most 76 characters. As text, its lines
// stay lines; as bytes, every byte is encoded, line ends too, and the body ends in a
// soft break. A text's last line without a line end ends in a soft break too, so that
// the decoded bytes are the file's exactly. false: the file is no text (or a read
// failed), and the body is to be written as bytes.
bool quoted_printable_lines(platform::DosFile& file, BodyOut& out, bool text, std::vector<char>& block) {
    const std::array<uint32_t, 256>& codes = text ? QP_TEXT : QP_BYTES;
    const std::string_view eol = out.eol;
    size_t column = 0;
    int held = -1;   // a blank or tab at a block's end: escaped if a line end follows
    char* o = nullptr;
    auto line_end = [&] {
        std::memcpy(o, eol.data(), eol.size());
        o += eol.size();
        ++out.lines;
        column = 0;
    };
    auto put = [&](uint32_t code) {
        const size_t length = code >> 24;
        if (column + length > QP_SOFT_LINE) {
            *o++ = '=';
            line_end();
        }
        o[0] = char(code);
        o[1] = char(code >> 8);
        o[2] = char(code >> 16);
        o += length;
        column += length;
    };
    auto put_held = [&](bool escaped) {
        put(escaped ? qp_escaped(held) : uint32_t(held) | 1u << 24);
        held = -1;
    };
    platform::dos_seek(file, 0);
    for (size_t n; (n = read_block(file, block.data(), block.size())) > 0;) {
        // At most 3 characters a byte, a soft break for every 73 of them, and the held blank.
        const size_t from = out.buf.size();
        out.buf.resize(from + 3 * n + (3 * n / 70 + 2) * (1 + eol.size()) + 16);
        o = out.buf.data() + from;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(block[i]);
            const uint32_t code = codes[c];
            if (code != QP_SPECIAL && held < 0) {
                put(code);
                continue;
            }
            const bool ends_line = c == '\n', blank = c == ' ' || c == '\t';
            if (code == QP_SPECIAL && !ends_line && !blank) return false;   // no text
            if (held >= 0) put_held(ends_line);
            if (code != QP_SPECIAL) {
                put(code);
            } else if (ends_line) {
                line_end();
            } else if (i + 1 < n) {
                put(block[i + 1] == '\n' ? qp_escaped(c) : uint32_t(c) | 1u << 24);
            } else {
                held = c;   // the next block tells
            }
        }
        out.buf.resize(size_t(o - out.buf.data()));
        out.maybe_flush();
    }
    const size_t from = out.buf.size();
    out.buf.resize(from + 16);
    o = out.buf.data() + from;
    if (held >= 0) put_held(true);
    // Bytes end with a soft break always; a text only when its last line has no line end.
    if (column > 0 || !text || out.lines == 0) {
        *o++ = '=';
        line_end();
    }
    out.buf.resize(size_t(o - out.buf.data()));
    return true;
}

bool is_text_type(const std::string& type) {
    return std::any_of(TEXT_TYPES.begin(), TEXT_TYPES.end(), [&](const char* t) { return type == t; });
}

// The encoded file as the body: base64 or quoted-printable, the text's charset noted.
bool encode_file(platform::DosFile& file, BodyOut& out, bool base64, TextBytesScan* scan) {
    std::vector<char> block(READ_BLOCK);
    if (!base64) {
        if (scan) {
            platform::dos_seek(file, 0);
            for (size_t n; (n = read_block(file, block.data(), block.size())) > 0;) scan->feed({block.data(), n});
        }
        if (quoted_printable_lines(file, out, true, block)) return true;
        out.restart();
        return quoted_printable_lines(file, out, false, block);
    }
    platform::dos_seek(file, 0);
    for (size_t n; (n = read_block(file, block.data(), block.size())) > 0;) {
        if (scan) scan->feed({block.data(), n});
        base64_lines(out, reinterpret_cast<const unsigned char*>(block.data()), n);
        out.maybe_flush();
    }
    return true;
}

// A file in the encoding already: quoted-printable lines as they stand, base64 in
// lines of 76 whatever its own lines were.
void file_as_it_stands(platform::DosFile& file, BodyOut& out, bool base64) {
    const std::string bytes = whole_file(file);
    std::string chars;
    for_each_line(bytes, [&](std::string_view line) {
        if (!base64) {
            out.buf += line;
            out.line_end();
            return true;
        }
        chars += line;
        return true;
    });
    for (size_t at = 0; at < chars.size(); at += ENCODED_LINE) {
        out.buf += std::string_view(chars).substr(at, ENCODED_LINE);
        out.line_end();
    }
}

}  // namespace

bool ask_mime_choice(const Settings& s, const Catalogue& texts, MimeChoice& choice) {
    const std::vector<std::string> type_lines =
        catalogue_lines(texts, {MSG_ATTACH_KIND, MSG_ATTACH_TEXT_PLAIN, MSG_ATTACH_RICHTEXT, MSG_ATTACH_GIF,
                                MSG_ATTACH_JPEG, MSG_ATTACH_VOC, MSG_ATTACH_OTHER, MSG_ATTACH_BLANK,
                                MSG_ATTACH_AS_IT_STANDS_1, MSG_ATTACH_AS_IT_STANDS_2, MSG_ATTACH_KIND_CHOICE});
    std::string answer;   // kept when the question is asked again
    int type = 0;
    while (type == 0) {
        if (ask_in_box(MENU_COLUMN, MENU_ROW, 1, s.colours.input, answer, msg_text(texts, MSG_ATTACH_CONTENT_TYPE),
                       type_lines) == 0)
            return false;
        type = menu_answer(answer, CONTENT_TYPES.size() + 1);
    }
    if (answer[0] == TYPED_TYPE_ANSWER) {
        choice.content_type.clear();
        if (ask_in_box(TYPED_COLUMN, TYPED_ROW, TYPED_WIDTH, s.colours.input, choice.content_type,
                       msg_text(texts, MSG_ATTACH_CONTENT_TYPE_PROMPT)) == 0)
            return false;
    } else {
        choice.content_type = CONTENT_TYPES[size_t(type - 1)];
    }

    const std::vector<std::string> encoding_lines =
        catalogue_lines(texts, {MSG_ATTACH_QUOTED_PRINTABLE, MSG_ATTACH_BASE64, MSG_ATTACH_QUOTED_PRINTABLE_ALREADY,
                                MSG_ATTACH_BASE64_ALREADY, 0, MSG_ATTACH_ENCODING_1, MSG_ATTACH_ENCODING_2, 0,
                                MSG_ATTACH_ENCODING_CHOICE});
    answer.clear();
    int encoding = 0;
    while (encoding == 0) {
        if (ask_in_box(MENU_COLUMN, MENU_ROW, 1, s.colours.input, answer, msg_text(texts, MSG_ATTACH_ENCODING),
                       encoding_lines) == 0)
            return false;
        encoding = menu_answer(answer, ENCODINGS.size());
    }
    choice.encoding = ENCODINGS[size_t(encoding - 1)].encoding;
    choice.encoded_already = ENCODINGS[size_t(encoding - 1)].encoded_already;
    choice.content_type = cut_to_limit(choice.content_type, CHOICE_CAPACITY);
    return true;
}

bool attachment_is_encoded(const MimeChoice& choice, platform::DosFile& file) {
    const std::string bytes = whole_file(file);
    return choice.encoding == BASE64 ? is_base64_text(bytes) : is_quoted_printable_text(bytes);
}

bool write_attachment_body(const Settings& s, MimeChoice& choice, platform::DosFile& file, int& lines) {
    const bool base64 = choice.encoding == BASE64;
    BodyOut out;
    out.file = platform::dos_open(s.body_file, "w", platform::LineMode::binary, true);
    out.eol = s.line_mode() == platform::LineMode::text ? "\r\n" : "\n";
    if (!out.file) return false;
    out.buf.reserve(WRITE_BLOCK + READ_BLOCK * 2);
    TextBytesScan scan;
    const bool text = is_text_type(choice.content_type) && !choice.encoded_already;
    bool ok = true;
    if (choice.encoded_already)
        file_as_it_stands(file, out, base64);
    else
        ok = encode_file(file, out, base64, text ? &scan : nullptr);
    out.flush();
    ok = platform::dos_close(out.file) && ok;
    if (!ok) {
        platform::dos_remove(s.body_file);
        return false;
    }
    if (text) choice.content_type += "; charset=" + scan.charset(false);
    lines = out.lines;
    return true;
}
