// The Context of one run, built by main() or a test: what its pieces are tied to when
// it is made, and what must be let go, in order, when it goes.
#include "ruvex/core/tcmain/context.h"

#include "platform/exit.h"
#include "ruvex/core/tcmain/mailbox_steps.h"

namespace {

void run_exit_procedure_of(void* context) {
    Context& c = *static_cast<Context*>(context);
    exit_procedure(c.settings, c.work_files);
}

}  // namespace

bool install_exit_procedure(Context& context) { return platform::at_exit(run_exit_procedure_of, &context); }

Context::Context() {
    loop.new_mail_check = [this] { return new_mail_shown(settings, catalogue, mailbox, console); };
    composer.mailbox = &mailbox;
    mailbox.scan.work_files = &work_files;
}

Context::~Context() {
    platform::forget_exit_procedure(this);
    // Nothing the threads of a scan or a copy still use may go before them.
    wait_for_background_work();
    close_working_copy(mailbox.scan);
    free_text(editor_of(*this));
}
