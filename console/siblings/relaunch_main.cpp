// relaunch: starts Console again once the Console that asked for it has ended (Console's
// Restart command).
#include <QCoreApplication>

#include "sibling.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "relaunch",
    "Usage: relaunch\n"
    "Waits until the running Console has ended (up to a minute), then starts Console again from\n"
    "this program's folder. Writes what it does to relaunch.log in the log folder.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  // Finding Console's window asks its process over a local socket.
  QCoreApplication app(argc, argv);
  const sibling::Log log("relaunch");
  if (!sibling::WaitForConsoleToEnd(log)) return 1;
  return sibling::StartConsole(log) ? 0 : 1;
}
