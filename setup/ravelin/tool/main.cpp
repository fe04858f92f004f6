// ravelin: runs the uninstall extension as the uninstaller does, for packaging scripts. It starts
// uninst from its own folder with "-c" and the extension library from the private library folder
// (lib/ beside bin/ in the build, the installation's own library folder once installed).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "win/install_folders.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "ravelin",
    "Usage: ravelin\n"
    "Removes what the installation's _MORVEN.LOG lists (the system's ODBC data sources and\n"
    "drivers, and the KESTREL telephony provider), as the uninstaller does.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  const std::filesystem::path bin = win::ProgramFolder();
  if (bin.empty()) {
    std::fprintf(stderr, "ravelin: cannot find its own folder\n");
    return 1;
  }
  const std::filesystem::path extension = win::FindPrivateLibrary("libravelin.so");
  if (extension.empty()) {
    std::fprintf(stderr, "ravelin: libravelin.so is not in the installation's library folder\n");
    return 1;
  }
  const std::string host = (bin / "uninst").string();
  const std::string argument = "-c" + extension.string();
  execl(host.c_str(), host.c_str(), argument.c_str(), static_cast<char*>(nullptr));
  std::fprintf(stderr, "ravelin: cannot start %s: %s\n", host.c_str(), std::strerror(errno));
  return 1;
}
