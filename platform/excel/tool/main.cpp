// harborline-xlsread: reads the .xls workbook on its standard input with libfreexl and writes its
// cells to its standard output, for the workbook layer, which starts it with memory and time
// limits for each file.
#include <cstdio>
#include <string>

#include "freexl_book.h"
#include "under_asan.h"
#include "win/program_options.h"
#include "xls_reply.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-xlsread",
    "Usage: harborline-xlsread <book.xls >cells\n"
    "Reads the .xls workbook on standard input and writes its sheets and cells to standard\n"
    "output in the workbook layer's own form. Exit code 0 when an answer was written (also for a\n"
    "file it refuses), 1 when it could not be written.\n"};

}  // namespace

// Under the address sanitizer: libfreexl leaks on some damaged files. This program ends with the
// file it read, so those leaks end with it; they are not this program's failure.
#if defined(HARBORLINE_UNDER_ASAN)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfreexl.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  const std::string reply = excel::EncodeXlsReply(excel::ReadWithFreeXl("/proc/self/fd/0"));
  if (std::fwrite(reply.data(), 1, reply.size(), stdout) != reply.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
