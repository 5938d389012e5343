// The mailbox: the message index and the working copy built by the scans, message
// display and copy, deleting and the write-back, reply and forward.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dosfile.h"
#include "platform/reservation.h"
#include "ruvex/core/outcome.h"
#include "ruvex/mailbox/bmutil/index.h"
#include "ruvex/send/send.h"

struct Settings;
struct Catalogue;   // ruvex/core/readmsgs.h

struct BodyLines;   // ruvex/send/send.h
struct Composer;
struct ComposerState;
struct ConsoleState;   // ruvex/core/tcutil.h

constexpr uint16_t STATUS_DELETED = 0x01, STATUS_READ = 0x02, STATUS_TAGGED = 0x80;
constexpr uint16_t HAVE_DATE = 0x01, HAVE_FROM = 0x02, HAVE_SUBJECT = 0x04,
                   HAVE_CONTENT_TYPE = 0x10, HAVE_ENCODING = 0x20, HAVE_MIME_VERSION = 0x40;

// One message of the index. Its From, Subject and Date are kept side by side in the
// index's text store (EntryTexts); read them with entry_text and friends, set them with
// set_entry_text. The fields are ordered so that the record has no padding.
struct MessageEntry {
    int64_t offset = 0;              // separator line in the working copy
    int64_t size = 0;
    int64_t content_type_offset = 0;
    int64_t encoding_offset = 0;
    // Working-copy position of the letter of the header's first status line (the one
    // the scan added, where it had none); -1 when no status line has a letter.
    int64_t status_offset = -1;
    // Working-copy position of the first line after the separator line (or run of
    // them) that opened the message: where an MMDF message's own text begins.
    int64_t text_offset = 0;
    int number = 0;
    uint32_t texts = 0;              // store position of From, then Subject, then Date
    uint16_t status = 0;
    uint16_t header_flags = 0;
    char status_letter = 0;          // the letter at status_offset in the working copy
    uint32_t from_size : 9 = 0;      // at most 256
    uint32_t subject_size : 9 = 0;   // at most 256
    uint32_t date_size : 5 = 0;      // at most 29
};
static_assert(sizeof(MessageEntry) == 64, "the index record has no padding");

enum EntryText { TEXT_FROM, TEXT_SUBJECT, TEXT_DATE };
// The room of each text in a record; a longer text is cut to it.
constexpr size_t ENTRY_TEXT_ROOM[] = {256, 256, 29};

struct EntryTexts;
// The texts of a record, from the store t that holds them (its index's); empty where
// the record holds none (or they were in a store cleared since). Valid until the
// record's texts change or the store is cleared.
std::string_view entry_text(const EntryTexts& t, const MessageEntry& e, EntryText which);
inline std::string_view entry_from(const EntryTexts& t, const MessageEntry& e) { return entry_text(t, e, TEXT_FROM); }
inline std::string_view entry_subject(const EntryTexts& t, const MessageEntry& e) {
    return entry_text(t, e, TEXT_SUBJECT);
}
inline std::string_view entry_date(const EntryTexts& t, const MessageEntry& e) { return entry_text(t, e, TEXT_DATE); }
// Sets one text of the record (cut to its room). The record's three texts are written
// anew at the store's end, or in place when they are the last ones in it and were
// written since the store was last sealed. false: the store is full, the record is
// left as it was.
bool set_entry_text(EntryTexts& t, MessageEntry& e, EntryText which, std::string_view text);
// The same for several texts at once, written in one go: those whose bit (1 << which)
// is set in which_set are taken from texts, the others kept.
bool set_entry_texts(EntryTexts& t, MessageEntry& e, unsigned which_set, const std::string_view texts[3]);
// Copies a text of a few hundred bytes at most with fixed-size moves that overlap at
// the end, rather than the string instruction a compiler picks for a copy whose size
// it knows to be small (slow to start, and the scan copies texts from every message).
inline void copy_short(char* to, const char* from, size_t n) {
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}
// Empties the record's texts (placed at the store's end, so that a cut of the store at
// e.texts later drops this record's texts and everything after them).
void clear_entry_texts(const EntryTexts& t, MessageEntry& e);

// The text store of the index: the texts of the records one after the other in an
// address range reserved at once (with room for every record's texts and more) and
// made usable as it fills, so that memory follows the mailbox. Append-only, but for
// the texts of the record written last, which are rewritten in place.
struct EntryTexts {
    EntryTexts() = default;
    // reserved() 0 when the space is not there; large_pages: asked for where the
    // kernel has them (a big index), else the store takes memory a page at a time.
    explicit EntryTexts(size_t records, bool large_pages = true);
    EntryTexts(EntryTexts&& other) noexcept { *this = std::move(other); }
    EntryTexts& operator=(EntryTexts&& other) noexcept {
        space = std::move(other.space);
        usable = std::exchange(other.usable, 0);
        used = std::exchange(other.used, 0);
        sealed = std::exchange(other.sealed, 0);
        return *this;
    }

    char* base() const { return space.data(); }
    size_t reserved() const { return space.size(); }
    // n more bytes at the end, counted as used, for the caller to fill; null when
    // they do not fit.
    char* grow(size_t n);

    platform::Reservation space;   // address space, made usable as it fills
    size_t usable = 0;       // bytes made readable and writable
    size_t used = 0;
    size_t sealed = 0;       // bytes before this are never written again
};

// The store as a scan uses it: cleared when a full scan starts afresh; sealed when a
// scan copies a record aside (the copy keeps its texts whatever the record gets);
// cut back to a size it had when the records that held the texts after it are dropped.
void clear_entry_text_store(EntryTexts& t);
void seal_entry_text_store(EntryTexts& t);
void cut_entry_text_store(EntryTexts& t, size_t size);

// The index records: address space for all of them is reserved at once, and a record
// is built (its memory touched) when it is first used, so that memory follows the
// mailbox and not the capacity. Records are never moved.
struct IndexRecords {
    IndexRecords() = default;
    // size() 0 when the space is not there; large_pages as for the text store.
    explicit IndexRecords(size_t capacity, bool large_pages = true);
    IndexRecords(IndexRecords&& other) noexcept { *this = std::move(other); }
    IndexRecords& operator=(IndexRecords&& other) noexcept {
        space = std::move(other.space);
        built = std::exchange(other.built, 0);
        return *this;
    }

    MessageEntry* base() const { return reinterpret_cast<MessageEntry*>(space.data()); }
    size_t size() const { return space.size() / sizeof(MessageEntry); }
    MessageEntry& operator[](size_t i) const { return i < built ? base()[i] : build_to(i); }
    MessageEntry& build_to(size_t i) const;   // builds the records up to i (i < size())

    // Readable and writable from the start, and accounted as an allocation would be
    // (so that an absurd capacity is refused); a page is given when a record on it is
    // built.
    platform::Reservation space;
    mutable size_t built = 0;
};

struct ComposerState;

struct MessageIndex {
    IndexRecords entries;                // capacity records: maxlet + 1
    EntryTexts texts;                    // their From, Subject and Date
    int capacity = 0;
    int count = 0;
    int current = 0;
    int tagged_count = 0;
};

// capacity = maxlet + 1 records; a maxlet below 1 is taken as 1 (one message and the
// end mark). false: out of memory.
bool allocate_index(MessageIndex& index, int maxlet);

struct MailboxFlags {
    bool mailbox_changed = false;
    bool reply_quote = false;
    // Set by the forward command; copy_message quotes the header it copies and clears
    // the flag at the end of that header.
    bool forward_quote = false;
};

// How long the write-back waits for the mailbox locks, in milliseconds (tests lower it).
struct WriteBackTuning {
    int lock_wait_ms = 5000;
};

// The open mailbox: its index, the scan's place in it with the working copy (null
// before the first full scan and after a write-back), the marks of what changed, and
// the settings of the scan and the write-back that tests and benchmarks change.
struct MailboxState {
    MessageIndex index;
    ScanState scan;
    MailboxFlags flags;
    ScanTuning scan_tuning;
    WriteBackTuning write_back;
};

void close_working_copy(ScanState& scan);

// The selection: one down unless on the last message; and the tagged-or-current rule:
// the tagged messages, or else the current one (which then moves down), are worked on
// in order and lose their tag afterwards.
void move_selection_down(MessageIndex& index);
void for_tagged_or_current(MessageIndex& index, const std::function<void(int)>& work);

// What a scan came to; the index's count is the messages it holds. Every status but
// done carries the text to show.
enum class ScanStatus {
    done,
    index_full,        // the index is full: the rest of the mailbox stays unread
    work_file_error,   // the working copy could not be written whole: the scan ended
                       // at the last message it could copy (wait a little after the text)
    no_memory,         // no room for the index or the scan's buffers: nothing read
    not_regular,       // a FIFO, a device or the like: nothing read or created
    unreadable,        // there but cannot be read (errno says why): the program cannot go on
    missing,           // not there (errno ENOENT or ENOTDIR): the text asks to create it
    no_work_file,      // no working copy could be made: the program cannot go on
};
// The progress line of a scan, drawn by its caller. message: the count reached a
// multiple of 32, or 100; parts_done: a scan in parts reached the count at once; end:
// the scan is over.
enum class ScanStep { message, parts_done, end };
using ScanProgress = std::function<void(ScanStep step, int count)>;
// Scans: full (a new working copy and index) or incremental (what was appended to the
// mailbox since the last scan). A full scan that cannot start leaves the index empty.
Outcome<ScanStatus> scan_mailbox(const Settings& s, const Catalogue& texts, MailboxState& box, bool incremental,
                                 const ScanProgress& progress = {});
// Waits until the work the scan left to threads of its own (memory let go, the working
// copy sent to the disk) is done: before a fork whose child goes on with this program,
// which would otherwise find the memory allocator held by such a thread.
void wait_for_background_work();
// Work nobody waits for (memory and mappings let go, pages sent to the disk) on a
// thread of its own that takes no signals; done here and now where no thread can be
// had.
void run_in_background(std::function<void()> work);
// Closes f on such a thread: the last descriptor of a removed file of megabytes takes
// the file system milliseconds to let its pages go.
void close_in_background(platform::DosFile&& f);
// The bytes of the mailbox from its unscanned position on that the working copy holds
// as they stand, after the indexed messages: 0 when the whole mailbox is indexed.
int64_t unscanned_copied(const ScanState& scan);

enum CopyMode { COPY_WHOLE = 0, COPY_BODY = 1, COPY_WEEDED = 2 };

// Display and copy.
void read_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n);
void page_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n);
// How the copied lines end: each "\n" in the file's line-end mode (text that ruvex
// writes: replies, forwards, included messages), or as the message has them (a saved
// message keeps its bytes; quoted lines still end in the file's mode).
enum CopyEnds { ENDS_IN_FILE_MODE, ENDS_AS_STORED };
// What a copy came to. Every status but done carries the text to show.
enum class CopyStatus {
    done,           // copied (or no such message: nothing to copy)
    no_messages,    // no mailbox is open: nothing copied
    write_failed,   // the file could not be written: it is cut back to its old length
                    // and closed, the working copy closed; the program cannot go on
};
Outcome<CopyStatus> copy_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n,
                                 platform::DosFile& file, CopyMode mode, CopyEnds ends = ENDS_IN_FILE_MODE);
// The same copy made into body lines (a reply's prepared text, a forward's body): the
// body, after the header, goes in blocks rather than line by line.
Outcome<CopyStatus> copy_message(const Settings& s, const Catalogue& texts, MailboxState& box, int n, BodyLines& out,
                                 CopyMode mode);
// A copy's outcome as the commands and the interactive pieces show it: no mailbox
// said in the highlight colour; a failed write ends the program.
void show_copy_outcome(const Settings& s, const Outcome<CopyStatus>& r);
void scroll_window(int n);

// Deleting and write-back. A message is marked deleted once it has been read.
enum class DeleteStatus {
    deleted,
    no_messages,   // no mailbox is open (the text says so)
    not_read,      // not read yet, or no such message: left as it is
};
Outcome<DeleteStatus> mark_deleted(const Catalogue& texts, MailboxState& box, int n);
// What a write-back came to. Every status but done carries the text to show.
enum class WriteBackStatus {
    done,             // written back, or nothing to write: the working copy is closed
    index_given_up,   // a killed ruvex's rewrite of the mailbox was pending: finished
                      // now, and this index, read from it half rewritten, given up
                      // unwritten (the working copy closed); the next full scan reads it
    refused,          // the mailbox could not be opened, locked or read as scanned, or
                      // no recovery record written: nothing written, the index and the
                      // working copy stay as they are
    failed,           // the mailbox could not be written: the program cannot go on
};
// What the write-back tells on its way, shown by its caller as it comes; a write-back
// without them shows nothing.
struct WriteBackNotes {
    // The incremental scan of the mail delivered since the last scan, run first when
    // there is some (without one: a scan that shows nothing).
    std::function<void()> read_new_mail;
    // For the message line: the wait for a lock another program holds; the rewrites of
    // a killed ruvex finished on the way (finish_interrupted_write_backs).
    std::function<void(std::string_view text)> message;
    // A text the write-back goes on after: the mailbox's length could not be read.
    std::function<void(std::string_view text)> note;
};
Outcome<WriteBackStatus> write_back_mailbox(Settings& s, const Catalogue& texts, MailboxState& box,
                                            const WriteBackNotes& notes = {});
// At start-up: cuts back the folder saves and finishes the write-backs of a ruvex that
// was killed during one (their records are in the home directory), and says so for
// each folder and mailbox; a record whose mailbox was changed since is set aside, one
// that is not ours left alone, each named in a message; a stale dot-lock of the
// mailbox goes. The texts go to tell as they come. Returns the working copies that the
// records left unfinished still need.
std::vector<std::string> finish_interrupted_write_backs(const Settings& s, const Catalogue& texts,
                                                        const WriteBackTuning& tuning,
                                                        const std::function<void(std::string_view text)>& tell);

// A save into a folder is all or nothing across a kill: while the messages are
// appended, a small synced record of the folder's old length lies in the home
// directory, held while this ruvex lives, and the next start cuts back a save that it
// finds cut short (finish_interrupted_write_backs does). begin: the folder is open and
// locked, its old length in cut_back_to; false when no record could be written (the
// save goes on without). end: the folder is synced, then the record goes.
struct SaveRecord {
    std::string path;
    int fd = -1;
    SaveRecord() = default;
    SaveRecord(const SaveRecord&) = delete;
    SaveRecord& operator=(const SaveRecord&) = delete;
    ~SaveRecord();   // closes; the file stays unless end_folder_save removed it
};
// The folder a save appends to, opened in the given line-end mode. A FIFO, a device or
// the like is refused without waiting on it; the errno of a failure comes with it.
enum class FolderStatus { open, not_regular, cannot_open };
Outcome<FolderStatus> open_folder(const Catalogue& texts, const std::string& name, platform::LineMode mode,
                                  platform::DosFile& folder);
// The save into a folder: the tagged messages, or the current one, appended whole or
// body only to the folder name, opened for it (open_folder), locked as delivery agents
// lock a mailbox (lock_wait is told when the lock is waited for) and taken back after
// a kill by its record; under MMDF each message between markers of its own. A save
// that cannot be written goes back to the folder's old length. Every status but saved
// carries the text to show.
enum class SaveStatus {
    saved,
    not_opened,    // the folder could not be opened: nothing saved
    busy,          // another program holds the folder's lock: nothing saved
    not_written,   // the folder could not be written: cut back, nothing saved
    copy_failed,   // a message could not be copied: the program cannot go on
};
Outcome<SaveStatus> save_messages(const Settings& s, const Catalogue& texts, MailboxState& box, const std::string& name,
                                  bool bodies, const std::function<void()>& lock_wait);
bool begin_folder_save(const Settings& s, platform::DosFile& folder, SaveRecord& record);
bool end_folder_save(platform::DosFile& folder, SaveRecord& record);   // false: the sync failed

// Reply and forward: what the commands' dialogue (core/tcmain/cmd_reply.cpp) takes
// from the message answered and writes for the composer.
constexpr size_t REPLY_TEXT_LIMIT = 256;
// A text from a received header is data: a control character in it (a line end above
// all) must not start a new header line or work-file line, nor move the cursor when
// the text is shown for editing. Each becomes a blank; the text is cut to the limit.
std::string header_data(std::string_view text);
// The texts a reply takes from the header of message n: the address(es) to propose,
// the sender's name, the subject with its "Re: ", the message ID and the threading.
struct ReplyHeader {
    std::string address, name, subject, message_id;
    ReplyThreading thread;
};
ReplyHeader read_reply_header(const Settings& s, const MessageIndex& index, platform::DosFile& wc, int n);
// The attribution and the quoted body of message n in the prepared reply text, which
// the composer is then told to take in (copied: how the copy of the body went). false,
// errno set, when the file cannot be made or written; it stays open until the send.
bool write_prepared_reply(const Settings& s, const Catalogue& texts, MailboxState& box, ComposerState& composer,
                          platform::DosFile& file, int n, const std::string& attribution, Outcome<CopyStatus>& copied);

// New mail: the mailbox file's length against the position up to which the scans
// have read it. The text says what was found.
enum class NewMailStatus {
    none,
    new_mail,     // the mailbox is longer
    unreadable,   // its length cannot be read
};
Outcome<NewMailStatus> check_new_mail(const Settings& s, const Catalogue& texts, const MailboxState& box);
