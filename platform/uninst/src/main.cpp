// uninst -c<extension library>: runs an uninstall extension's two entry points, then unregisters
// the system's in-process servers. Arguments other than the first "-c" are left to the extension,
// as an uninstaller passes its own.
#include <cstdio>
#include <string>

#include "uninst/host.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "uninst",
    "Usage: uninst -c<path of the uninstall extension library>\n"
    "Loads the extension and calls its UninstInitialize and UninstUnInitialize, then\n"
    "unregisters the system's in-process servers (liblarkmoor.so).\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::optional<std::string> library = uninst::ExtensionArgument(arguments);
  if (!library && argc > 1)
    return win::RefuseArguments(kProgram,
                                std::string("no -c among the arguments, such as ") + argv[1]);
  if (!library || library->empty())
    return win::RefuseArguments(kProgram, "-c and the extension library's path are needed");
  int exitCode = 0;
  std::string error;
  if (!uninst::RunExtension(*library, nullptr, error)) {
    std::fprintf(stderr, "uninst: %s\n", error.c_str());
    exitCode = 1;
  }
  // Whatever the extension did: the rest of the uninstall still goes.
  for (const std::string& failure : uninst::UnregisterSystemServers()) {
    std::fprintf(stderr, "uninst: %s\n", failure.c_str());
    exitCode = 1;
  }
  return exitCode;
}
