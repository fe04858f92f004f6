// Rostrum's statistics over a generated [Log] of a million rows, against the sqlite3 library
// running the same three queries on the same file. Prints the ratio of the two; the figure to
// beat is 1.5 times sqlite3.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_bench.h"
#include "db/installer.h"
#include "db/jet_sql.h"
#include "rostrum/data_environment.h"

namespace {

// Builds a throwaway call log, times the same Jet queries over it by two routes and compares the
// times. main makes the root, fills the database, registers it as a data source and only then runs
// the benchmarks. One benchmark goes through DataEnvironment1; the other translates and prepares
// the queries itself and steps them directly on g_file, which main must have set by then. The
// reporter keeps a time under each benchmark's name, and main divides the two.
constexpr int kRows = 1000000;
// Rows start 63 seconds apart from 2023-01-01, so the 31536000 seconds of 2023 put rows 500572 to
// 999999, just under half the table, inside this range.
const QDateTime kFrom(QDate(2024, 1, 1), QTime(0, 0));
const QDateTime kTo(QDate(2024, 12, 31), QTime(23, 59, 59));

std::filesystem::path g_file;

// The benchmark's own root, so that its data source and registry touch nothing of the user's.
bool Exec(sqlite3* db, const std::string& sql) {
  // SQLite allocates the message, so it is freed here; it may stay null, hence the "?" below, and
  // freeing null does nothing.
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite3: %s\n  in %s\n", error ? error : "?", sql.c_str());
  sqlite3_free(error);
  return false;
}

// The call log as the shipped database declares it, filled in one statement: two years of calls
// about a minute apart, a quarter of them answered.
bool GenerateCallLog(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  const db::Translation create = db::TranslateJet(
      "CREATE TABLE [Log] (startTime DATETIME, endTime DATETIME, telNo TEXT(20), telName TEXT(50), "
      "DIDTel TEXT(16), DIDName TEXT(50), status LONG, isInbound YESNO, isExternal YESNO, inQTime "
      "LONG, "
      "holdQTime LONG, talkTime LONG, xferTo TEXT(20), [note] TEXT(255))");
  // The chain stops at the first failure, and closing then rolls back a transaction still open.
  // The recursion ends at i = kRows - 1, which gives kRows rows. Row 602, for example, gets status
  // 2 and both lasts and talks 2 seconds (602 % 600); row 603 gets status 3 and talk time 0.
  const bool ok =
      create.ok && Exec(db, create.sql) && Exec(db, "BEGIN") &&
      Exec(db,
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
               std::to_string(kRows) +
               ") INSERT INTO [Log] SELECT datetime('2023-01-01', '+' || (i * 63) || ' seconds'), "
               "datetime('2023-01-01', '+' || (i * 63 + i % 600) || ' seconds'), printf('%d', 200 "
               "+ i % 800), "
               "'Caller ' || (i % 800), printf('%d', 7000 + i % 16), 'DID ' || (i % 16), i % 4, i "
               "% 2, (i / 2) % 2, "
               "i % 90, CASE WHEN i % 3 = 0 THEN i % 200 ELSE 0 END, CASE WHEN i % 4 = 2 THEN i % "
               "600 ELSE 0 END, "
               "'', '' FROM n") &&
      Exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

void BM_RostrumStatistics(benchmark::State& state) {
  rostrum::DataEnvironment1 environment;
  rostrum::Statistics figures;
  for (auto _ : state) {
    if (db::FAILED(environment.RunStatistics(kFrom, kTo, &figures))) {
      state.SkipWithError(environment.LastError().c_str());
      return;
    }
    benchmark::DoNotOptimize(figures);
  }
  // Shown beside sqlite3's, so that both are seen to count the same calls.
  if (figures.values.size() > 1) state.counters["talk_count"] = figures.values[1].toDouble();
}

void BM_Sqlite3Statistics(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(g_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("sqlite3_open_v2 failed");
    return;
  }
  std::vector<sqlite3_stmt*> statements;
  for (const char* jet : rostrum::kStatisticsCommands) {
    sqlite3_stmt* statement = nullptr;
    // Translation and preparing stay outside the timed loop, so only binding, stepping and reading
    // are measured on this side.
    const db::Translation translated = db::TranslateJet(jet);
    if (!translated.ok ||
        sqlite3_prepare_v2(db, translated.sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      state.SkipWithError("prepare failed");
      break;
    }
    statements.push_back(statement);
  }
  // Bound below as SQLITE_STATIC, which makes no copy, so both strings must outlive every step.
  const std::string from = rostrum::ToDbDateTime(kFrom).ToText(),
                    to = rostrum::ToDbDateTime(kTo).ToText();
  double sink = 0;
  double talkCount = 0;
  for (auto _ : state) {
    // A failed prepare leaves the list short; nothing is timed then, but the statements already
    // prepared are still finalized below.
    if (statements.size() != rostrum::kStatisticsCommands.size()) break;
    for (sqlite3_stmt* statement : statements) {
      // A statement that has been stepped refuses new bindings until it is reset.
      sqlite3_reset(statement);
      sqlite3_bind_text(statement, 1, from.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(statement, 2, to.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
          sink += sqlite3_column_double(statement, c);
        // Columns count from 0 and parameters from 1, so this is the second column of the first
        // query.
        if (statement == statements.front()) talkCount = sqlite3_column_double(statement, 1);
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["talk_count"] = talkCount;
  // Statements go first: sqlite3_close refuses to close a connection that still has any.
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  sqlite3_close(db);
}

BENCHMARK(BM_RostrumStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Statistics)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = bench::MakeRoot();
  if (root.empty()) return 1;
  g_file = root / "CallLog.mdb";
  // Stays 1 until a ratio is printed, so a benchmark missing from the reporter fails the run; the
  // ratio itself does not affect the exit code.
  int rc = 1;
  // The nulls are appended as characters because a literal would end at the first one. With the
  // string's own terminator they form the double null that ends an ODBC attribute list.
  const std::string attributes =
      std::string("DSN=") + rostrum::kCallLogDataSource + '\0' + "DBQ=" + g_file.string() + '\0';
  if (GenerateCallLog(g_file) &&
      db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                              attributes.c_str())) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.times.find("BM_RostrumStatistics");
    const auto theirs = reporter.times.find("BM_Sqlite3Statistics");
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
      std::printf("statistics over %d rows: Rostrum / sqlite3 = %.2f (to beat: 1.50)\n", kRows,
                  ours->second / theirs->second);
      rc = 0;
    }
  } else {
    std::fprintf(stderr, "could not make the call log at %s\n", g_file.c_str());
  }
  // With an error code, a failed cleanup neither throws nor changes the result.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
