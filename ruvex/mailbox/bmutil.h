// The mailbox: the message index and the working copy built by the scans, message
// display and copy, deleting and the write-back, reply and forward.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dosfile.h"

constexpr uint16_t STATUS_DELETED = 0x01, STATUS_READ = 0x02, STATUS_TAGGED = 0x80;
constexpr uint16_t HAVE_DATE = 0x01, HAVE_FROM = 0x02, HAVE_SUBJECT = 0x04,
                   HAVE_CONTENT_TYPE = 0x10, HAVE_ENCODING = 0x20, HAVE_MIME_VERSION = 0x40;

struct MessageEntry {
    int number = 0;
    uint16_t status = 0;
    uint16_t header_flags = 0;       // beside status: the record has no padding
    int64_t offset = 0;              // separator line in the working copy
    int64_t size = 0;
    std::string date;                // 29
    std::string from;                // 256
    std::string subject;             // 34
    int64_t content_type_offset = 0;
    int64_t encoding_offset = 0;
    // Working-copy position of the letter of the header's first status line (the one
    // the scan added, where it had none); -1 when no status line has a letter.
    int64_t status_offset = -1;
    char status_letter = 0;          // the letter there in the working copy
    // Working-copy position of the first line after the separator line (or run of
    // them) that opened the message: where an MMDF message's own text begins.
    int64_t text_offset = 0;
};

// The index records: address space for all of them is reserved at once, and a record
// is built (its memory touched) when it is first used, so that memory follows the
// mailbox and not the capacity. Records are never moved.
struct IndexRecords {
    IndexRecords() = default;
    explicit IndexRecords(size_t capacity);   // size() 0 when the space is not there
    ~IndexRecords();
    IndexRecords(IndexRecords&& other) noexcept;
    IndexRecords& operator=(IndexRecords&& other) noexcept;
    IndexRecords(const IndexRecords&) = delete;
    IndexRecords& operator=(const IndexRecords&) = delete;

    size_t size() const { return capacity; }
    MessageEntry& operator[](size_t i) const { return i < built ? base[i] : build_to(i); }
    MessageEntry& build_to(size_t i) const;   // builds the records up to i (i < size())

    MessageEntry* base = nullptr;
    size_t capacity = 0;
    mutable size_t built = 0;
};

struct MessageIndex {
    IndexRecords entries;                // capacity records: maxlet + 1
    int capacity = 0;
    int count = 0;
    int current = 0;
    int tagged_count = 0;
};

MessageIndex& message_index();
// capacity = maxlet + 1 records; a maxlet below 1 is taken as 1 (one message and the
// end mark). false: out of memory.
bool allocate_index(int maxlet);

// The working copy of the open mailbox; null before the first full scan and after a
// write-back.
platform::DosFile*& working_copy();
void close_working_copy();
extern bool mailbox_changed;
extern bool reply_quote;
// Set by the forward command; copy_message quotes the header it copies and clears the
// flag at the end of that header.
extern bool forward_quote;

// The selection: one down unless on the last message; and the tagged-or-current rule:
// the tagged messages, or else the current one (which then moves down), are worked on
// in order and lose their tag afterwards.
void move_selection_down();
void for_tagged_or_current(const std::function<void(int)>& work);

// Scans: full (a new working copy and index) or incremental (what was appended to the
// mailbox since the last scan). Returns count.
int scan_mailbox(bool incremental);
// Mailbox position up to which the scans have read it; the next incremental scan
// starts here and the new-mail check compares the file's length against it.
int64_t& scanned_length();
// True from a separator line that started a message until the next captured header
// line or the end of the header; kept across scans.
bool& after_separator();
// Where in the mailbox the messages begin that an index-full stop left out of the
// working copy (a write-back copies the mailbox from here to its end after the indexed
// messages); -1 when the whole mailbox is in the working copy.
int64_t unscanned_offset();
// Mailbox position of the separator line that started the first message of the
// working copy; -1 while there is none. What lies before it belongs to no message and
// is kept by the write-back as it stands.
int64_t first_message_offset();

enum CopyMode { COPY_WHOLE = 0, COPY_BODY = 1, COPY_WEEDED = 2 };

// Display and copy.
void read_message(int n);
void page_message(int n);
bool copy_message(int n, platform::DosFile& file, CopyMode mode);   // false: write failed
void scroll_window(int n);

// Deleting and write-back.
bool mark_deleted(int n);
void write_back_mailbox();
// How long the write-back waits for the mailbox locks, in milliseconds (tests lower it).
int& write_back_lock_wait_ms();
// At start-up: finishes the write-backs of a ruvex that was killed during one (their
// recovery records are in the home directory) and says so for each mailbox; a stale
// dot-lock of the mailbox goes. Returns
// the working copies that the records left unfinished still need.
std::vector<std::string> finish_interrupted_write_backs();

// Reply and forward.
std::string reply_to_message(int& current);
void forward_messages(int& current);

// New mail: true when a message was shown (new mail, or the mailbox unreadable).
bool check_new_mail();
