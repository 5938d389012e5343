// The pieces of this layer's state that the accessors still reach (message_index(),
// scan_state(), the mailbox flags, editor_state(), mime_choice() ...): those of the
// Context that main() or a test made current. Each goes as its users take it as a
// parameter.
#pragma once

struct MessageIndex;
struct ScanState;
struct ScanTuning;
struct MailboxFlags;
struct WriteBackTuning;
struct EditorState;
struct TextStore;
struct TypingState;
struct ComposerState;
struct MimeChoice;

struct MailPieces {
    MessageIndex* index = nullptr;
    ScanState* scan = nullptr;
    ScanTuning* scan_tuning = nullptr;
    MailboxFlags* flags = nullptr;
    WriteBackTuning* write_back = nullptr;
    EditorState* editor = nullptr;
    TextStore* text = nullptr;
    TypingState* typing = nullptr;
    ComposerState* composer = nullptr;
    MimeChoice* mime = nullptr;
};

extern MailPieces current_mail;
