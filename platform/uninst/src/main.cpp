// uninst -c<extension library>: runs an uninstall extension's two entry points.
#include <cstdio>

#include "uninst/host.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::optional<std::string> library = uninst::ExtensionArgument(arguments);
  if (!library || library->empty()) {
    std::fprintf(stderr, "usage: uninst -c<path of the uninstall extension library>\n");
    return 2;
  }
  std::string error;
  if (!uninst::RunExtension(*library, nullptr, error)) {
    std::fprintf(stderr, "uninst: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
