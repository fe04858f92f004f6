// harborline-regsvr: registers an in-process server, in the shape of regsvr32.
//   harborline-regsvr [/u] <library file name>
// The library is loaded by file name from the library folder beside bin/, never from a path.
// Exit code 0 when its DllRegisterServer (with /u, DllUnregisterServer) succeeded, 1 otherwise,
// 2 for a command line it does not take.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "com/objbase.h"
#include "com/server_library.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-regsvr",
    "Usage: harborline-regsvr [/u] <library file name>\n"
    "Runs the library's DllRegisterServer (with /u, DllUnregisterServer); the library is loaded\n"
    "by file name from the library folder beside bin/.\n"};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  bool unregister = false;
  std::vector<std::string> libraries;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "/u" || arg == "-u")
      unregister = true;
    else if (arg.starts_with("-"))
      return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[i]);
    else
      libraries.emplace_back(arg);
  }
  if (libraries.size() != 1)
    return win::RefuseArguments(kProgram, libraries.empty() ? "give one library file name"
                                                            : "give only one library file name");
  const std::string& library = libraries.front();
  if (library.find('/') != std::string::npos) {
    std::cerr << library << ": give the file name only; servers load from "
              << com::LibraryFolder().string() << "\n";
    return 1;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const HRESULT hr = com::CallServerRegistration(library, unregister);
  if (hr == CO_E_ERRORINDLL) {
    std::cerr << library << " has no " << entryName << "\n";
    return 1;
  }
  if (hr == CO_E_DLLNOTFOUND) {
    std::cerr << library << " could not be loaded from " << com::LibraryFolder().string() << "\n";
    return 1;
  }
  if (FAILED(hr)) {
    std::cerr << entryName << " in " << library << " failed: " << Hex(hr) << "\n";
    return 1;
  }
  std::cout << entryName << " in " << library << " succeeded.\n";
  return 0;
}
