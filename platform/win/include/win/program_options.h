#pragma once
// The options every program of the system answers the same way: --help prints its usage on
// stdout, --version the system's version, and an argument it does not know is refused with the
// usage on stderr and exit code 2.
#include <optional>
#include <string_view>

namespace win {

// The system's version, as the About box shows it.
const char* SystemVersion();

struct ProgramUsage {
  const char* name;  // the program's file name, "tapisrv"
  // "Usage: ..." and the program's own options, whole lines, printed as they stand and followed
  // by --help and --version
  const char* usage;
};

// When the first argument is --help or --version: prints the usage or "<name> (Harborline)
// <version>" on stdout and answers 0 (a further argument is refused). nullopt otherwise.
std::optional<int> AnswerStandardOption(int argc, char** argv, const ProgramUsage& program);

// "<name>: <problem>" and the usage on stderr; answers 2.
int RefuseArguments(const ProgramUsage& program, std::string_view problem);

}  // namespace win
