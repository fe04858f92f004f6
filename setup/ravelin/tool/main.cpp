// ravelin: runs the uninstall extension as the uninstaller does, for packaging scripts. It starts
// uninst from its own folder with "-c" and the extension library in lib/ beside bin/.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main() {
  std::error_code ec;
  const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
  if (ec) {
    std::fprintf(stderr, "ravelin: cannot find its own folder: %s\n", ec.message().c_str());
    return 1;
  }
  const std::string host = (bin / "uninst").string();
  const std::string argument = "-c" + (bin.parent_path() / "lib" / "libravelin.so").string();
  execl(host.c_str(), host.c_str(), argument.c_str(), static_cast<char*>(nullptr));
  std::fprintf(stderr, "ravelin: cannot start %s: %s\n", host.c_str(), std::strerror(errno));
  return 1;
}
