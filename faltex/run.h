// The whole faltex run in order: dialogue, confirmation, count check, encoder,
// queue jobs and ending. Returns the exit status of the program.
#pragma once
#include "faltex/io.h"

namespace faltex {

int run_faltex(Console& con);

}  // namespace faltex
