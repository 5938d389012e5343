// Every test of ruvex runs on a Context of its own: built before the test's fixture
// is set up and gone after it is torn down (fresh_context.cpp has GoogleTest do that
// around each test), so no test sees what an earlier one left in the program's state.
#pragma once
#include "ruvex/core/tcmain/context.h"

Context& test_context();   // the running test's
inline MailboxState& test_mailbox() { return test_context().mailbox; }
