// The uninstaller end to end: uninst loads libravelin.so with "-c", which removes through
// unixODBC and libtapi what the log file lists, and then unregisters the phone-book table
// service. Checked with odbcinst, the provider list and the class registry.
#include "ravelin/uninstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "com/objbase.h"
#include "com/server_library.h"
#include "programs.h"
#include "tapi/tapi.h"
#include "testing/temp_root.h"

namespace {

const std::filesystem::path kOdbcinst = "/usr/bin/odbcinst";

// Reads the provider list as TAPI lays it out: one block with the fixed part first, then the
// entries and the file names, reached by offsets. The buffer is made of DWORDs so that it is
// aligned for the structure, 1024 of them or 4096 bytes.
std::vector<std::string> ProviderFiles() {
  std::vector<DWORD> buffer(1024);
  auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buffer.data());
  // The caller has to state the size of the block before the call, because the function writes no
  // more than that.
  list->dwTotalSize = buffer.size() * sizeof(DWORD);
  EXPECT_EQ(lineGetProviderList(0x00020000, list), 0);
  // A needed size above the total would mean that the list did not fit and the entries below are
  // incomplete.
  EXPECT_LE(list->dwNeededSize, list->dwTotalSize);
  std::vector<std::string> files;
  const auto* bytes = reinterpret_cast<const char*>(buffer.data());
  const auto* entries =
      reinterpret_cast<const LINEPROVIDERENTRY*>(bytes + list->dwProviderListOffset);
  // The name offsets count from the start of the whole block, not from the entry, hence bytes and
  // not &entries[i].
  for (DWORD i = 0; i < list->dwNumProviders; ++i)
    files.emplace_back(bytes + entries[i].dwProviderFilenameOffset);
  return files;
}

// The section names odbcinst lists, one a line: "[name]".
std::string Listed(const char* what) {
  const setup_test::ProgramResult result = setup_test::RunProgram(kOdbcinst, {"-q", what});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

// SetUp installs everything in pairs: two drivers, two system and two user data sources, and two
// providers, one of each pair belonging to the product or using its driver. So each test can check
// what goes as well as what must stay. A test then writes a log, or none, and runs the
// uninstaller.
class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HARBORLINE_DEBUG", "1", 1);
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    // The user's odbc.ini apart from the system's, so that both kinds of data source are seen.
    const std::filesystem::path user = testing_support::MakeTempDir("home");
    setenv("ODBCINI", (user / "odbc.ini").c_str(), 1);
    // Opening for writing creates the file or empties an existing one, so data sources left by an
    // earlier test do not show up in the exact lists compared below.
    std::ofstream(user / "odbc.ini").flush();
    std::ofstream(testing_support::TempRoot() / "odbc" / "odbc.ini").flush();

    Install("-d", "drivers.ini",
            "[Harborline Test Driver]\nDriver=/usr/lib/libtestdriver.so\n"
            "[Other Driver]\nDriver=/usr/lib/libotherdriver.so\n");
    Install("-l", "system.ini",
            "[OrlenDesk Call Log]\nDriver=Harborline Test Driver\n"
            "[OrlenDesk]\nDriver=Other Driver\n");
    Install("-h", "user.ini",
            "[OrlenDesk Config]\nDriver=Harborline Test Driver\n"
            "[Other User DSN]\nDriver=Other Driver\n");

    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    ASSERT_EQ(lineAddProvider(OtherProvider().c_str(), nullptr, &id), 0);

    // As Console's first start leaves it.
    ASSERT_EQ(com::CallServerRegistration("liblarkmoor.so", false), S_OK);
    ASSERT_TRUE(TableServiceRegistered());

    m_folder = testing_support::MakeTempDir("extension");
    // The link lets the library be reached through a folder of this test, where WriteLog puts the
    // log. The real library folder, with whatever log it holds, is left out of it.
    std::filesystem::create_symlink(testing_support::LibDir() / "libravelin.so",
                                    m_folder / "libravelin.so");
  }

  static std::string OtherProvider() { return "libravelin_test_provider.so"; }
  // A program finds the service by this name, so a failed lookup is what a removed registration
  // looks like from outside.
  static bool TableServiceRegistered() {
    CLSID clsid{};
    return SUCCEEDED(CLSIDFromProgID(u"LarkmoorDLL.ClsPbookSrv", &clsid));
  }

  // Takes "-d" for drivers, "-l" for system and "-h" for user data sources. The last two are
  // installed with "-s" and the kind at the end: "-l" gives "-i -s -f file -l".
  static void Install(const char* kind, const char* name, const std::string& text) {
    const std::filesystem::path file = testing_support::MakeTempDir("template") / name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before odbcinst reads it.
    std::ofstream(file) << text;
    const bool driver = std::string(kind) == "-d";
    std::vector<std::string> args{"-i", driver ? "-d" : "-s", "-f", file.string()};
    if (!driver) args.push_back(kind);
    const setup_test::ProgramResult result = setup_test::RunProgram(kOdbcinst, args);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  // Writes the text exactly as given and adds no line end, which the test of a log cut short
  // depends on.
  void WriteLog(const std::string& text) {
    std::ofstream(m_folder / ravelin::kLogFileName, std::ios::binary) << text;
  }

  setup_test::ProgramResult RunUninstaller() {
    // The path follows "-c" directly, in the same argument.
    return setup_test::RunProgram(testing_support::BinDir() / "uninst",
                                  {"-c" + (m_folder / "libravelin.so").string()});
  }

  std::filesystem::path m_folder;
};

// The log names one driver, a system and a user data source, and one that was never installed,
// which must not make the run fail. KESTREL.TSP is not in the log and goes all the same.
TEST_F(UninstallTest, RemovesExactlyWhatTheLogListsAndKestrel) {
  // Makes sure that the driver was there, so that its absence afterwards proves a removal.
  ASSERT_NE(Listed("-d").find("[Harborline Test Driver]"), std::string::npos);
  WriteLog(
      "[ODBC Remove]\n"
      "Driver1=Harborline Test Driver\n"
      "DSN1=OrlenDesk Call Log\n"
      "DSN2=OrlenDesk Config\n"
      "DSN3=Never Installed\n"
      "Manager=0\n");

  const setup_test::ProgramResult result = RunUninstaller();
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(Listed("-d"), "[Other Driver]\n");
  // odbcinst lists the user's data sources before the system's, so one entry of each file is left
  // here.
  EXPECT_EQ(Listed("-s"), "[Other User DSN]\n[OrlenDesk]\n");
  EXPECT_EQ(ProviderFiles(), std::vector<std::string>{OtherProvider()});
  EXPECT_FALSE(TableServiceRegistered());
  // The texts are compared as the library writes them, odd spelling included.
  for (const char* line :
       {"Removed ODBC driver \"Harborline Test Driver\"\n", "UninistInitialize\n",
        "Removed the TSP KESTREL.TSP", "UninstUnInitialize\n"})
    EXPECT_NE(result.err.find(line), std::string::npos) << line << " not in:\n" << result.err;
}

TEST_F(UninstallTest, ALogFileCutShortRemovesItsCompleteLinesOnly) {
  // Cut in the middle of "OrlenDesk Call Log": the data source "OrlenDesk" must stay.
  WriteLog("[ODBC Remove]\nDSN1=OrlenDesk Config\nDSN2=OrlenDesk");

  const setup_test::ProgramResult result = RunUninstaller();
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(Listed("-d"), "[Harborline Test Driver]\n[Other Driver]\n");
  EXPECT_EQ(Listed("-s"), "[Other User DSN]\n[OrlenDesk Call Log]\n[OrlenDesk]\n");
  EXPECT_EQ(ProviderFiles(), std::vector<std::string>{OtherProvider()});
  EXPECT_NE(result.err.find("cut short"), std::string::npos) << result.err;
}

// A missing log is no error: the exit code stays 0, and all drivers and data sources remain.
TEST_F(UninstallTest, WithoutALogFileOnlyKestrelGoes) {
  const setup_test::ProgramResult result = RunUninstaller();
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(Listed("-d"), "[Harborline Test Driver]\n[Other Driver]\n");
  EXPECT_EQ(Listed("-s"),
            "[OrlenDesk Config]\n[Other User DSN]\n[OrlenDesk Call Log]\n[OrlenDesk]\n");
  EXPECT_EQ(ProviderFiles(), std::vector<std::string>{OtherProvider()});
}

// Initialize is called in this process with a log that does list entries, so a removal started by
// mistake would show. Neither argument begins with "-c"; the first merely contains it, in
// "my-company".
TEST_F(UninstallTest, WithoutMinusCNothingIsRemoved) {
  WriteLog("[ODBC Remove]\nDriver1=Harborline Test Driver\nDSN1=OrlenDesk Config\n");
  // "-c" inside a folder name is not the argument.
  EXPECT_EQ(ravelin::Initialize({"/opt/my-company/uninst", (m_folder / "libravelin.so").string()},
                                nullptr),
            0);
  EXPECT_EQ(Listed("-d"), "[Harborline Test Driver]\n[Other Driver]\n");
  EXPECT_EQ(ProviderFiles().size(), 2u);
  EXPECT_TRUE(TableServiceRegistered());
}

// No path is passed and WriteLog is not called, so this fixture's folder plays no part. Both data
// sources that use the test driver go, while the driver itself stays.
TEST_F(UninstallTest, TheRavelinCommandRemovesTheSystemsOwnDataSourcesWithTheInstalledLog) {
  const setup_test::ProgramResult result =
      setup_test::RunProgram(testing_support::BinDir() / "ravelin", {});
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(Listed("-d"), "[Harborline Test Driver]\n[Other Driver]\n");
  EXPECT_EQ(Listed("-s"), "[Other User DSN]\n[OrlenDesk]\n");
  EXPECT_EQ(ProviderFiles(), std::vector<std::string>{OtherProvider()});
  EXPECT_FALSE(TableServiceRegistered());
}

}  // namespace
