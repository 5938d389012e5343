// The Spanish dialogue of faltex: banner, the eight questions, the header template
// built from the answers, and the confirmation of the header block.
// Texts are code page 437 bytes (0xA2 o acute, 0xA0 a acute, 0xA3 u acute, box lines).
#include "faltex/dialogue.h"

#include "platform/dos.h"

namespace faltex {

namespace {

// Prompt texts carry no question mark: ask_text and ask_number append "? " themselves. A \x escape
// takes in every hex digit after it, so a letter from a to f straight after one would need the
// literal split in two; the n here ends it.
constexpr std::string_view q_dest_call = "Inserta el indicativo de destinaci\xA2n:";
constexpr std::string_view q_dest_bbs = "Inserta la bbs de destinaci\xA2n:";
constexpr std::string_view q_own_call = "Inserta tu indicativo:";
constexpr std::string_view q_file_name = "Inserta el nombre del fichero sin extensi\xA2n:";
constexpr std::string_view q_file_ext = "Inserta la extensi\xA2n:";
constexpr std::string_view q_msg_type = "Tipo de mensaje (B)oletin o (P)ersonal):";
constexpr std::string_view q_parts_text =
    "En cuantas partes quieres dividir el fichero (10,20,30,40,50):";
constexpr std::string_view q_parts_count =
    "Confirmame en cuantas partes quieres dividir el fichero:";
constexpr std::string_view q_confirm = "Son correctos (s/n) ";

// Box-drawing bytes of code page 437.
constexpr char box_top_left = '\xC9', box_horizontal = '\xCD', box_top_right = '\xBB';
constexpr char box_vertical = '\xBA', box_bottom_left = '\xC8', box_bottom_right = '\xBC';

}  // namespace

std::vector<std::string> banner_lines() {
    // Parentheses matter: with braces this would be a string of two characters, not 68 copies.
    // Text between the side bars must also fill 68 columns, as in the title line: 11 + 51 + 6.
    const std::string rule(68, box_horizontal);
    return {
        std::string(28, ' '),
        std::string("   ") + box_top_left + rule + box_top_right,
        std::string("   ") + box_vertical + "     Faltex" +
            " 1.0 **  Utilidad para reenvio de mailing en 7plus." + std::string(6, ' ') +
            box_vertical,
        "   \xBA Versi\xA2n beta test de uso exclusivo para los sufridores del TCP/IP  \xBA",
        std::string("   ") + box_bottom_left + rule + box_bottom_right,
        "",
    };
}

// The whole answer is compared, so "personal" stays as typed and reaches the X-BBS-Msg-Type line
// that way.
std::string normalise_msg_type(std::string_view typed) {
    if (typed == "p") return "P";
    if (typed == "b") return "B";
    return std::string(typed);
}

HeaderTemplate build_header_template(const JobParameters& job, std::time_t now) {
    // An RFC 5322 date in local time with its true offset, so that mail readers
    // take the moment the parts were made.
    const std::string date = platform::rfc5322_date(now);
    const std::string domain(network_domain);
    const std::string own_call = to_cp437(job.own_call);
    const std::string own_host = own_call + "." + domain;
    return HeaderTemplate{{
        "@@top",
        "Received: by " + own_host + " (" + std::string(mailer_comment) + ")",
        "        id AA001; " + date,
        "Date: " + date,
        "Message-Id: <0001@" + own_host + ">",
        "From: " + own_call + "@" + own_host,
        "To: " + to_cp437(job.dest_call) + "@" + to_cp437(job.dest_bbs) + "." + domain,
        "Subject: " + to_cp437(job.file_name),
        "X-BBS-Msg-Type: " + to_cp437(job.msg_type),
        // The header ends with an empty line: a line holding a blank would continue
        // the header into the 7plus data.
        "",
        "@@bottom",
        " ",
        "/ex",
    }};
}

// Answers are stored in job as they come, so after end_of_input the fields already answered keep
// their new values and the rest their old ones.
Read ask_job_parameters(Console& con, JobParameters& job) {
    clear_screen(con);
    for (const std::string& line : banner_lines()) show_line(con, line);
    struct Question {
        std::string_view text;
        std::string JobParameters::*field;
    };
    // The table order is the order of the questions on the screen; each entry pairs a text with
    // the member that receives its answer.
    static constexpr Question questions[] = {
        {q_dest_call, &JobParameters::dest_call}, {q_dest_bbs, &JobParameters::dest_bbs},
        {q_own_call, &JobParameters::own_call},   {q_file_name, &JobParameters::file_name},
        {q_file_ext, &JobParameters::file_ext},   {q_msg_type, &JobParameters::msg_type},
    };
    for (const Question& q : questions)
        if (ask_text(con, q.text, job.*q.field) == Read::end_of_input) return Read::end_of_input;
    job.msg_type = normalise_msg_type(job.msg_type);
    return Read::ok;
}

Read ask_part_count(Console& con, JobParameters& job) {
    if (ask_text(con, q_parts_text, job.parts_text) == Read::end_of_input) return Read::end_of_input;
    // An empty answer counts as the number 0 here, which allowed_part_count then refuses.
    return ask_number(con, q_parts_count, job.parts_count);
}

// Malformed input is asked again inside ask_text, but a well-formed answer such as "si" returns
// unreadable, leaving the repeat to the caller.
Confirm confirm_header(Console& con, const HeaderTemplate& header) {
    clear_screen(con);
    // Indexes 1 to 8 run from Received to X-BBS-Msg-Type, leaving out "@@top" and everything from
    // the empty line on.
    for (size_t i = 1; i <= 8; ++i) show_line(con, header.lines[i]);
    show_line(con, "");
    show_line(con, "Estos datos se reflejar\xA0n en la cabecera del mensaje.");
    std::string answer;
    if (ask_text(con, q_confirm, answer) == Read::end_of_input) return Confirm::end_of_input;
    if (answer == "s" || answer == "S") return Confirm::accepted;
    if (answer == "n" || answer == "N") return Confirm::rejected;
    return Confirm::unreadable;
}

void show_unreadable_confirmation(Console& con) {
    clear_screen(con);
    show_line(con, "");
    show_line(con, "Solo se aceptan las variables s,S o bien n,N");
    show_line(con, "");
    pause(con, con.short_pause_ms);
}

// Exact comparison works because these small whole numbers have exact float values: "20", "20.0"
// and "2e1" all give 20, while 20.5 gives 0.
int allowed_part_count(float parts_count) {
    for (int allowed : {10, 20, 30, 40, 50})
        if (parts_count == static_cast<float>(allowed)) return allowed;
    return 0;
}

void show_refused_count(Console& con) {
    clear_screen(con);
    show_line(con, "Solo puedes dividir en las cantidades que aparecen en el men\xA3.");
    // The pause also flushes the output, so the message appears before the wait.
    pause(con, con.long_pause_ms);
}

}  // namespace faltex
