// Reading a registry file through the registry calls: the time grows in step with the file.
//   DeepKey/N: one key N levels deep (past the 512 Windows allows, so the read refuses it; the
//              whole line is still read to find that out).
//   DeepKeyWithinLimit/N: one value on a key N levels deep, N up to 512.
//   ManyKeys/N: N keys below one key, one value each.
// Each reports its complexity fitted against N: the deep keys grow as N, the many keys as N lg N
// (each is put in its parent's sorted list of subkeys).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "win/paths.h"
#include "win/registry.h"

namespace {

void WriteMachineFile(const std::string& text) {
  const std::filesystem::path file = win::RegistryFolder() / "HKLM.reg";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string DeepPath(std::int64_t levels) {
  std::string path;
  for (std::int64_t i = 0; i < levels; ++i) path += i ? "\\k" : "k";
  return path;
}

void OpenKey(benchmark::State& state, const std::string& path, LONG expected) {
  for (auto _ : state) {
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (rc != expected) state.SkipWithError("unexpected result");
    if (key) RegCloseKey(key);
  }
  state.SetComplexityN(state.range(0));
}

void DeepKey(benchmark::State& state) {
  const std::string path = DeepPath(state.range(0));
  WriteMachineFile("[" + path + "]\n\"Value\"=dword:00000001\n");
  OpenKey(state, "k", ERROR_BADDB);
}

void DeepKeyWithinLimit(benchmark::State& state) {
  const std::string path = DeepPath(state.range(0));
  WriteMachineFile("[" + path + "]\n\"Value\"=dword:00000001\n");
  OpenKey(state, path, ERROR_SUCCESS);
}

void ManyKeys(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i)
    text += "[Software\\Many\\Key" + std::to_string(i) + "]\n\"Value\"=dword:00000001\n";
  WriteMachineFile(text);
  OpenKey(state, "Software\\Many\\Key0", ERROR_SUCCESS);
}

BENCHMARK(DeepKey)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(DeepKeyWithinLimit)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(ManyKeys)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

// The benchmark's own root, so that it touches nothing of the user's registry.
int main(int argc, char** argv) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "harborline-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  setenv("HARBORLINE_ROOT", pattern.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return 0;
}
