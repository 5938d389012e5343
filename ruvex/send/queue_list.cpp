// The queue list: the jobs waiting in the packet-radio mail queue with their lock
// marks, and the removal prompt that deletes a job, forces a locked one or clears a
// stale lock. Ruvex never creates a lock file; it only shows, honours and removes one.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/send.h"

namespace {

constexpr int LISTED_JOBS_LIMIT = 21;
constexpr size_t WORK_LINE_LIMIT = 63;
constexpr int ANSWER_LIMIT = 20;
constexpr int ANSWER_COLUMN = 62;

std::string queue_file(const std::string& job, const char* extension) {
    return platform::dos_path(settings().queuedir + "/" + job + extension);
}

bool is_job_number(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// One line of a work file, at most 63 characters, cut at its line end.
std::string work_line(platform::DosFile& f) {
    std::string line;
    if (!platform::read_piece(f, line, WORK_LINE_LIMIT)) return {};
    strip_newline(line);
    return line;
}

// False when the work file cannot be opened (its text is then on the message line).
bool list_job(const std::string& name) {
    std::string path = settings().queuedir + "/" + name;
    platform::DosFile f = platform::dos_open(path, "r", platform::LineMode::binary);
    if (!f) {
        show_message(msg_format(MSG_CANNOT_OPEN, path.c_str()));
        return false;
    }
    std::string job = name.substr(0, name.rfind('.'));
    char mark = platform::dos_file_exists(queue_file(job, ".lck")) ? 'L' : ' ';
    std::string host = work_line(f);
    std::string sender = work_line(f);
    std::string recipient = work_line(f);
    platform::con_write(msg_format(MSG_QUEUE_JOB_LINE, mark, job.c_str(), host.c_str(), recipient.c_str(), sender.c_str()));
    return true;
}

void unlock_job(const std::string& job) {
    if (!platform::dos_remove(queue_file(job, ".lck"))) {
        show_message(msg_format(MSG_LOCK_NOT_DELETED, job.c_str()));
        wait_for_key();
    }
}

}  // namespace

bool show_queued_jobs(const std::string& pattern) {
    const Settings& s = settings();
    platform::con_write(msg_format(MSG_QUEUE_HEADING, s.queuedir.c_str()));
    put_text(1, 2, s.colours.message, msg_text(MSG_QUEUE_COLUMNS));
    std::vector<std::string> names = platform::dos_find(pattern);
    if (names.empty()) {
        put_colored(s.colours.highlight, msg_text(MSG_QUEUE_EMPTY));
        return false;
    }
    int listed = 0;
    size_t i = 0;
    for (; i < names.size() && listed < LISTED_JOBS_LIMIT; ++i)
        if (list_job(names[i])) ++listed;
    // Text 125 only when jobs are left out, not for a queue of exactly 21.
    if (i < names.size()) {
        show_message(msg_text(MSG_QUEUE_MORE_JOBS));
        wait_seconds(3);
    }
    return true;
}

bool answer_removal_prompt() {
    const Settings& s = settings();
    int row = screen_rows() - 1;
    platform::gotoxy(1, row);
    platform::clreol();
    platform::textattr(s.colours.normal);
    platform::con_write(msg_text(MSG_QUEUE_REMOVE_PROMPT));
    platform::gotoxy(ANSWER_COLUMN, row);
    std::string answer;
    if (get_line(answer, ANSWER_LIMIT) == GET_LINE_ENDED || answer.empty()) return false;
    const std::string& unlock = msg_text(MSG_QUEUE_UNLOCK);
    bool unlocking = !unlock.empty() && answer[0] == unlock[0];
    bool force = !unlocking && answer[0] == '!';
    std::string job = unlocking || force ? answer.substr(1) : answer;
    // The answer names files to delete: only a job number may, so that no answer
    // reaches a file outside the queue or one that is no part of a job.
    if (!is_job_number(job)) {
        show_message(msg_format(MSG_QUEUE_NOT_A_JOB, answer.c_str()));
        wait_for_key();
    } else if (unlocking) {
        unlock_job(job);
    } else if (remove_queued_job(job, force) == 1) {
        wait_for_key();
    }
    return true;
}

void list_queued_jobs(const std::string& pattern) {
    if (!show_queued_jobs(pattern)) {
        wait_for_continue();
        return;
    }
    while (answer_removal_prompt()) {
    }
}

int remove_queued_job(const std::string& job, bool force) {
    std::string lock = queue_file(job, ".lck");
    if (platform::dos_file_exists(lock)) {
        if (!force) {
            show_message(msg_format(MSG_QUEUE_JOB_LOCKED, job.c_str()));
            return 1;
        }
        if (!platform::dos_remove(lock)) {
            show_message(msg_format(MSG_QUEUE_LOCK_NOT_DELETED, job.c_str()));
            return 1;
        }
    }
    // The station software may lock the job at any moment. The work file is taken
    // out of the queue first (a name the station does not look for), then the lock is
    // looked at again: a job locked in between is put back untouched.
    std::string work = queue_file(job, ".wrk");
    std::string taken = queue_file(job, (".del" + std::to_string(::getpid())).c_str());
    if (!platform::dos_rename_noreplace(work, taken)) {
        show_message(msg_format(MSG_QUEUE_WORK_NOT_DELETED, job.c_str()));
        return 1;
    }
    if (!force && platform::dos_file_exists(lock)) {
        platform::dos_rename_noreplace(taken, work);
        show_message(msg_format(MSG_QUEUE_JOB_LOCKED, job.c_str()));
        return 1;
    }
    if (!platform::dos_remove(taken)) {
        // The job stays whole: its work file back in the queue, its text kept.
        platform::dos_rename_noreplace(taken, work);
        show_message(msg_format(MSG_QUEUE_WORK_NOT_DELETED, job.c_str()));
        return 1;
    }
    platform::dos_remove(queue_file(job, ".txt"));
    return 0;
}
