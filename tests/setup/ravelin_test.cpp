// Ravelin's work with stand-in installer and telephony functions: what it reads from the log
// file, in which order it removes, and which provider entry it picks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ravelin/uninstall.h"
#include "testing/temp_root.h"
#include "win/debug.h"

namespace {

std::vector<std::string> g_calls;
WORD g_mode = 0;

BOOL RemoveTranslator(const char* name, DWORD* count) {
  g_calls.push_back(std::string("translator ") + name);
  *count = 0;
  return 1;
}
BOOL RemoveDriver(const char* name, BOOL removeDsn, DWORD* count) {
  g_calls.push_back(std::string("driver ") + name + (removeDsn ? " with its data sources" : ""));
  *count = 0;
  return 1;
}
BOOL RemoveDriverManager(DWORD* count) {
  g_calls.push_back("manager");
  *count = 0;
  return 1;
}
BOOL RemoveDsn(const char* name) {
  // The entry includes the mode in force at the call, which is how a test sees the same name
  // removed once under mode 1 and once under mode 2.
  g_calls.push_back(std::string("dsn ") + name + " mode " + std::to_string(g_mode));
  return 0;
}
BOOL SetConfigMode(WORD mode) {
  g_mode = mode;
  return 1;
}
constexpr ravelin::OdbcInstaller kInstaller{RemoveTranslator, RemoveDriver, RemoveDriverManager,
                                            RemoveDsn, SetConfigMode};

std::vector<std::string> RemovalsFor(const std::string& log) {
  g_calls.clear();
  const std::filesystem::path file = testing_support::MakeTempDir("log") / ravelin::kLogFileName;
  // Binary mode keeps the \r\n ends and NUL bytes of the test logs as they are written.
  std::ofstream(file, std::ios::binary) << log;
  ravelin::RemoveOdbcEntries(file, kInstaller);
  return g_calls;
}

using Calls = std::vector<std::string>;

TEST(OdbcEntriesTest, RemovesEachSeriesUpToItsFirstGapInTheFixedOrder) {
  // Driver3 is missing, so Driver4 is not reached, and the empty Translator2 hides Translator3.
  // The section and key names match in any case, blanks and quotes around a value are dropped, and
  // the first of two Driver1 lines counts. The DSN stands first in the log, yet translators and
  // drivers go before it and the manager goes last.
  const Calls calls = RemovalsFor(
      "[Other]\r\nDriver1=Not this one\r\n"
      "[odbc remove]\r\n"
      "DSN1=OrlenDesk Call Log\r\n"
      "Manager=1\r\n"
      " driver1 = First Driver \r\n"
      "Driver2=\"Second Driver\"\r\n"
      "Driver4=Fourth Driver\r\n"
      "; Translator2 ends its series by being empty\r\n"
      "Translator1=Tr\r\nTranslator2=\r\nTranslator3=Hidden\r\n"
      "Driver1=A second Driver1\r\n");
  EXPECT_EQ(calls,
            (Calls{"translator Tr", "driver First Driver with its data sources",
                   "driver Second Driver with its data sources", "dsn OrlenDesk Call Log mode 1",
                   "dsn OrlenDesk Call Log mode 2", "manager"}));
  EXPECT_EQ(g_mode, 0);  // the installer is left in its default mode
}

TEST(OdbcEntriesTest, TheDriverManagerGoesOnlyForANonZeroNumber) {
  // The whole value must be a number: 1x counts as none, while blanks around the 2 are ignored and
  // -1 is as good as any other non-zero number.
  const struct {
    const char* line;
    bool removed;
  } cases[] = {{"Manager=0\n", false},
               {"Manager=abc\n", false},
               {"Manager=\n", false},
               {"Manager=1x\n", false},
               {"", false},
               {"Manager= 2 \n", true},
               {"Manager=-1\n", true}};
  for (const auto& c : cases)
    EXPECT_EQ(RemovalsFor(std::string("[ODBC Remove]\n") + c.line),
              c.removed ? Calls{"manager"} : Calls{})
        << c.line;
}

TEST(OdbcEntriesTest, ABadLogFileRemovesOnlyTheCompleteEntries) {
  // One character over the longest value that is accepted.
  const std::string tooLong(ravelin::kMaxLogValueLength + 1, 'x');
  // The last line of the cut log has no line end, so DSN2 is not taken. A value that is too long
  // or holds a NUL is passed over without ending its series, so DSN2 still follows the overlong
  // DSN1. The logs with NUL bytes give their length, 38 and 11, because the string would otherwise
  // stop at the first NUL. The \x7f stands in a literal of its own, as the E after it would be
  // read as another hex digit.
  const struct {
    const char* what;
    std::string log;
    Calls calls;
  } cases[] = {
      {"cut short",
       "[ODBC Remove]\nDriver1=Kept Driver\nDSN1=OrlenDesk Config\nDSN2=OrlenDesk",
       {"driver Kept Driver with its data sources", "dsn OrlenDesk Config mode 1",
        "dsn OrlenDesk Config mode 2"}},
      {"too long",
       "[ODBC Remove]\nDSN1=" + tooLong + "\nDSN2=Next\n",
       {"dsn Next mode 1", "dsn Next mode 2"}},
      {"NUL bytes",
       std::string("[ODBC Remove]\nDriver1=Zer\0o\nDSN1=Next\n", 38),
       {"dsn Next mode 1", "dsn Next mode 2"}},
      {"no section", "DSN1=Outside\n[ODBC]\nDSN1=Elsewhere\n", {}},
      {"not an ini file",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\n",
                   11),
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RemovalsFor(c.log), c.calls) << c.what;
}

TEST(OdbcEntriesTest, AMissingLogFileRemovesNothingAndSaysSo) {
  g_calls.clear();
  win::DebugCapture capture;
  // The folder "absent" is never created here, so opening the file fails.
  ravelin::RemoveOdbcEntries(testing_support::TempRoot() / "absent" / ravelin::kLogFileName,
                             kInstaller);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(capture.Contains("cannot be read")) << capture.Text();
}

TEST(ExtensionFolderTest, ComesFromTheFirstArgumentThatStartsWithMinusC) {
  using Args = std::vector<std::string>;
  // The first element is the program's own name and is skipped even when it starts with -c. A -c
  // inside a path, as in my-company, does not count. The folder keeps its closing slash, and
  // quotes are dropped. An option without a folder gives an empty path, which differs from no
  // value, the answer when there is no such option.
  const struct {
    Args arguments;
    std::optional<std::filesystem::path> folder;
  } cases[] = {
      {{"uninst", "-c/opt/harborline/lib/libravelin.so"}, "/opt/harborline/lib/"},
      {{"uninst", "-c\"/opt/my dir/lib/libravelin.so\""}, "/opt/my dir/lib/"},
      {{"/opt/my-company/uninst", "-x", "-c/a/b.so", "-c/c/d.so"}, "/a/"},
      {{"uninst", "/opt/my-company/lib/libravelin.so"}, std::nullopt},
      {{"-c/usr/lib/program"}, std::nullopt},
      {{"uninst", "-clibravelin.so"}, ""},
      {{"uninst", "-c"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ravelin::GetExtensionFolder(c.arguments), c.folder) << c.arguments.back();
}

// The provider list the stand-in telephony functions report.
struct Provider {
  DWORD id;
  std::string fileName;
};
std::vector<Provider> g_providers;
std::vector<DWORD> g_listSizes;  // dwTotalSize of each call
std::vector<DWORD> g_removed;
LONG g_removeResult = 0;
LONG g_listResult = 0;

LONG GetProviderList(DWORD version, LPLINEPROVIDERLIST list) {
  g_listSizes.push_back(list->dwTotalSize);
  // A forced g_listResult comes before the version check, so a test gets exactly the error it set.
  if (version != 0x00020000 || g_listResult)
    return g_listResult ? g_listResult : LINEERR_INCOMPATIBLEAPIVERSION;
  DWORD needed = sizeof(LINEPROVIDERLIST) + g_providers.size() * sizeof(LINEPROVIDERENTRY);
  // The extra byte is the closing NUL, so KESTREL.TSP takes 12.
  for (const Provider& p : g_providers) needed += p.fileName.size() + 1;
  list->dwNeededSize = needed;
  list->dwUsedSize = sizeof(LINEPROVIDERLIST);
  // A list that is too small is still a success: the caller learns it only by comparing
  // dwNeededSize with dwTotalSize, and must then ask again with more room.
  if (list->dwTotalSize < needed) return 0;
  auto* bytes = reinterpret_cast<char*>(list);
  list->dwNumProviders = g_providers.size();
  list->dwProviderListOffset = sizeof(LINEPROVIDERLIST);
  // The names are packed behind the last entry, and their offsets count from the start of the
  // list. For two entries the first name starts at the header's size plus two entry sizes.
  DWORD text = sizeof(LINEPROVIDERLIST) + g_providers.size() * sizeof(LINEPROVIDERENTRY);
  for (std::size_t i = 0; i < g_providers.size(); ++i) {
    LINEPROVIDERENTRY entry{g_providers[i].id, DWORD(g_providers[i].fileName.size() + 1), text};
    std::memcpy(bytes + sizeof(LINEPROVIDERLIST) + i * sizeof entry, &entry, sizeof entry);
    std::memcpy(bytes + text, g_providers[i].fileName.c_str(), entry.dwProviderFilenameSize);
    text += entry.dwProviderFilenameSize;
  }
  list->dwUsedSize = needed;
  return 0;
}

LONG RemoveProvider(DWORD id, HWND) {
  // The id is noted before the result is given, so a refused removal shows up as well.
  g_removed.push_back(id);
  return g_removeResult;
}

class TelephonyProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries 2 and 3 are near misses, with something after or before the wanted name. Entries 4
    // and 5 both match, one by its folder and one by its case, so the order decides between them.
    g_providers = {{1, "OTHER.TSP"},
                   {2, "KESTREL.TSP.BAK"},
                   {3, "MYKESTREL.TSP"},
                   {4, "C:\\WINDOWS\\SYSTEM32\\KESTREL.TSP"},
                   {5, "kestrel.tsp"}};
    // These are globals and would otherwise carry the previous test's calls and forced errors into
    // the next.
    g_listSizes.clear();
    g_removed.clear();
    g_removeResult = 0;
    g_listResult = 0;
  }
  static constexpr ravelin::TelephonyFunctions kTelephony{GetProviderList, RemoveProvider};
};

TEST_F(TelephonyProviderTest, RemovesOnlyTheFirstEntryNamedKestrelTspInAnyFolderAndCase) {
  win::DebugCapture capture;
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, kTelephony), 0);
  EXPECT_EQ(g_removed, std::vector<DWORD>{4});
  // Asked first with the list's bare header, then with the size it needs.
  ASSERT_EQ(g_listSizes.size(), 2u);
  EXPECT_EQ(g_listSizes[0], sizeof(LINEPROVIDERLIST));
  EXPECT_EQ(capture.Text().find("Unable"), std::string::npos);
}

TEST_F(TelephonyProviderTest, AFailedRemovalIsReportedAndReturned) {
  g_removeResult = LINEERR_OPERATIONFAILED;
  win::DebugCapture capture;
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, kTelephony), LINEERR_OPERATIONFAILED);
  EXPECT_TRUE(capture.Contains("Unable to uninstall the TSP\n"));
}

TEST_F(TelephonyProviderTest, NothingIsRemovedWhenTheListFailsOrHasNoKestrel) {
  g_listResult = LINEERR_NOMEM;
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, kTelephony), LINEERR_NOMEM);
  g_listResult = 0;
  // Leaves entries 1 to 3, none of which match. Finding no provider counts as success, so the
  // result is 0.
  g_providers.resize(3);
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, kTelephony), 0);
  EXPECT_TRUE(g_removed.empty());
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, {nullptr, RemoveProvider}),
            LINEERR_OPERATIONFAILED);
  // This entry would match, so the error can come only from the missing removal function.
  g_providers = {{9, "KESTREL.TSP"}};
  EXPECT_EQ(ravelin::RemoveTelephonyProvider(nullptr, {GetProviderList, nullptr}),
            LINEERR_OPERATIONFAILED);
}

}  // namespace
