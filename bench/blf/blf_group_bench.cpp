// Loading a BLF group of 5000 lamps from its table: CBLFGroups::LoadBLFGroup through the BLF data
// source (unixODBC and the SQLite driver), marking the 5000 lines, against the same SELECT run
// through the sqlite3 library on the same file. Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_bench.h"
#include "console/blf_groups.h"
#include "console/db_session.h"
#include "console/tapi_line.h"
#include "db/jet_sql.h"

namespace {

constexpr int kLamps = 5000;
constexpr const char* kGroup = "Switchboard";
constexpr const char* kSelect = "SELECT tel, type FROM [Switchboard] ORDER BY tel";

std::filesystem::path g_file;

// Every number has five digits, 10000 to 14999, so the text order of ORDER BY tel is also the
// numeric order.
std::string Tel(int i) { return std::to_string(10000 + i); }

// Statements are written in Jet SQL and translated first, as SQLite gets only the translated text.
// When the translation fails nothing is run, error stays null and the translator's own message is
// printed; sqlite3_free accepts that null.
bool Exec(sqlite3* db, const std::string& jet) {
  const db::Translation translated = db::TranslateJet(jet);
  char* error = nullptr;
  if (translated.ok &&
      sqlite3_exec(db, translated.sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
    return true;
  std::fprintf(stderr, "sqlite3: %s\n  in %s\n", error ? error : translated.error.c_str(),
               jet.c_str());
  sqlite3_free(error);
  return false;
}

// The device tables and one user group listing every line, as Console keeps them.
bool GenerateBLF(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  // The && chain stops at the first statement that fails. BEGIN comes last so that the inserts
  // below share one transaction; otherwise SQLite would commit each of the 5000 on its own.
  bool ok =
      Exec(db,
           "CREATE TABLE [*total] (tel TEXT(50), name TEXT(50), [note] TEXT(250), devtype BYTE, "
           "valid LONG)") &&
      Exec(db,
           "CREATE TABLE [*speed] (tel TEXT(50), name TEXT(50), [note] TEXT(250), spdtype BYTE)") &&
      Exec(db, std::string("CREATE TABLE [") + kGroup + "] (tel TEXT (50), [type] BYTE)") &&
      Exec(db, "BEGIN");
  // Rows go in with descending numbers: i = 0 writes 14999 and i = 4999 writes 10000, the reverse
  // of the order the SELECT asks for.
  for (int i = 0; ok && i < kLamps; ++i)
    ok = Exec(db, std::string("INSERT INTO [") + kGroup + "] (tel, [type]) VALUES ('" +
                      Tel(kLamps - 1 - i) + "', 0)");
  ok = ok && Exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// Answers every request at once, so no box or dialog can hold up a timed load: boxes return 0,
// dialogs -1 and strings come back empty.
class NoUi : public IConsoleUi {
 public:
  int MessageBox(UINT, UINT) override { return 0; }
  int MessageBox(const std::string&, UINT) override { return 0; }
  INT_PTR ShowDialog(UINT) override { return -1; }
  INT_PTR SelectExtension(const CTAPILine&, BOOL, int*) override { return -1; }
  std::string LoadString(UINT) override { return {}; }
  void ShowInitMessage() override {}
  void SetInitMessageText(UINT) override {}
  void CloseInitMessage() override {}
};

void BM_EngineLoadBLFGroup(benchmark::State& state) {
  NoUi ui;
  CTAPILine tapi(nullptr, ui);
  tapi.m_pLines.resize(kLamps);
  for (int i = 0; i < kLamps; ++i) {
    // Line i gets the same number the table holds, so each of the 5000 rows has a line to mark.
    tapi.m_pLines[i].strAddress = Tel(i);
    tapi.m_pLines[i].devType = 2;
  }
  tapi.m_nFirstLine = 0;
  tapi.m_nLineEnd = kLamps;
  // The source name opened below must be the one main registers with AddDSN.
  CDBSession blf(DBSESSION_BLF);
  if (blf.Open("OrlenDesk BLF") != DBOPEN_OK) {
    state.SkipWithError("the BLF data source did not open");
    return;
  }
  CBLFContext context;
  context.pBLFSession = &blf;
  context.pTapi = &tapi;
  context.pUi = &ui;
  CSpeedDialList speedDials;
  CBLFGroups groups(context, speedDials);
  // The list is loaded before the group is looked up in it, and both happen outside the timed
  // loop, which then covers LoadBLFGroup alone.
  if (FAILED(groups.LoadBLFGroupList()) || !groups.IsBLFGroup(kGroup)) {
    state.SkipWithError("the group is not listed");
    return;
  }
  int marked = 0;
  for (auto _ : state) {
    marked = groups.LoadBLFGroup(BLF_LOAD_GROUP, kGroup);
    benchmark::DoNotOptimize(marked);
  }
  state.counters["lamps"] = marked;
}

void BM_Sqlite3Select(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  const db::Translation translated = db::TranslateJet(kSelect);
  if (sqlite3_open_v2(g_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      !translated.ok ||
      sqlite3_prepare_v2(db, translated.sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError("prepare failed");
    sqlite3_close(db);
    return;
  }
  int rows = 0;
  for (auto _ : state) {
    // Rewinds the statement prepared once above, so each pass runs the query again without the
    // cost of preparing it.
    sqlite3_reset(statement);
    rows = 0;
    std::size_t sink = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // The text pointer is valid only until the next step, so the row's number is copied into a
      // string; sink uses both columns to keep the reads from being optimized away.
      sink += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).size();
      sink += static_cast<std::size_t>(sqlite3_column_int(statement, 1));
      ++rows;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["lamps"] = rows;
  // The statement goes first, since sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// main finds the times by these function names, and both use the same unit, so their quotient is a
// plain ratio.
BENCHMARK(BM_EngineLoadBLFGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Select)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = bench::MakeRoot();
  if (root.empty()) return 1;
  g_file = root / "BLF.mdb";
  // Stays 1 unless both benchmarks gave a time: 12 ms against 4 ms prints 3.00 and returns 0.
  int rc = 1;
  if (GenerateBLF(g_file) && CDBSession::AddDSN(g_file.string(), "OrlenDesk BLF")) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (const double ratio = reporter.Ratio("BM_EngineLoadBLFGroup", "BM_Sqlite3Select");
        ratio > 0) {
      std::printf("BLF group of %d lamps: engine / sqlite3 = %.2f\n", kLamps, ratio);
      rc = 0;
    }
  } else {
    std::fprintf(stderr, "could not make the BLF database at %s\n", g_file.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
