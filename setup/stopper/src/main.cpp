// killharborlineapp: ends the running Console and its sibling programs; besides --help and
// --version it ignores its arguments, and it always exits with 0.
#include "stopper/process_stopper.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "killharborlineapp",
    "Usage: killharborlineapp\n"
    "Ends every running Console and its sibling programs at once, without asking them.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (win::AnswerStandardOption(argc, argv, kProgram)) return 0;
  try {
    stopper::KillHarborlineApp();
  } catch (...) {
    // Out of memory while listing processes: what could be ended has been.
  }
  return 0;
}
