// Template and envelope files, the encoder call and the queue jobs of faltex. Its own
// files are CR LF text; the job text files are the encoder's part files, renamed
// without ever replacing a job that is already there, each before its work file.
#include "faltex/jobs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dosfile.h"

namespace faltex {

namespace {

void report(Console& con, const std::string& text) {
    std::fflush(con.out);
    std::fprintf(con.err, "faltex: %s\n", text.c_str());
}

std::string errno_text(int err) { return err ? std::strerror(err) : "error de escritura"; }

// Writes the lines, each with CR LF, into an open file and closes it; false after
// reporting the failure.
template <typename Lines>
bool write_lines(Console& con, platform::DosFile& f, const Lines& lines, bool sync) {
    bool ok = true;
    errno = 0;
    for (const std::string& line : lines)
        if (!platform::dos_write(f, line) || !platform::dos_write(f, "\n")) {
            ok = false;
            break;
        }
    if (ok && sync) ok = platform::dos_sync(f);
    int err = errno;
    if (!platform::dos_close(f)) ok = false, err = err ? err : errno;
    if (!ok) report(con, "no se puede escribir " + f.path + ": " + errno_text(err));
    return ok;
}

// Creates (or empties) a fixed-name file and writes the lines.
template <typename Lines>
bool write_lines_file(Console& con, const std::string& path, const Lines& lines) {
    errno = 0;
    platform::DosFile f = platform::dos_open(path, "w", platform::LineMode::text, true);
    if (!f) {
        report(con, "no se puede crear " + path + ": " + errno_text(errno));
        return false;
    }
    return write_lines(con, f, lines, false);
}

enum class RenameError { none, missing, exists, other };

// Renames from to to, never replacing an existing to (the DOS rename never did).
RenameError rename_no_replace(const std::string& from, const std::string& to, int& err) {
    if (platform::dos_rename_noreplace(from, to)) return RenameError::none;
    err = errno;
    if (err == EEXIST) return RenameError::exists;
    if (err == ENOENT) return RenameError::missing;
    return RenameError::other;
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

// The text file on disk before a work file names it.
bool sync_file(const std::string& path) {
    platform::DosFile f = platform::dos_open(path, "r", platform::LineMode::binary);
    return f && platform::dos_sync(f) && platform::dos_close(f);
}

// The work file of a job, complete under a name of its own first and then put in
// place, never over a work file that is there.
bool write_work_file(Console& con, const std::string& path, const std::array<std::string, 3>& envelope) {
    const std::string temp = path + ".tmp";
    platform::dos_remove(temp);
    errno = 0;
    platform::DosFile f = platform::dos_create_exclusive(temp, platform::LineMode::text);
    if (!f) {
        report(con, "no se puede crear " + temp + ": " + errno_text(errno));
        return false;
    }
    bool ok = write_lines(con, f, envelope, true);
    if (ok && !platform::dos_rename_noreplace(temp, path)) {
        report(con, "no se puede crear " + path + ": " + errno_text(errno));
        ok = false;
    }
    if (!ok) platform::dos_remove(temp);
    return ok;
}

// Job k from its part file: the text file first, its work file after it, so that a
// work file never names a missing text; an earlier job under the number is left alone.
QueueResult make_job(Console& con, const JobParameters& job, int k,
                     const std::array<std::string, 3>& envelope) {
    const std::string part = existing_part_file(job.file_name, k);
    const std::string text = job_file_name(k, ".txt");
    const std::string work = job_file_name(k, ".wrk");
    for (const std::string& queued : {text, work})
        if (platform::dos_file_exists(queued)) {
            report(con, "ya existe " + queued + " (de una pasada anterior): no se renombra " + part);
            return QueueResult::stopped;
        }
    int err = 0;
    switch (rename_no_replace(part, text, err)) {
    case RenameError::none:
        break;
    case RenameError::missing:
        if (k > 1) return QueueResult::fewer_parts;
        report(con, "no existe " + part + ": el codificador no ha creado ninguna parte");
        return QueueResult::stopped;
    case RenameError::exists:
        report(con, "ya existe " + text + " (de una pasada anterior): no se renombra " + part);
        return QueueResult::stopped;
    case RenameError::other:
        report(con, "no se puede renombrar " + part + " a " + text + ": " + errno_text(err));
        return QueueResult::stopped;
    }
    if (sync_file(text) && write_work_file(con, work, envelope)) return QueueResult::done;
    // No job without its work file: the part goes back under its own name.
    if (!platform::dos_rename_noreplace(text, part))
        report(con, "no se puede devolver " + text + " a " + part + ": " + errno_text(errno));
    return QueueResult::stopped;
}

// The "del" of the two work files: removals; a leftover file is reported.
void remove_work_files(Console& con) {
    for (std::string_view name : {template_file, envelope_file}) {
        const std::string path(name);
        if (!platform::dos_remove(path) && platform::dos_file_exists(path))
            report(con, "no se puede borrar " + path);
    }
}

void show_closing_lines(Console& con) {
    show_line(con, "En caso de haber ejecutado Faltex en un directorio diferente de MQUEUE");
    show_line(con, "proceda a copiar los ficheros .WRK y .TXT en dicho directorio.");
    show_line(con, "Gracias por usar Faltex.");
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

bool write_template_file(Console& con, const HeaderTemplate& header) {
    return write_lines_file(con, std::string(template_file), header.lines);
}

bool write_envelope_file(Console& con, const JobParameters& job) {
    return write_lines_file(con, std::string(envelope_file), envelope_lines(job));
}

std::string encoder_command(const JobParameters& job) {
    return "7plus " + platform::shell_quote(job.file_name + "." + job.file_ext) + " -sp " +
           platform::shell_quote(job.parts_text) + " -tb " + std::string(template_file);
}

bool run_encoder(Console& con, const JobParameters& job) {
    const std::string command = encoder_command(job);
    std::fflush(con.out);
    if (platform::dos_system(command) == -1) {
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

QueueResult make_queue_jobs(Console& con, const JobParameters& job, int n) {
    const auto envelope = envelope_lines(job);
    for (int k = 1; k <= n; ++k)
        if (QueueResult r = make_job(con, job, k, envelope); r != QueueResult::done) return r;
    return QueueResult::done;
}

int finish_run(Console& con) {
    clear_screen(con);
    show_closing_lines(con);
    std::fflush(con.out);
    remove_work_files(con);
    return 0;
}

int end_fewer_parts(Console& con) {
    clear_screen(con);
    show_line(con, "El tama\xA4o del fichero no ha permitido la division deseada.");
    // Jobs are made only for the parts there are: no work file is left to delete.
    show_line(con, "7plus ha creado uno o mas partes menos de las deseadas.");
    show_closing_lines(con);
    std::fflush(con.out);
    remove_work_files(con);
    pause(con, con.long_pause_ms);
    return 0;
}

}  // namespace faltex
