// The pieces of this layer's state that the accessors still reach (message_index(),
// scan_state(), the mailbox flags, the scan's and the write-back's tuning): those of the
// Context that main() or a test made current. Each goes as its users take it as a
// parameter.
#pragma once

struct MessageIndex;
struct ScanState;
struct ScanTuning;
struct MailboxFlags;
struct WriteBackTuning;

struct MailPieces {
    MessageIndex* index = nullptr;
    ScanState* scan = nullptr;
    ScanTuning* scan_tuning = nullptr;
    MailboxFlags* flags = nullptr;
    WriteBackTuning* write_back = nullptr;
};

extern MailPieces current_mail;
