// The piece of this layer's state that an accessor still reaches: the open mailbox's
// index's text store, which the record text functions use, from the Context that
// main() or a test made current. It goes as its users take it as a parameter.
#pragma once

struct EntryTexts;

struct MailPieces {
    EntryTexts* entry_texts = nullptr;   // the open mailbox's index's
};

extern MailPieces current_mail;
