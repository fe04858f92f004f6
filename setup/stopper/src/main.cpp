// killharborlineapp: ends the running Console and its sibling programs; besides --help and
// --version it ignores its arguments, and it always exits with 0.
#include "stopper/process_stopper.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "killharborlineapp",
    "Usage: killharborlineapp\n"
    "Asks every running Console and its sibling programs to end, and ends those still\n"
    "running five seconds later.\n"};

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
