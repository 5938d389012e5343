// The order of one faltex run: the questions until the header is accepted with an
// allowed part count, then the work files, the encoder, the jobs and the ending.
#include "faltex/run.h"

#include "faltex/dialogue.h"
#include "faltex/jobs.h"

namespace faltex {

namespace {

enum class Pass { accepted, start_again, end_of_input, stopped };

// From the part-count questions to an accepted header with an allowed count (or a
// rejected header, which starts the run again). allowed receives the count.
Pass count_and_confirm(Console& con, JobParameters& job, int& allowed) {
    for (;;) {
        if (ask_part_count(con, job) == Read::end_of_input) return Pass::end_of_input;
        const HeaderTemplate header = build_header_template(job, con.now());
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

}  // namespace

int run_faltex(Console& con) {
    clear_screen(con);
    JobParameters job;
    int parts = 0;
    for (;;) {
        job = JobParameters{};
        if (ask_job_parameters(con, job) == Read::end_of_input) return report_end_of_input(con);
        const Pass pass = count_and_confirm(con, job, parts);
        if (pass == Pass::end_of_input) return report_end_of_input(con);
        if (pass == Pass::stopped) return EXIT_STOPPED;
        if (pass == Pass::accepted) break;
    }
    if (!run_encoder(con, job)) return EXIT_STOPPED;
    switch (make_queue_jobs(con, job, parts)) {
    case QueueResult::done:
        return finish_run(con);
    case QueueResult::fewer_parts:
        return end_fewer_parts(con);
    case QueueResult::stopped:
        break;
    }
    return EXIT_STOPPED;
}

}  // namespace faltex
