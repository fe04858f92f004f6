/*
 * Writes one workbook of 100000 contacts, then times importing it into a fresh database, reading
 * its used range alone, and converting it to CSV with LibreOffice in a child process. main
 * prepares the root, the workbook and the path of LibreOffice first, because the benchmarks take
 * them from globals. Afterwards it looks up the reporter's times by name and prints the ratio of
 * import to conversion, or the import's own speed when there is nothing to compare. Once the
 * workbook is written the exit code is 0 whatever the outcome, so the result is in the ROW line.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/ratio_bench.h"
#include "db/installer.h"
#include "excel/excel.h"
#include "gristmill/import_engine.h"

namespace {

constexpr std::size_t kRows = 100000;
constexpr int kLibreOfficeBoundSeconds = 600;

std::filesystem::path g_root;
std::filesystem::path g_workbook;
std::string g_libreOffice;

// Returns the first executable match along PATH, or an empty path. With "/a:/b" the passes cover
// characters 0 to 2 and 3 to 5, then start = 6 ends the loop. An empty entry, or PATH unset,
// leaves the bare name, which is looked up in the current directory.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Fills a 1-based array in memory and hands it to the range A1:F100000 in a single SetValue,
// rather than cell by cell.
bool WriteWorkbook() {
  excel::Application app;
  auto book = app.Workbooks().Add();
  excel::ValueArray values(kRows, 6);
  for (std::size_t r = 1; r <= kRows; ++r) {
    values.Set(r, 1, excel::Value::Text("Contact " + std::to_string(r)));
    values.Set(r, 2, excel::Value::Text("Company " + std::to_string(r % 500)));
    values.Set(r, 3, excel::Value::Text("82 2 555 " + std::to_string(r)));
    // The one numeric column, with values from 1000 to 9999; the other five are text.
    values.Set(r, 4, excel::Value::Number(static_cast<double>(1000 + r % 9000)));
    values.Set(r, 5, excel::Value::Text("010 " + std::to_string(10000000 + r)));
    values.Set(r, 6, excel::Value::Text("c" + std::to_string(r) + "@example.com"));
  }
  auto range = book->Worksheets().Item(1).value->Range("A1", "F" + std::to_string(kRows));
  return range.ok() && range.value.SetValue(values) == excel::Status::Ok &&
         book->SaveAs(g_workbook, excel::FileFormat::OpenXMLWorkbook) == excel::Status::Ok;
}

void BM_GristmillImport(benchmark::State& state) {
  gristmill::ImportRequest request;
  request.table = "Bench";
  request.newTable = true;
  // Entries 1 to 6 are the workbook's six columns, placed at indexes 0, 1, 4, 8, 16 and 21; the
  // remaining entries are 0.
  request.columnMap = {1, 2, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 0};
  const gristmill::ImportContext context{"2001", "82", "2"};
  for (auto _ : state) {
    // Deleting the old database and creating the new one stay out of the time; opening the
    // workbook, reading it and writing the rows are in it.
    state.PauseTiming();
    db::Connection connection;
    const auto file = g_root / "bench.mdb";
    std::filesystem::remove(file);
    if (db::FAILED(connection.OpenFile(file, true))) {
      state.SkipWithError("the database does not open");
      return;
    }
    state.ResumeTiming();
    excel::Application app;
    auto book = app.Workbooks().Open(g_workbook);
    // A workbook that does not open becomes a failed result with the same status, and then a
    // failed import, so the one check below catches every step.
    auto values = book ? book.value->Worksheets().Item(1).value->UsedRange().Value()
                       : excel::Result<excel::ValueArray>{book.status, {}};
    const auto result = values ? gristmill::ImportRows(connection, values.value, request, context)
                               : gristmill::ImportResult{db::E_FAIL};
    // A partial import is an error too, as its shorter time would otherwise count as a good one.
    if (db::FAILED(result.hr) || result.rowsWritten != kRows) {
      state.SkipWithError("the import failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

// The workbook part of the import alone: opening it and reading the used range.
void BM_GristmillReadSheet(benchmark::State& state) {
  for (auto _ : state) {
    excel::Application app;
    auto book = app.Workbooks().Open(g_workbook);
    auto values = book ? book.value->Worksheets().Item(1).value->UsedRange().Value()
                       : excel::Result<excel::ValueArray>{book.status, {}};
    if (!values || values.value.Rows() != kRows) {
      state.SkipWithError("the sheet could not be read");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void BM_LibreOfficeToCsv(benchmark::State& state) {
  if (g_libreOffice.empty()) {
    state.SkipWithError("LibreOffice is not installed");
    return;
  }
  const std::string outDir = (g_root / "csv").string();
  // A profile of its own keeps the user's settings out of the run and keeps soffice from handing
  // the job to an instance already open.
  const std::string profile = "-env:UserInstallation=file://" + (g_root / "lo-profile").string();
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(g_libreOffice.c_str(), g_libreOffice.c_str(), profile.c_str(), "--headless",
            "--convert-to", "csv", "--outdir", outDir.c_str(), g_workbook.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output inherited
      // from the parent, and 127 is treated as a failure below.
      _exit(127);
    }
    int status = 0;
    bool done = false;
    // Polls every 100 ms for at most 6000 tries, which is 600 seconds, so a conversion's time can
    // come out up to about 100 ms long.
    for (int i = 0; i < kLibreOfficeBoundSeconds * 10 && !done; ++i) {
      done = waitpid(pid, &status, WNOHANG) == pid;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!done) {
      // The blocking wait after the kill reaps the child; done stays false, so the run is still
      // reported as failed.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("LibreOffice's conversion failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

// A fixed count adds "/iterations:3" to each name, and main looks the times up under those full
// names, so the two must change together.
BENCHMARK(BM_GristmillImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GristmillReadSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibreOfficeToCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  g_root = bench::MakeRoot();
  if (g_root.empty()) return 1;
  g_workbook = g_root / "contacts.xlsx";
  if (!WriteWorkbook()) {
    std::fprintf(stderr, "the workbook of %zu rows could not be written\n", kRows);
    return 1;
  }
  g_libreOffice = FindProgram("soffice");
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ratio =
      reporter.Ratio("BM_GristmillImport/iterations:3", "BM_LibreOfficeToCsv/iterations:3");
  const auto ours = reporter.times.find("BM_GristmillImport/iterations:3");
  const auto theirs = reporter.times.find("BM_LibreOfficeToCsv/iterations:3");
  if (ours == reporter.times.end()) {
    std::printf("ROW\tgristmill import %zu rows\tdid not run\t-\t-\t0.5\tFAIL\n", kRows);
  } else if (g_libreOffice.empty() || ratio <= 0) {
    std::printf("%s: no comparison. Gristmill imports %zu rows in %.0f ms (%.0f rows/s)\n",
                g_libreOffice.empty() ? "LibreOffice is not installed"
                                      : "LibreOffice's conversion did not run",
                kRows, ours->second, kRows / (ours->second / 1000.0));
    std::printf("ROW\tgristmill import %zu rows\t%.0f ms\t-\t-\t0.5\t-\n", kRows, ours->second);
  } else {
    // The bound is strict: 4000 ms against 10000 ms is 0.40 and passes, while exactly 0.50 fails.
    std::printf(
        "Gristmill's import takes %.2f times LibreOffice's conversion to CSV (to beat: 0.5)\n",
        ratio);
    std::printf(
        "ROW\tgristmill import %zu rows\t%.0f ms\t%.0f ms (LibreOffice to CSV)\t%.2f\t"
        "0.5\t%s\n",
        kRows, ours->second, theirs->second, ratio, ratio < 0.5 ? "PASS" : "FAIL");
  }
  std::filesystem::remove_all(g_root);
  return 0;
}
