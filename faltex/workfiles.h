// faltex's two work files in the current directory (the template and the envelope):
// made only as new files of our own, and removed again on every way out of a run,
// a fatal signal included, but never a file that faltex did not make.
#pragma once
#include <string>

#include "faltex/io.h"
#include "platform/dosfile.h"

namespace faltex {

// Creates a work file as every fixed-name file is made (dos_create_fixed):
// exclusively, never through a link, for the user alone (mode 0600); a leftover of
// our own is replaced, a file or link of another user (or one that another process
// holds, or a directory) is left alone and refused with a message that names it. The
// file is remembered for remove_work_files. An empty DosFile after the message.
platform::DosFile create_work_file(Console& con, const std::string& path);

// Removes the work files this run made, each only while its name still names the
// file that was made; a file that cannot be removed is reported.
void remove_work_files(Console& con);

// From now on a fatal signal (interrupt, hang-up, termination, quit) first removes
// the work files this run made.
void remove_work_files_on_signals();

}  // namespace faltex
