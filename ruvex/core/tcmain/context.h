// The state of one run of ruvex, every piece by value: main() owns the one Context
// and hands it to the commands; a test builds a fresh one. Each piece's type belongs
// to the layer that works on it.
#pragma once
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcmain/loop.h"
#include "ruvex/core/tcutil.h"
#include "ruvex/core/tcutil/index.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/send/notepad.h"
#include "ruvex/send/send.h"

struct Context {
    // The program's base: configuration, texts, the console and the work files.
    Settings settings;
    Catalogue catalogue;
    ConsoleState console;
    WorkFiles work_files;
    // The mailbox: its index, the scan's place in it, the marks of what changed.
    MailboxState mailbox;
    // Writing mail: the built-in editor, its text, the composer, the attach choice.
    EditorState editor;
    TextStore text;
    TypingState typing;
    ComposerState composer;
    MimeChoice mime;
    // The main loop and the index on the screen.
    LoopState loop;
    IndexView index_view;
    int critical_errors = 0;   // disk errors the critical-error handler was called for

    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// The editor's pieces of the Context, as the editor takes them.
inline Editor editor_of(Context& c) { return {c.settings, c.catalogue, c.editor, c.text, c.typing, c.console}; }
// The index drawn from the Context's pieces, its current message marked.
inline void show_index(Context& c) {
    show_index(c.settings, c.catalogue, c.index_view, c.console, c.mailbox.index, c.mailbox.index.current);
}
// What writing a message works with, from the Context.
inline Composer composer_of(Context& c) { return {c.composer, editor_of(c), c.mime}; }

// Registers the exit procedure with platform/ for this Context's settings and work
// files: run once, at exit_ruvex or the normal end of the process, and not at all once
// the Context is gone. False when it cannot be registered.
bool install_exit_procedure(Context& context);
