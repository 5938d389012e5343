// The in-place rewrite of a mailbox and its recovery record. The new text is a list of
// pieces (runs of the working copy, and literal bytes: status letters, MMDF markers,
// mail that is in the mailbox only); the record holds that list, the literal bytes, the
// paths and what tells the files it was written for, synced in the home directory
// before the first byte of the mailbox changes, so that the rewrite of a killed ruvex
// can be finished by the next one. Also the small record of a folder save.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RewritePiece {
    bool from_copy = false;   // bytes of the working copy, else of the plan's literals
    int64_t from = 0;
    int64_t length = 0;
};

struct RewritePlan {
    std::string mailbox;       // the real file (symbolic links followed)
    std::string copy_path;     // the working copy, absolute
    int64_t copy_size = 0;
    int64_t old_length = 0;    // the mailbox's length when the plan was made
    int64_t base = 0;          // the new text runs as the old one up to here...
    std::vector<RewritePiece> pieces;   // ...then these pieces follow
    std::string literals;
    int64_t start = 0;         // the first byte that changes
    uint64_t old_tail_hash = 0;   // old bytes [new_length, old_length) when it shrinks
    // What the files were when the plan was made, so that a record is applied to them
    // only: the mailbox and the working copy by device and inode, the mailbox's bytes
    // that the rewrite leaves [check_from, start) by one hash, and those it overwrites
    // [start, old_length) page by page.
    uint64_t mailbox_dev = 0, mailbox_ino = 0, copy_dev = 0, copy_ino = 0;
    int64_t check_from = 0;
    uint64_t before_hash = 0;
    std::vector<uint64_t> page_hashes;

    int64_t new_length() const;
    void add_copy(int64_t from, int64_t length);   // joined to the last piece where it follows on
    void add_literal(std::string_view bytes);
};

// Starts writing the working copy's pages to disk without waiting for them, so that
// the sync a write-back needs before the mailbox changes finds little left to do.
// Called when a scan has written the copy.
void start_write_out(int copy_fd);

// Where the new text first differs from the mailbox (its new length when nowhere);
// -1 when a file cannot be read.
int64_t first_difference(const RewritePlan& plan, int mailbox_fd, int copy_fd);

// The recovery record: written and synced (with the working copy) under a fresh name
// in dir, and held with an flock while this ruvex lives. The plan gets what the record
// tells the files by (their identities and the hashes of the mailbox's bytes). False
// on failure (no record).
struct RewriteRecord {
    std::string path;
    int fd = -1;
    RewriteRecord() = default;
    RewriteRecord(const RewriteRecord&) = delete;
    RewriteRecord& operator=(const RewriteRecord&) = delete;
    ~RewriteRecord();          // closes; the file stays unless finish() removed it
    void finish();             // the rewrite is complete: the record goes
};
bool write_record(RewritePlan& plan, const std::string& dir, int mailbox_fd, int copy_fd, RewriteRecord& record);

// Writes the new text from plan.start on and sets the length, then syncs. False on a
// write error (the record then stays for the next start).
enum class ApplyResult { done, no_space, failed };
ApplyResult apply_rewrite(const RewritePlan& plan, int mailbox_fd, int copy_fd);

// The records in dir whose ruvex is gone: each rewrite is finished (mail appended to
// the mailbox since it was killed is kept after the new text) when the record is a
// file of this user's that no one else can write, its working copy one of ours, and
// its mailbox the file it was written for, as it was then or as far as the rewrite
// went. Returns the mailbox paths finished. The others are told in what_else:
// unfinished for now (the working copy is needed later), set aside (the mailbox is no
// longer what the record was written for: record and copy renamed to the names
// given, the mailbox left as it stands), or left alone (no record of ours).
struct UnfinishedRewrite {
    enum Kind { later, set_aside, untrusted } kind = later;
    std::string mailbox, copy_path;
    std::string record_path;   // set aside: the new names; untrusted: the file
};
std::vector<std::string> finish_interrupted_rewrites(const std::string& dir, int lock_wait_ms,
                                                     std::vector<UnfinishedRewrite>& what_else);

// Whether dir holds a record for mailbox whose ruvex is gone (not yet finished).
bool rewrite_pending(const std::string& dir, const std::string& mailbox);

// The record of a save into a folder: the folder (its path, device and inode) and its
// length before the save, synced in dir and held while this ruvex lives, so that the
// next start cuts a folder that a killed save left longer back to that length. False
// when it cannot be written (the save then goes on without one).
bool write_append_record(const std::string& dir, const std::string& folder, int folder_fd, int64_t old_length,
                         RewriteRecord& record);
// The records in dir of saves whose ruvex is gone: each folder that is still the one
// recorded and longer than before is cut back. Returns the folders cut back.
std::vector<std::string> take_back_interrupted_appends(const std::string& dir, int lock_wait_ms);
constexpr const char* APPEND_RECORD_PREFIX = "ruvex-save-";

// The name pattern of the records (for the leftovers' clean-up), and the prefix that a
// record and its working copy get when they are set aside.
constexpr const char* REWRITE_RECORD_PREFIX = "ruvex-rewrite-";
constexpr const char* SET_ASIDE_PREFIX = "ruvex-kept-";
