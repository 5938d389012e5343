// Template and envelope files, the encoder call and the queue jobs of faltex. Its own
// files are CR LF text; a job text is the header faltex writes and the encoder's part
// file after it. Every job file is complete under a name of its own before it takes
// the job's name, never in place of a job that is already there, the text before its
// work file.
#include "faltex/jobs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "faltex/workfiles.h"
#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/files.h"

namespace faltex {

namespace {

std::string errno_text(int err) { return err ? std::strerror(err) : "error de escritura"; }

// Writes the lines, each with CR LF, into an open file and closes it; false after
// reporting the failure.
template <typename Lines>
bool write_lines(Console& con, platform::DosFile& f, const Lines& lines) {
    bool ok = true;
    errno = 0;
    for (const std::string& line : lines)
        if (!platform::dos_write(f, line) || !platform::dos_write(f, "\n")) {
            ok = false;
            break;
        }
    int err = errno;
    if (!platform::dos_close(f)) ok = false, err = err ? err : errno;
    if (!ok) report(con, "no se puede escribir " + f.path + ": " + errno_text(err));
    return ok;
}

template <typename Lines>
bool write_work_file(Console& con, std::string_view name, const Lines& lines) {
    platform::DosFile f = create_work_file(con, std::string(name));
    return f && write_lines(con, f, lines);
}

// The encoder's file for part k: ".p01" and up, or ".7pl" when it made one part only.
std::string existing_part_file(std::string_view file_name, int k) {
    std::string part = part_file_name(file_name, k);
    if (k == 1 && !platform::dos_file_exists(part)) {
        std::string single = std::string(file_name) + std::string(single_part_ext);
        if (platform::dos_file_exists(single)) return single;
    }
    return part;
}

// A job file made complete under a name of its own (written by fill, synced) and then
// put in place, never over a file that is there. False after a report.
template <typename Fill>
bool put_new_file(Console& con, const std::string& path, Fill fill) {
    const std::string temp = path + ".tmp";
    platform::dos_remove(temp);
    errno = 0;
    platform::DosFile f = platform::dos_create_exclusive(temp, platform::LineMode::binary);
    if (!f) {
        report(con, "no se puede crear " + temp + ": " + errno_text(errno));
        return false;
    }
    errno = 0;
    bool ok = fill(f) && platform::dos_sync(f);
    int err = errno;
    if (!platform::dos_close(f)) ok = false, err = err ? err : errno;
    if (!ok) report(con, "no se puede escribir " + temp + ": " + errno_text(err));
    if (ok && !platform::put_in_place_noreplace(temp, path, platform::Source::goes)) {
        report(con, "no se puede crear " + path + ": " + errno_text(errno));
        ok = false;
    }
    if (!ok) platform::dos_remove(temp);
    return ok;
}

bool is_empty_line(const std::string& piece) { return piece == "\n" || piece == "\r\n"; }

// The job text: the header, then the part from its first line that is not empty (the
// encoder ends an empty top section with a line end of its own), with the part's line
// ends.
bool write_job_text(platform::DosFile& out, const std::string& part, const HeaderTemplate& header) {
    platform::DosFile in = platform::dos_open(part, "r", platform::LineMode::binary);
    if (!in) return false;
    std::string first;
    bool any = false;
    while ((any = platform::read_line(in, first)) && is_empty_line(first)) {
    }
    const bool crlf = any && first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0;
    if (!platform::dos_write(out, job_header(header, crlf ? "\r\n" : "\n"))) return false;
    if (any && !platform::dos_write(out, first)) return false;
    return platform::dos_copy(in, out) && !out.write_error;
}

bool write_envelope(platform::DosFile& out, const std::array<std::string, 3>& envelope) {
    for (const std::string& line : envelope)
        if (!platform::dos_write(out, line) || !platform::dos_write(out, "\r\n")) return false;
    return true;
}

// The job number k that is already taken, by its text or its work file; empty when
// it is free.
std::string taken_job_file(int k) {
    for (std::string_view ext : {".txt", ".wrk"}) {
        std::string name = job_file_name(k, ext);
        platform::FileStatus st;
        if (platform::path_status(name, st, false)) return name;   // a link in its place counts
    }
    return {};
}

// Job k from its part file: the text first, its work file after it, so that a work
// file never names a missing text; then the part file goes.
bool make_job(Console& con, int k, const std::string& part, const HeaderTemplate& header,
              const std::array<std::string, 3>& envelope) {
    const std::string text = job_file_name(k, ".txt");
    const std::string work = job_file_name(k, ".wrk");
    if (!put_new_file(con, text, [&](platform::DosFile& f) { return write_job_text(f, part, header); }))
        return false;
    if (!put_new_file(con, work, [&](platform::DosFile& f) { return write_envelope(f, envelope); })) {
        platform::dos_remove(text);   // no job without its work file; the part stays
        return false;
    }
    if (!platform::dos_remove(part)) report(con, "no se puede borrar " + part + " (ya est\u00e1 en " + text + ")");
    return true;
}

void show_closing_lines(Console& con) {
    show_line(con, "En caso de haber ejecutado Faltex en un directorio diferente de MQUEUE");
    show_line(con, "proceda a copiar los ficheros .WRK y .TXT en dicho directorio.");
    show_line(con, "Gracias por usar Faltex.");
}

// How many parts went into the queue, and under which job numbers.
void show_queued(Console& con, int made) {
    show_line(con, "Se han puesto en la cola las " + std::to_string(made) + " partes creadas: trabajos " +
                       job_file_name(1, "") + " a " + job_file_name(made, "") + ".");
}

}  // namespace

std::array<std::string, 3> envelope_lines(const JobParameters& job) {
    const std::string dest_call = to_cp437(job.dest_call);
    const std::string own_call = to_cp437(job.own_call);
    return {
        dest_call,
        own_call + "@" + own_call + "." + std::string(network_domain),
        dest_call + "@" + to_cp437(job.dest_bbs),
    };
}

std::vector<std::string> template_file_lines(const HeaderTemplate& header) {
    return {header.lines[0], header.lines[10], header.lines[11], header.lines[12]};
}

bool write_template_file(Console& con, const HeaderTemplate& header) {
    return write_work_file(con, template_file, template_file_lines(header));
}

bool write_envelope_file(Console& con, const JobParameters& job) {
    return write_work_file(con, envelope_file, envelope_lines(job));
}

bool check_before_encoding(Console& con, const JobParameters& job) {
    for (int k = 0; k <= most_parts; ++k) {
        const std::string part = k == 0 ? job.file_name + std::string(single_part_ext) : part_file_name(job.file_name, k);
        if (platform::dos_file_exists(part)) {
            report(con, "ya existe " + part + " (de una pasada anterior): se tomar\u00eda por una parte de esta; "
                        "b\u00f3rralo o mu\u00e9velo y vuelve a empezar");
            return false;
        }
    }
    if (std::string taken = taken_job_file(1); !taken.empty()) {
        report(con, "ya existe " + taken + " (de una pasada anterior): mueve los trabajos a la cola y vuelve a empezar");
        return false;
    }
    return true;
}

std::string encoder_command(const JobParameters& job) {
    return "7plus " + platform::shell_quote(job.file_name + "." + job.file_ext) + " -sp " +
           platform::shell_quote(job.parts_text) + " -tb " + std::string(template_file);
}

bool run_encoder(Console& con, const JobParameters& job, int& status) {
    const std::string command = encoder_command(job);
    std::fflush(con.out);
    status = platform::dos_system(command);
    if (status == -1) {
        report(con, "no se puede ejecutar el codificador: " + command);
        return false;
    }
    return true;
}

std::string part_file_name(std::string_view file_name, int k) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".p%02x", static_cast<unsigned>(k) & 0xFF);
    return std::string(file_name) + ext;
}

std::string job_file_name(int k, std::string_view ext) {
    return std::to_string(first_job_number - 1 + k) + std::string(ext);
}

int count_part_files(std::string_view file_name) {
    if (!platform::dos_file_exists(part_file_name(file_name, 1)))
        return platform::dos_file_exists(std::string(file_name) + std::string(single_part_ext)) ? 1 : 0;
    int k = 1;
    while (k < most_parts && platform::dos_file_exists(part_file_name(file_name, k + 1))) ++k;
    return k;
}

std::string job_header(const HeaderTemplate& header, std::string_view eol) {
    std::string out;
    for (size_t i = 1; i <= 9; ++i) out += header.lines[i] + std::string(eol);
    return out;
}

Queued make_queue_jobs(Console& con, const JobParameters& job, const HeaderTemplate& header) {
    Queued queued;
    queued.parts = count_part_files(job.file_name);
    if (queued.parts == 0) {
        report(con, "no existe " + part_file_name(job.file_name, 1) + ": el codificador no ha creado ninguna parte");
        return queued;
    }
    // A part file past a gap would be left out of the queue: none is queued then.
    for (int k = queued.parts + 2; k <= most_parts; ++k)
        if (platform::dos_file_exists(part_file_name(job.file_name, k))) {
            report(con, "falta " + part_file_name(job.file_name, queued.parts + 1) + " pero existe " +
                        part_file_name(job.file_name, k) + ": no se pone en la cola ninguna parte");
            return queued;
        }
    // Every job number is free before the first job is made: the parts go into the
    // queue all together or not at all.
    for (int k = 1; k <= queued.parts; ++k)
        if (std::string taken = taken_job_file(k); !taken.empty()) {
            report(con, "ya existe " + taken + " (de una pasada anterior): no se pone en la cola ninguna parte");
            return queued;
        }
    const auto envelope = envelope_lines(job);
    for (int k = 1; k <= queued.parts; ++k)
        if (!make_job(con, k, existing_part_file(job.file_name, k), header, envelope)) {
            report(con, "se han puesto en la cola " + std::to_string(k - 1) + " de las " + std::to_string(queued.parts) +
                        " partes; las dem\u00e1s siguen con su nombre, desde " + existing_part_file(job.file_name, k));
            return queued;
        }
    queued.result = QueueResult::done;
    return queued;
}

int finish_run(Console& con) {
    clear_screen(con);
    show_closing_lines(con);
    std::fflush(con.out);
    remove_work_files(con);
    return 0;
}

namespace {

// The end of a run whose parts were not the number asked for: how many were queued,
// the closing lines, and a long pause to read it all.
int end_with_queued(Console& con, int made) {
    show_queued(con, made);
    show_closing_lines(con);
    std::fflush(con.out);
    remove_work_files(con);
    pause(con, con.long_pause_ms);
    return 0;
}

}  // namespace

int end_fewer_parts(Console& con, int made) {
    clear_screen(con);
    show_line(con, "El tama\xA4o del fichero no ha permitido la division deseada.");
    show_line(con, "7plus ha creado uno o mas partes menos de las deseadas.");
    return end_with_queued(con, made);
}

int end_more_parts(Console& con, int wanted, int made) {
    clear_screen(con);
    show_line(con, "El fichero no cabe en " + std::to_string(wanted) + " partes de " + std::to_string(most_part_lines) +
                       " l\xA1neas como m\xA0ximo:");
    show_line(con, "7plus ha creado " + std::to_string(made) + " partes, m\xA0s de las deseadas.");
    return end_with_queued(con, made);
}

}  // namespace faltex
