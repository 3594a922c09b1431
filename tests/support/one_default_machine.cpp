// Linked into a test program (target test_default_machine), it runs every test of the program
// attached to one default machine.
#include "tests/support/attached_machine.h"

namespace {

const bool kMachine = zeltest::AttachOneMachine();

}  // namespace
