#pragma once
// What the benchmarks that compare a program's path with the sqlite3 library share: a root of
// their own, so that data sources and the registry touch nothing of the user's, and a reporter
// that keeps each benchmark's time per iteration for the ratio they print.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A fresh folder set as HARBORLINE_ROOT, with the ODBC files inside; empty when none was made.
inline std::filesystem::path MakeRoot() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "harborline-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "odbc");
  setenv("HARBORLINE_ROOT", root.c_str(), 1);
  setenv("ODBCSYSINI", (root / "odbc").c_str(), 1);
  setenv("ODBCINI", (root / "odbc" / "odbc.ini").c_str(), 1);
  return root;
}

// Prints as usual and keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  // ours / theirs, or 0 when either did not run.
  double Ratio(const std::string& ours, const std::string& theirs) const {
    const auto a = times.find(ours);
    const auto b = times.find(theirs);
    return a == times.end() || b == times.end() || b->second <= 0 ? 0 : a->second / b->second;
  }
  std::map<std::string, double> times;
};

}  // namespace bench
