// The order of one faltex run: the questions until the header is accepted with an
// allowed part count, then the work files, the encoder, the jobs and the ending.
// However the run ends, the work files it made are gone afterwards.
#include "faltex/run.h"

#include "faltex/dialogue.h"
#include "faltex/jobs.h"
#include "faltex/workfiles.h"

namespace faltex {

namespace {

enum class Pass { accepted, start_again, end_of_input, stopped };

// From the part-count questions to an accepted header with an allowed count (or a
// rejected header, which starts the run again). allowed receives the count, header
// the template accepted.
Pass count_and_confirm(Console& con, JobParameters& job, int& allowed, HeaderTemplate& header) {
    for (;;) {
        if (ask_part_count(con, job) == Read::end_of_input) return Pass::end_of_input;
        header = build_header_template(job, con.now());
        Confirm answer;
        while ((answer = confirm_header(con, header)) == Confirm::unreadable)
            show_unreadable_confirmation(con);
        if (answer == Confirm::end_of_input) return Pass::end_of_input;
        if (answer == Confirm::rejected) return Pass::start_again;
        if (!write_template_file(con, header) || !write_envelope_file(con, job)) return Pass::stopped;
        allowed = allowed_part_count(job.parts_count);
        if (allowed != 0) return Pass::accepted;
        show_refused_count(con);
    }
}

// The work files go on every way out of the run.
struct RemoveWorkFilesAtEnd {
    Console& con;
    ~RemoveWorkFilesAtEnd() { remove_work_files(con); }
};

int encode_and_queue(Console& con, const JobParameters& job, const HeaderTemplate& header, int wanted) {
    if (!check_before_encoding(con, job)) return EXIT_STOPPED;
    int status = 0;
    if (!run_encoder(con, job, status)) return EXIT_STOPPED;
    const Queued queued = make_queue_jobs(con, job, header);
    if (queued.result != QueueResult::done) {
        if (queued.parts == 0 && status != 0)
            report(con, "7plus ha terminado con el estado " + std::to_string(status) + " (su mensaje est\u00e1 arriba)");
        return EXIT_STOPPED;
    }
    if (queued.parts < wanted) return end_fewer_parts(con, queued.parts);
    if (queued.parts > wanted) return end_more_parts(con, wanted, queued.parts);
    return finish_run(con);
}

}  // namespace

int run_faltex(Console& con) {
    RemoveWorkFilesAtEnd at_end{con};
    remove_work_files_on_signals();
    clear_screen(con);
    JobParameters job;
    HeaderTemplate header;
    int parts = 0;
    for (;;) {
        job = JobParameters{};
        if (ask_job_parameters(con, job) == Read::end_of_input) return report_end_of_input(con);
        const Pass pass = count_and_confirm(con, job, parts, header);
        if (pass == Pass::end_of_input) return report_end_of_input(con);
        if (pass == Pass::stopped) return EXIT_STOPPED;
        if (pass == Pass::accepted) break;
    }
    return encode_and_queue(con, job, header, parts);
}

}  // namespace faltex
