// harborline-secret KEY VALUE
// Reads one line from standard input (the secret stays off the command line and out of every
// process list) and stores it protected, as REG_BINARY value VALUE of HKLM\KEY.
#include <cstdio>
#include <iostream>
#include <string>

#include "win/program_options.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-secret",
    "Usage: harborline-secret KEY VALUE < secret\n"
    "Stores the first line of standard input in protected form as REG_BINARY value VALUE of\n"
    "HKLM\\KEY, in the registry of $HARBORLINE_ROOT.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-')
      return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[i]);
  if (argc != 3) return win::RefuseArguments(kProgram, "give the key and the value name");
  std::string secret;
  if (!std::getline(std::cin, secret) || secret.empty()) {
    std::fprintf(stderr, "harborline-secret: no secret on standard input\n");
    return 1;
  }
  const std::vector<BYTE> blob = win::ProtectSecret(secret);
  if (blob.empty() || !win::RegWriteBinary(HKEY_LOCAL_MACHINE, argv[1], argv[2], blob)) {
    std::fprintf(stderr, "harborline-secret: the value could not be stored\n");
    return 1;
  }
  return 0;
}
