// The mailbox steps as the commands and the start-up run them: the scan's progress
// line, the question whether to create a missing mailbox, and the texts of what a
// step came to.
#include "ruvex/core/tcmain/mailbox_steps.h"

#include <chrono>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/context.h"
#include "ruvex/core/tcutil.h"

namespace {

// The progress line at the start of the last row, with the big-mailbox text after it
// for the 100th message. It is written for every 32nd message, the 100th and the last
// one, which leaves the row as writing it for every message would; the terminal shows
// it ten times a second. On the screen, which only the refresh shows, an every-32nd
// line is written only when a refresh is due. The last one is written only after one
// was written before.
struct ProgressLine {
    const Catalogue& texts;
    std::string path;
    int shown = -1;   // count of the last line written
    std::chrono::steady_clock::time_point last_refresh = std::chrono::steady_clock::now();

    void put(int count, bool big) const {
        platform::gotoxy(1, screen_rows());
        platform::con_write(msg_format(texts, MSG_SCAN_PROGRESS, path.c_str(), count));
        if (big) platform::con_write(msg_text(texts, MSG_BIG_MAILBOX));
    }
    void step(ScanStep step, int count) {
        if (step == ScanStep::parts_done) return after_parts(count);
        const bool last = step == ScanStep::end;
        if (count == shown || (last && shown < 0)) return;
        const bool screen = platform::console_mode() == platform::ConsoleMode::screen;
        auto now = std::chrono::steady_clock::now();
        const bool due = now - last_refresh >= std::chrono::milliseconds(100);
        if (screen && !last && count != 100 && !due) return;
        shown = count;
        put(count, count == 100);
        if (last || due) {
            if (screen) platform::console_refresh();
            last_refresh = now;
        }
    }
    // After a scan in parts: the line as the scan on one thread leaves it.
    void after_parts(int count) {
        if (count < 32) return;
        if (count >= 100) put(100, true);
        put(count, false);
        if (platform::console_mode() == platform::ConsoleMode::screen) platform::console_refresh();
        shown = count;
        last_refresh = std::chrono::steady_clock::now();
    }
};

// The mailbox is not there: asked whether to create it (question: the text that
// asks); any answer but yes ends the program.
void offer_to_create(const Settings& s, const Catalogue& texts, ConsoleState& console, const std::string& path,
                     const std::string& question) {
    platform::con_write(question);
    platform::clreol();
    int key = wait_for_key();   // 0: input has ended, taken as no
    if (is_yes_key(texts, key)) {
        platform::con_write(msg_text(texts, MSG_YES));
        platform::DosFile f = platform::dos_open(path, "a", s.line_mode());
        if (!f) exit_ruvex(1, msg_text(texts, MSG_MAILBOX_NOT_CREATED));
        platform::dos_close(f);
        console.screen_valid = false;
        return;
    }
    platform::con_write(msg_text(texts, MSG_NO));
    wait_seconds(console, 3);
    exit_ruvex(1);
}

void say(const Settings& s, ConsoleState& console, std::string_view text) {
    say_colored(s, console, s.colours.message, text);
}

}   // namespace

int scan_shown(Context& context, bool incremental) {
    ProgressLine line{context.catalogue, context.settings.mailbox_path};
    show_scan_outcome(context, scan_mailbox(context.settings, context.catalogue, context.mailbox, incremental,
                                            [&](ScanStep step, int count) { line.step(step, count); }));
    return context.mailbox.index.count;
}

void show_scan_outcome(Context& context, const Outcome<ScanStatus>& r) {
    switch (r.status) {
    case ScanStatus::done:
        return;
    case ScanStatus::index_full:
    case ScanStatus::no_memory:
    case ScanStatus::not_regular:
        show_message(context.settings, context.console, r.text);
        return;
    case ScanStatus::work_file_error:
        show_message(context.settings, context.console, r.text);
        wait_seconds(context.console, 3);
        return;
    case ScanStatus::unreadable:
    case ScanStatus::no_work_file:
        exit_ruvex(1, r.text);
    case ScanStatus::missing:
        offer_to_create(context.settings, context.catalogue, context.console, context.settings.mailbox_path, r.text);
        return;
    }
}

bool write_back_shown(Context& context) {
    WriteBackNotes notes;
    notes.read_new_mail = [&context] { scan_shown(context, true); };
    notes.message = [&context](std::string_view text) { show_message(context.settings, context.console, text); };
    notes.note = [&context](std::string_view text) { say(context.settings, context.console, text); };
    const Outcome<WriteBackStatus> r = write_back_mailbox(context.settings, context.catalogue, context.mailbox, notes);
    switch (r.status) {
    case WriteBackStatus::done:
        return false;
    case WriteBackStatus::index_given_up:
        // The marks were made on an index read from a half-rewritten mailbox: none of
        // them was applied, so nothing may go on as if they had been.
        say(context.settings, context.console, r.text);
        read_mailbox_afresh(context);
        set_message(context.loop, r.text);
        return true;
    case WriteBackStatus::refused:
        say(context.settings, context.console, r.text);
        wait_seconds(context.console, 3);
        return true;
    case WriteBackStatus::failed:
        break;
    }
    exit_ruvex(1, r.text);
}

void read_mailbox_afresh(Context& context) {
    MessageIndex& index = context.mailbox.index;
    index.current = 0;
    scan_shown(context, false);
    // The fresh index holds no tags; a stale count would keep the tagged-or-current
    // rule from ever taking the current message again.
    index.tagged_count = 0;
    context.console.screen_valid = false;
}

std::vector<std::string> finish_interrupted_write_backs_shown(const Settings& s, const Catalogue& texts,
                                                              ConsoleState& console, const WriteBackTuning& tuning) {
    return finish_interrupted_write_backs(s, texts, tuning,
                                          [&](std::string_view text) { show_message(s, console, text); });
}

bool new_mail_shown(const Settings& s, const Catalogue& texts, MailboxState& box, ConsoleState& console) {
    const Outcome<NewMailStatus> r = check_new_mail(s, texts, box);
    if (r.ok()) return false;
    show_message(s, console, r.text);
    return true;
}
