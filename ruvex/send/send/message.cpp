// send_message: aliases, the body, then one complete message per recipient handed to
// the transport in force (none to one that would read as an option); the packet-radio jobs (text file, then work file) and the
// body copy shared by both transports.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/send/alias.h"
#include "ruvex/send/send.h"
#include "ruvex/send/send/transport.h"

namespace {

// Job numbers tried for one recipient before the queue counts as full.
constexpr int JOB_NUMBER_TRIES = 1000;

std::string queue_path(const Settings& s, const std::string& name) { return platform::dos_path(s.queuedir + "/" + name); }

// A job that could not be put in the queue: the path and why.
Outcome<SendStatus> queue_failure(const std::string& path, int error) {
    return failed(SendStatus::queue_failed, path + ": " + std::strerror(error), error);
}

// A header line may not be ended early by its value.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The job text, from the start of f (what an earlier try wrote there is dropped).
bool write_message(const Settings& s, platform::DosFile& f, const HeaderValues& values, bool& body_missing) {
    if (!platform::dos_seek(f, 0) || !platform::dos_cut_here(f)) return false;
    platform::dos_write(f, header_text(s, values));
    body_missing = !copy_body(s, f, true);
    return !f.write_error;
}

// A job number whose text and work file are both free, so that a reset sequence file
// never overwrites mail; 0 when the queue is full.
long free_job_number(const Settings& s, long& previous, int attempt) {
    for (; attempt < JOB_NUMBER_TRIES; ++attempt) {
        long n = next_sequence_number(s);
        // A sequence file that cannot be rewritten gives the same number again: go
        // on past the numbers already tried.
        if (attempt > 0 && n <= previous) n = previous % LAST_JOB_NUMBER + 1;
        previous = n;
        if (!platform::dos_file_exists(queue_path(s, std::to_string(n) + s.ham_ext)) &&
            !platform::dos_file_exists(queue_path(s, std::to_string(n) + ".wrk")))
            return n;
    }
    return 0;
}

// The three lines under a name the mail software does not look at ("<n>.wrk.tmp"),
// moved into place complete, never over a work file that appeared meanwhile.
// False with errno EEXIST when one did.
bool write_work_file(const Settings& s, const HeaderValues& values) {
    std::string name = queue_path(s, std::to_string(values.job) + ".wrk");
    std::string temp = name + ".tmp";
    platform::DosFile f = platform::dos_create_fixed(temp, platform::LineMode::text);
    if (!f) return false;
    // Readable by the mail software as any file of the queue.
    bool ok = platform::set_file_mode(platform::dos_fd(f), platform::dos_new_file_mode());
    platform::dos_write(f, destination_host(s, values.recipient) + "\n");
    platform::dos_write(f, s.user + "@" + s.host + "\n");
    platform::dos_write(f, values.recipient + "\n");
    ok = platform::dos_sync(f) && platform::dos_close(f) && ok;
    if (ok) ok = platform::put_in_place_noreplace(temp, name, platform::Source::goes);
    const int error = errno;
    if (!ok) platform::dos_remove(temp);
    errno = error;
    return ok;
}

// Removes the name when it still names the open file (our job text put in place).
void take_back(const std::string& name, platform::DosFile& f) {
    platform::FileId named, open_one;
    if (platform::own_regular_file(name, named) && platform::own_regular_file(platform::dos_fd(f), open_one) &&
        named == open_one)
        platform::dos_remove(name);
}

}  // namespace

bool copy_body(const Settings& s, platform::DosFile& out, bool to_disk) {
    platform::DosFile body = platform::dos_open(s.body_file, "r", platform::LineMode::text);
    if (!body) return false;
    platform::dos_copy(body, out, to_disk);   // a failed write stays in out.write_error
    platform::dos_close(body);
    return true;
}

namespace {

// A recipient as the To and Cc lines name it: as the list gave it, or, when that is
// not ASCII, its display name as encoded words before its angle address.
std::string header_form(const Settings& s, const Mailbox& m) {
    if (m.name.empty() || text_charset(s, m.text) == "us-ascii") return m.text;
    return encoded_words(s, m.name) + " <" + m.address + ">";
}

}  // namespace

namespace {

Outcome<SendStatus> malformed(const Catalogue& texts, const AddressList& list) {
    return failed(SendStatus::malformed_address,
                  msg_format(texts, MSG_MALFORMED_ADDRESS, one_line(list.malformed).c_str()));
}

}  // namespace

Outcome<SendStatus> check_recipients(const Catalogue& texts, const std::string& list) {
    AddressList all = split_recipients(list);
    if (all.malformed.empty()) return {};
    return malformed(texts, all);
}

Outcome<SendStatus> accepted_recipients(const Settings& s, const Catalogue& texts, const std::string& list,
                                        const SendNotes& notes, std::vector<Mailbox>& out) {
    AddressList all = split_recipients(list);
    if (!all.malformed.empty()) return malformed(texts, all);
    Outcome<SendStatus> end;
    for (Mailbox& recipient : all.mailboxes) {
        // A line end inside the list must not end a header line or a work-file line.
        recipient.text = header_form(s, recipient);
        recipient.text = one_line(recipient.text);
        recipient.address = one_line(recipient.address);
        if (recipient.address[0] != '-') {
            out.push_back(std::move(recipient));
            continue;
        }
        // The hand-over command, the UUCP program or rmail would take it for an
        // option; no address starts with "-".
        end.status = SendStatus::refused;
        notes(send_note(SendStatus::recipient_refused,
                        msg_format(texts, MSG_RECIPIENT_LIKE_OPTION, recipient.address.c_str())));
    }
    return end;
}

// A job goes into the queue whole or not at all. Its text is written under a work
// file name of ours in the queue (held and listed, so that a kill leaves a leftover
// the next start can tell for ours), synced, and linked under its number (a link
// never replaces a job); then the work file is put in place; then the work name goes.
// A kill between the two leaves a text without a work file and the listed work name
// beside it: clear_abandoned_jobs takes both away at the next start.
Outcome<SendStatus> queue_job(const Settings& s, const Catalogue& texts, HeaderValues& values) {
    long previous = 0;
    long n = free_job_number(s, previous, 0);
    std::string path = queue_path(s, std::to_string(n) + s.ham_ext);
    if (n == 0) return queue_failure(path, EEXIST);
    platform::DosFile f = open_listed_work_file(s, s.queuedir, platform::LineMode::text);
    if (!f) return queue_failure(path, errno);
    platform::set_file_mode(platform::dos_fd(f), platform::dos_new_file_mode());
    const std::string temp = f.path;
    for (int attempt = 1;; ++attempt) {
        values.job = n;
        bool body_missing = false;
        bool written = write_message(s, f, values, body_missing);
        if (body_missing) {
            platform::dos_close(f);
            platform::dos_remove(temp);
            return failed(SendStatus::queue_body_not_copied, msg_text(texts, MSG_QUEUE_BODY_NOT_COPIED));
        }
        // The text must be complete on disk before a work file can name it.
        written = platform::dos_sync(f) && written;
        if (!written) {
            const int error = errno;
            platform::dos_close(f);
            platform::dos_remove(temp);
            return queue_failure(path, error ? error : EIO);
        }
        bool placed = platform::put_in_place_noreplace(temp, path, platform::Source::stays);
        int error = errno;
        bool job_done = placed && write_work_file(s, values);
        if (placed && !job_done) {
            error = errno;
            take_back(path, f);
        }
        if (job_done || error != EEXIST || (n = free_job_number(s, previous, attempt)) == 0) {
            platform::dos_close(f);
            platform::dos_remove(temp);
            if (!placed) return queue_failure(path, error);
            if (!job_done) return failed(SendStatus::job_not_created, msg_text(texts, MSG_JOB_NOT_CREATED));
            return send_note(SendStatus::job_queued, msg_format(texts, MSG_JOB_QUEUED, values.job));
        }
        path = queue_path(s, std::to_string(n) + s.ham_ext);   // taken meanwhile: the next number
    }
}

void clear_abandoned_jobs(const Settings& s) {
    // A job text linked in place whose work file never came: its text goes too.
    remove_abandoned_work_files(s, {}, s.queuedir, [&s](const std::string&, const platform::FileId& id) {
        for (const std::string& name : platform::dos_find(s.queuedir + "/*")) {
            const std::string path = s.queuedir + "/" + name;
            platform::FileId other;
            if (!platform::own_regular_file(path, other) || !(other == id)) continue;
            const std::string job = name.substr(0, name.find('.'));
            if (platform::dos_file_exists(queue_path(s, job + ".wrk"))) continue;   // the job is complete
            platform::dos_remove(path);
            platform::FileId temp;
            const std::string work_temp = queue_path(s, job + ".wrk.tmp");
            if (platform::own_regular_file(work_temp, temp)) platform::dos_remove(work_temp);
        }
    });
}

namespace {

// What a body that did not come means for the send.
constexpr SendStatus BODY_ENDS[] = {
    SendStatus::sent,                    // collected: the send goes on
    SendStatus::abandoned,               // abandoned
    SendStatus::body_not_written,        // not_written
    SendStatus::body_file_not_created,   // file_not_created
};

// The steps of a send around its body: aliases, the recipients, the body put into the
// body file by put_body, then one copy per recipient, each step's notes to notes.
// mime: the attach choice of an attachment, else null.
template <typename PutBody>
Outcome<SendStatus> send_with_body(const Settings& s, const Catalogue& texts, const ComposerState& composer,
                                   const SendNotes& notes, const std::string& recipients, const std::string* subject,
                                   const MimeChoice* mime, const ReplyThreading* thread, PutBody put_body) {
    std::string list = recipients;
    if (Outcome<AliasStatus> aliases = expand_aliases(s, texts, list); !aliases.ok())
        return failed(SendStatus::alias_too_long, aliases.text);
    std::string subject_text = one_line(subject ? *subject : msg_text(texts, MSG_NO_SUBJECT));
    std::vector<Mailbox> each;
    Outcome<SendStatus> end = accepted_recipients(s, texts, list, notes, each);
    if (!end.ok() && each.empty()) return end;   // nobody left to send to
    // The other copies name the accepted recipients only.
    std::string accepted;
    for (const Mailbox& recipient : each) accepted += (accepted.empty() ? "" : ", ") + recipient.text;

    int lines = 0;
    if (Outcome<BodyStatus> body = put_body(lines); !body.ok())
        return failed(BODY_ENDS[size_t(body.status)], body.text, body.error);

    HeaderValues values;
    values.uucp = s.transport == TRANSPORT_UUCP;
    values.date = rfc822_date(platform::dos_time());
    values.subject = subject_text;
    values.lines = lines;
    values.mime = mime;
    if (!mime) values.body_charset = body_file_charset(s, composer, s.body_file);
    if (thread) values.thread = *thread;
    for (const Mailbox& each_one : each) {
        const std::string& recipient = each_one.address;
        values.recipient = recipient;
        values.to = each_one.text;
        values.cc = each.size() > 1 ? cc_list(accepted, recipient) : std::string();
        if (values.uucp) values.job = next_sequence_number(s);
        notes(send_note(SendStatus::sending_to, msg_format(texts, MSG_SENDING_TO, recipient.c_str())));
        Outcome<SendStatus> copy = values.uucp ? hand_to_uucp(s, texts, values) : queue_job(s, texts, values);
        // A job that could not be queued, or a hand-over command too long, ends the
        // list and the body file stays; any other copy is a note and the list goes on.
        if (copy.status == SendStatus::uucp_command_too_long || copy.status == SendStatus::queue_failed ||
            copy.status == SendStatus::queue_body_not_copied)
            return copy;
        notes(copy);
    }
    remove_body_file(s);
    return end;
}

}  // namespace

Outcome<SendStatus> send_message(Composer composer, const SendNotes& notes, platform::DosFile* body,
                                 const std::string& recipients, const std::string* subject, bool mime,
                                 const ReplyThreading* thread) {
    return send_with_body(composer.editor.settings, composer.editor.texts, composer.state, notes, recipients, subject,
                          mime ? &composer.mime : nullptr, thread, [&](int& lines) {
                              return collect_body(composer, body, lines, recipients,
                                                  subject ? *subject : std::string());
                          });
}

Outcome<SendStatus> send_written_body(const Settings& s, const Catalogue& texts, ComposerState& composer,
                                      const SendNotes& notes, const std::string& recipients, const std::string& subject,
                                      const std::function<void(BodyLines&)>& write) {
    return send_with_body(s, texts, composer, notes, recipients, &subject, nullptr, nullptr,
                          [&](int& lines) { return collect_written_body(s, texts, composer, write, lines); });
}

Outcome<SendStatus> send_attachment(Composer composer, const SendNotes& notes, platform::DosFile& file,
                                    const std::string& recipients, const std::string& subject) {
    const Settings& s = composer.editor.settings;
    const Catalogue& texts = composer.editor.texts;
    return send_with_body(s, texts, composer.state, notes, recipients, &subject, &composer.mime, nullptr,
                          [&](int& lines) {
                              if (write_attachment_body(s, composer.mime, file, lines)) return Outcome<BodyStatus>{};
                              return failed(BodyStatus::not_written, msg_text(texts, MSG_WORK_FILE_ERROR));
                          });
}
