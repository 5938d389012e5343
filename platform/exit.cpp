// The exit procedure of the process: what atexit and the program's own way out run
// once, with the state the program registered at start.
#include "platform/exit.h"

#include <cstdlib>

namespace platform {

namespace {

struct ExitProcedure {
    void (*procedure)(void*) = nullptr;
    void* state = nullptr;
    bool registered = false;   // with atexit, which cannot take it back
    bool done = false;
};

ExitProcedure& exit_procedure() {
    static ExitProcedure p;
    return p;
}

void run_at_process_end() { run_exit_procedure(); }

}  // namespace

bool at_exit(void (*procedure)(void*), void* state) {
    ExitProcedure& p = exit_procedure();
    if (!p.registered) {
        if (std::atexit(run_at_process_end) != 0) return false;
        p.registered = true;
    }
    if (p.state != state) p.done = false;   // a new state has not had its run
    p.procedure = procedure;
    p.state = state;
    return true;
}

void run_exit_procedure() {
    ExitProcedure& p = exit_procedure();
    if (p.done || !p.procedure) return;
    p.done = true;
    p.procedure(p.state);
}

void forget_exit_procedure(const void* state) {
    ExitProcedure& p = exit_procedure();
    if (p.state != state) return;
    p.procedure = nullptr;
    p.state = nullptr;
}

}  // namespace platform
