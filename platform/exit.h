// The program's exit procedure, as DOS keeps it for a process: one procedure and the
// state it works on, registered once and run once, at the first of run_exit_procedure
// (the program's own way out) and the normal end of the process.
#pragma once

namespace platform {

// Registers procedure, run with state; false when the process cannot take it. A
// second registration replaces the procedure and its state.
bool at_exit(void (*procedure)(void* state), void* state);
// Runs the registered procedure unless it has run already (or none is registered).
void run_exit_procedure();
// The state given goes away (a test's): its procedure is not run after that.
void forget_exit_procedure(const void* state);

}  // namespace platform
