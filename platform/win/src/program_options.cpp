/*
 * Answers --help and --version on standard output with status 0, and reports bad arguments with
 * the usage text on standard error with status 2.
 */
#include "win/program_options.h"

#include <cstdio>
#include <string>

namespace win {

namespace {

constexpr const char* kStandardOptions =
    "  --help        show this text\n"
    "  --version     show the version\n";

}  // namespace

const char* SystemVersion() { return HARBORLINE_VERSION; }

// Looks at argv[1] alone; nullopt leaves the arguments to the program's own parsing.
std::optional<int> AnswerStandardOption(int argc, char** argv, const ProgramUsage& program) {
  if (argc < 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option != "--help" && option != "--version") return std::nullopt;
  if (argc > 2) return RefuseArguments(program, std::string(option) + " takes no argument");
  if (option == "--help")
    std::printf("%s%s", program.usage, kStandardOptions);
  else
    std::printf("%s (Harborline) %s\n", program.name, SystemVersion());
  return 0;
}

int RefuseArguments(const ProgramUsage& program, std::string_view problem) {
  // A string_view need not end in a zero, so its length goes in as the precision.
  std::fprintf(stderr, "%s: %.*s\n%s%s", program.name, static_cast<int>(problem.size()),
               problem.data(), program.usage, kStandardOptions);
  return 2;
}

}  // namespace win
