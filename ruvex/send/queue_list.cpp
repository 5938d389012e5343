// The queue list: the jobs waiting in the packet-radio mail queue with their lock
// marks, and the removal prompt that deletes a job, forces a locked one or clears a
// stale lock. Ruvex never creates a lock file; it only shows, honours and removes one.
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dosfile.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "ruvex/core/maxgets.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/pages.h"
#include "ruvex/send/send.h"

namespace {

constexpr size_t WORK_LINE_LIMIT = 63;
constexpr int ANSWER_LIMIT = 20;
constexpr int ANSWER_COLUMN = 62;
// The job column of text 124 is this wide: a longer name could not be read off the
// list, nor typed back with the prefix of a forced removal.
constexpr size_t JOB_NAME_LIMIT = 9;

std::string queue_file(const Settings& s, const std::string& job, const std::string& extension) {
    return platform::dos_path(s.queuedir + "/" + job + extension);
}

bool is_job_number(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A name that stands for files of the queue directory only.
bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A job the removal prompt can take: its whole name fits the job column and can be typed.
bool is_listable_job(const std::string& name) {
    if (!is_plain_name(name) || name.size() > JOB_NAME_LIMIT) return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127) return false;
    return true;
}

// Job-number order: numbers by their value, then other names as the search gave them.
bool before_in_queue(const std::string& a, const std::string& b) {
    const bool na = is_job_number(a), nb = is_job_number(b);
    if (na != nb) return na;
    if (!na) return false;
    const size_t za = std::min(a.find_first_not_of('0'), a.size() - 1);
    const size_t zb = std::min(b.find_first_not_of('0'), b.size() - 1);
    std::string_view va = std::string_view(a).substr(za), vb = std::string_view(b).substr(zb);
    if (va.size() != vb.size()) return va.size() < vb.size();
    if (va != vb) return va < vb;
    return a < b;
}

// One line of a work file, at most 63 characters, cut at its line end; the rest of
// a longer line is passed over, so that the next field starts on the next line.
std::string work_line(platform::DosFile& f) {
    std::string line;
    if (!platform::read_piece(f, line, WORK_LINE_LIMIT)) return {};
    if (line.find('\n') == std::string::npos) {
        int c;
        while ((c = platform::dos_getc(f)) != EOF && c != '\n') {
        }
    }
    strip_newline(line);
    return line;
}

// The list line of a job; false when its work file cannot be opened (text 21,
// shown once the list is drawn, says so).
bool job_line(const Settings& s, const Catalogue& texts, QueueList& list, const std::string& job, std::string& out) {
    std::string path = queue_file(s, job, ".wrk");
    platform::DosFile f = platform::dos_open(path, "r", platform::LineMode::binary);
    if (!f) {
        list.problem = msg_format(texts, MSG_CANNOT_OPEN, path.c_str());
        return false;
    }
    char mark = platform::dos_file_exists(queue_file(s, job, ".lck")) ? 'L' : ' ';
    std::string host = work_line(f);
    std::string sender = work_line(f);
    std::string recipient = work_line(f);
    out = msg_format(texts, MSG_QUEUE_JOB_LINE, mark, job.c_str(), host.c_str(), recipient.c_str(), sender.c_str());
    strip_newline(out);
    return true;
}

// The jobs of the pattern into list, its page kept (pattern is a copy: it may be
// list.pattern itself).
void read_queue(const Settings& s, const Catalogue& texts, QueueList& list, std::string pattern) {
    const int page = list.pages.page;
    list = QueueList{};
    list.pattern = pattern;
    list.pages.page = page;
    std::vector<std::string> jobs;
    for (const std::string& name : platform::dos_find(pattern)) {
        std::string job = name.substr(0, name.rfind('.'));
        if (is_listable_job(job)) jobs.push_back(job);
    }
    std::stable_sort(jobs.begin(), jobs.end(), before_in_queue);
    for (const std::string& job : jobs) {
        std::string line;
        if (!job_line(s, texts, list, job, line)) continue;
        list.jobs.push_back(job);
        list.lines.push_back(line);
    }
}

// The list's rows: from row 3 to the row above the prompt when every job fits,
// else one row fewer, for the line that names the page.
void draw_jobs(const Settings& s, const Catalogue& texts, QueueList& list) {
    const int rows = screen_rows();
    ListPages& p = list.pages;
    p.first_row = 3;
    p.width = screen_cols();
    p.last_row = rows - 2;
    if (page_count(p, list.jobs.size()) > 1) p.last_row = rows - 3;
    draw_list_page(p, list.lines, s.colours.normal);
    if (p.last_row < rows - 2) {
        show_centered(s, rows - 2, s.colours.normal, "");
        put_text(s, 1, rows - 2, s.colours.highlight, page_line(texts, p, list.jobs.size()));
    }
}

void draw_queue_screen(const Settings& s, const Catalogue& texts, QueueList& list) {
    platform::window(1, 1, screen_cols(), screen_rows());
    platform::textattr(s.colours.normal);
    platform::clrscr();
    platform::con_write(msg_format(texts, MSG_QUEUE_HEADING, s.queuedir.c_str()));
    put_text(s, 1, 2, s.colours.message, msg_text(texts, MSG_QUEUE_COLUMNS));
    if (list.jobs.empty()) {
        platform::gotoxy(1, 3);
        put_colored(s, s.colours.highlight, msg_text(texts, MSG_QUEUE_EMPTY));
        return;
    }
    draw_jobs(s, texts, list);
}

bool is_listed(const QueueList& list, const std::string& job) {
    return std::find(list.jobs.begin(), list.jobs.end(), job) != list.jobs.end();
}

void unlock_job(const Settings& s, const Catalogue& texts, ConsoleState& console, const std::string& job) {
    if (!platform::dos_remove(queue_file(s, job, ".lck"))) {
        show_message(s, console, msg_format(texts, MSG_LOCK_NOT_DELETED, job.c_str()));
        wait_for_key();
    }
}

// A removal that failed says why on the message line, until a key.
void say_removal(const Settings& s, ConsoleState& console, const Outcome<RemovalStatus>& removal) {
    if (removal.ok()) return;
    show_message(s, console, removal.text);
    wait_for_key();
}

// The removal answer, typed at the prompt; the pages turn under it and the screen
// is drawn again at a new size, the answer kept. GET_LINE_ENDED when input ended.
int read_removal_answer(const Settings& s, const Catalogue& texts, QueueList& list, std::string& answer) {
    for (;;) {
        int row = screen_rows() - 1;
        platform::window(1, 1, screen_cols(), screen_rows());
        platform::gotoxy(1, row);
        platform::clreol();
        platform::textattr(s.colours.normal);
        platform::con_write(msg_text(texts, MSG_QUEUE_REMOVE_PROMPT));
        platform::gotoxy(ANSWER_COLUMN, row);
        int got = get_line_or_key(answer, ANSWER_LIMIT,
                                  {KEY_PGDN, KEY_PGUP, KEY_PGDN + KEY_GREY_FLAG, KEY_PGUP + KEY_GREY_FLAG});
        if (got == GET_LINE_RESIZED) {
            draw_queue_screen(s, texts, list);
        } else if (got > 255) {
            if (turn_page(list.pages, got, list.jobs.size())) draw_jobs(s, texts, list);
        } else {
            return got;
        }
    }
}

}  // namespace

bool show_queued_jobs(const Settings& s, const Catalogue& texts, ConsoleState& console, QueueList& list,
                      const std::string& pattern) {
    list.pages.page = 0;
    read_queue(s, texts, list, pattern);
    draw_queue_screen(s, texts, list);
    if (!list.problem.empty()) {
        show_message(s, console, list.problem);
        wait_seconds(console, 3);
    }
    return !list.jobs.empty();
}

bool answer_removal_prompt(const Settings& s, const Catalogue& texts, ConsoleState& console, QueueList& list) {
    std::string answer;
    if (read_removal_answer(s, texts, list, answer) == GET_LINE_ENDED || answer.empty()) return false;
    const std::string& unlock = msg_text(texts, MSG_QUEUE_UNLOCK);
    const std::string rest = answer.substr(1);
    // The answer names files to delete: only a job of the list may (or, to unlock,
    // a lock file of the queue), so that no answer reaches a file outside the queue
    // or one that is no part of a job. The letters before a job name are read first,
    // as the prompt gives them; a name that begins with one is taken whole else.
    if (!unlock.empty() && answer[0] == unlock[0] &&
        (is_listed(list, rest) || (is_plain_name(rest) && platform::dos_file_exists(queue_file(s, rest, ".lck"))))) {
        unlock_job(s, texts, console, rest);
    } else if (answer[0] == '!' && is_listed(list, rest)) {
        say_removal(s, console, remove_queued_job(s, texts, rest, true));
    } else if (is_listed(list, answer)) {
        say_removal(s, console, remove_queued_job(s, texts, answer, false));
    } else {
        show_message(s, console, msg_format(texts, MSG_QUEUE_NOT_A_JOB, answer.c_str()));
        wait_for_key();
        return true;
    }
    // The list as the queue now holds it.
    read_queue(s, texts, list, list.pattern);
    if (list.jobs.empty()) draw_queue_screen(s, texts, list);
    else draw_jobs(s, texts, list);
    return true;
}

void list_queued_jobs(const Settings& s, const Catalogue& texts, ConsoleState& console, const std::string& pattern) {
    QueueList list;
    if (!show_queued_jobs(s, texts, console, list, pattern)) {
        wait_for_continue(s, texts, [&s, &texts, &list] { draw_queue_screen(s, texts, list); });
        return;
    }
    while (answer_removal_prompt(s, texts, console, list)) {}
}

Outcome<RemovalStatus> remove_queued_job(const Settings& s, const Catalogue& texts, const std::string& job,
                                         bool force) {
    if (!is_plain_name(job))
        return failed(RemovalStatus::not_a_job, msg_format(texts, MSG_QUEUE_NOT_A_JOB, job.c_str()));
    std::string lock = queue_file(s, job, ".lck");
    if (platform::dos_file_exists(lock)) {
        if (!force) return failed(RemovalStatus::locked, msg_format(texts, MSG_QUEUE_JOB_LOCKED, job.c_str()));
        if (!platform::dos_remove(lock))
            return failed(RemovalStatus::lock_not_deleted, msg_format(texts, MSG_QUEUE_LOCK_NOT_DELETED, job.c_str()),
                          errno);
    }
    // The station software may lock the job at any moment. The work file is taken
    // out of the queue first (a name the station does not look for), then the lock is
    // looked at again: a job locked in between is put back untouched.
    std::string work = queue_file(s, job, ".wrk");
    std::string taken = queue_file(s, job, ".del" + std::to_string(::getpid()));
    if (!platform::put_in_place_noreplace(work, taken, platform::Source::goes))
        return failed(RemovalStatus::work_not_deleted, msg_format(texts, MSG_QUEUE_WORK_NOT_DELETED, job.c_str()),
                      errno);
    if (!force && platform::dos_file_exists(lock)) {
        platform::put_in_place_noreplace(taken, work, platform::Source::goes);
        return failed(RemovalStatus::locked, msg_format(texts, MSG_QUEUE_JOB_LOCKED, job.c_str()));
    }
    if (!platform::dos_remove(taken)) {
        const int error = errno;
        // The job stays whole: its work file back in the queue, its text kept.
        platform::put_in_place_noreplace(taken, work, platform::Source::goes);
        return failed(RemovalStatus::work_not_deleted, msg_format(texts, MSG_QUEUE_WORK_NOT_DELETED, job.c_str()),
                      error);
    }
    // The text file has the extension the queue's jobs are written with; the
    // jobs of the 7plus utility always use ".txt".
    platform::dos_remove(queue_file(s, job, s.ham_ext));
    if (s.ham_ext != ".txt") platform::dos_remove(queue_file(s, job, ".txt"));
    return {};
}
