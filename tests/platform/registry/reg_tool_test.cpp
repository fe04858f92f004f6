// harborline-reg run as a program against this test's registry.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "contract/settings_key.h"
#include "testing/temp_root.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

// Runs harborline-reg as a child process and checks its exit code and its output. What it stored
// is then read in this process with the win functions, which see the same registry, so a change
// made by one side is visible to the other. The first test goes through the whole life of a key,
// the second covers the questions before overwriting or deleting, and the last two cover bad
// command lines and a damaged registry file. Commands in a test build on one another, so their
// order matters.
const std::string kKestrel = std::string("HKLM\\") + KESTREL_KEY;
// The win functions take the root as a separate argument, so this is the same key without the
// "HKLM" prefix.
constexpr const char* kKestrelPath = KESTREL_KEY;

// With the default input the program meets the end of its standard input at once, so a question it
// asks gets no answer instead of hanging. Arguments go straight to the program without a shell, so
// spaces and backslashes need no quoting for one.
registry_test::ProgramResult Reg(const std::vector<std::string>& args,
                                 const std::string& input = "") {
  return registry_test::RunProgram(testing_support::BinDir() / "harborline-reg", args, input);
}

TEST(RegTool, AddQueryExportDeleteRoundTrip) {
  ASSERT_EQ(Reg({"add", kKestrel, "/v", "IP Address", "/t", "REG_SZ", "/d", "192.168.1.20", "/f"})
                .exitCode,
            0);
  // The operation and the type are accepted in either case. 0x1F90 is 4096 + 3840 + 144 = 8080,
  // the number read back below.
  ASSERT_EQ(Reg({"ADD", kKestrel, "/v", "Port No", "/t", "reg_dword", "/d", "0x1F90"}).exitCode, 0);
  ASSERT_EQ(Reg({"add", kKestrel, "/v", "DebugType", "/t", "REG_DWORD", "/d", "3"}).exitCode, 0);
  ASSERT_EQ(Reg({"add", kKestrel, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}).exitCode, 0);
  // /ve sets the value without a name, read back below under the name "". With no /t the data is
  // stored as a string.
  ASSERT_EQ(Reg({"add", "HKCR\\Larkmoor.PhoneBook\\CLSID", "/ve", "/d", "{ABC}"}).exitCode, 0);
  // With no value given, add creates just the key.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Korvane Electronics\\Parlant\\UserInfo"}).exitCode, 0);

  std::string text;
  DWORD number = 0;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, kKestrelPath, "IP Address", &text));
  EXPECT_EQ(text, "192.168.1.20");
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kKestrelPath, "Port No", &number));
  EXPECT_EQ(number, 8080u);
  EXPECT_TRUE(win::RegReadString(HKEY_CLASSES_ROOT, "Larkmoor.PhoneBook\\CLSID", "", &text));
  EXPECT_EQ(text, "{ABC}");
  EXPECT_TRUE(
      win::RegKeyExists(HKEY_CURRENT_USER, "Software\\Korvane Electronics\\Parlant\\UserInfo"));

  const auto one = Reg({"query", kKestrel, "/v", "port no"});
  EXPECT_EQ(one.exitCode, 0);
  // The lookup ignores case, and the line shows the name as it was typed in the query. The number
  // is printed in hexadecimal with lower-case digits.
  EXPECT_NE(one.out.find("    port no    REG_DWORD    0x1f90\n"), std::string::npos) << one.out;
  const auto all =
      Reg({"query", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony"});
  EXPECT_EQ(all.exitCode, 0);
  // Querying a parent key lists the keys below it by full path, with the root's long name.
  EXPECT_NE(all.out.find(std::string("HKEY_LOCAL_MACHINE\\") + KESTREL_KEY + "\n"),
            std::string::npos)
      << all.out;
  const auto values = Reg({"query", kKestrel});
  EXPECT_NE(values.out.find("    IP Address    REG_SZ    192.168.1.20\n"), std::string::npos)
      << values.out;
  // Binary data given as 00ff10 is printed with upper-case digits.
  EXPECT_NE(values.out.find("    Blob    REG_BINARY    00FF10\n"), std::string::npos) << values.out;

  const std::filesystem::path file = testing_support::TempRoot() / "kestrel.reg";
  ASSERT_EQ(Reg({"export", kKestrel, file.string()}).exitCode, 0);
  std::ostringstream exported;
  exported << std::ifstream(file).rdbuf();
  // Values follow in the order they were added: "IP Address" comes right after the key line,
  // although "Blob" would sort before it. A dword is padded to eight digits, so 8080 becomes
  // 00001f90.
  EXPECT_NE(exported.str().find(std::string("[HKEY_LOCAL_MACHINE\\") + KESTREL_KEY +
                                "]\n\"IP Address\"=\"192.168.1.20\"\n\"Port No\"=dword:00001f90\n"),
            std::string::npos)
      << exported.str();
  // The file is left from the export above, and /y replaces it without a question. In the file, @
  // stands for the value without a name.
  const auto classes = Reg({"export", "HKCR", file.string(), "/y"});
  ASSERT_EQ(classes.exitCode, 0);
  std::ostringstream exportedClasses;
  exportedClasses << std::ifstream(file).rdbuf();
  EXPECT_NE(
      exportedClasses.str().find("[HKEY_CLASSES_ROOT\\Larkmoor.PhoneBook\\CLSID]\n@=\"{ABC}\"\n"),
      std::string::npos)
      << exportedClasses.str();

  EXPECT_EQ(Reg({"delete", kKestrel, "/v", "Blob", "/f"}).exitCode, 0);
  // A null result pointer asks just whether the value is there.
  EXPECT_FALSE(win::RegReadBinary(HKEY_LOCAL_MACHINE, kKestrelPath, "Blob", nullptr));
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, kKestrelPath, "IP Address", nullptr));
  // Deletes a key far above the one used so far; everything below goes with it, which the failing
  // query afterwards confirms.
  EXPECT_EQ(Reg({"delete", "HKLM\\Software\\Microsoft", "/f"}).exitCode, 0);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft"));
  const auto gone = Reg({"query", kKestrel});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find("ERROR:"), std::string::npos);
}

TEST(RegTool, AsksBeforeOverwritingOrDeleting) {
  ASSERT_EQ(Reg({"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", "8000"}).exitCode, 0);
  // The value exists and /f is missing, so the program asks first; the answer "no" ends with exit
  // code 1.
  const auto no = Reg({"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", "9000"}, "no\n");
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_NE(no.out.find("overwrite"), std::string::npos);
  EXPECT_EQ(Reg({"delete", kKestrel}, "").exitCode, 1);  // no answer at all cancels
  DWORD number = 0;
  // Still 8000: neither the declined overwrite nor the cancelled delete touched the value.
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kKestrelPath, "Port No", &number));
  EXPECT_EQ(number, 8000u);

  EXPECT_EQ(
      Reg({"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", "9000"}, "yes\n").exitCode,
      0);
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kKestrelPath, "Port No", &number));
  EXPECT_EQ(number, 9000u);
  // The short answer "y" counts as well as "yes".
  EXPECT_EQ(Reg({"delete", kKestrel, "/v", "Port No"}, "y\n").exitCode, 0);
  EXPECT_FALSE(win::RegReadDword(HKEY_LOCAL_MACHINE, kKestrelPath, "Port No", nullptr));
}

TEST(RegTool, BadInputGivesAClearErrorAndChangesNothing) {
  // Message is a piece of text expected on standard error. The default exit code 1 is for a
  // command that was understood but could not be carried out.
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int exitCode = 1;  // 2 for a command line the program does not take
  };
  // 4294967296 is 2^32, one more than a dword can hold, and "abc" has three hex digits, which do
  // not make whole bytes. The delete that finds nothing relies on the add cases before it having
  // created nothing.
  const std::vector<Case> cases = {
      {{}, "Usage", 2},
      {{"frobnicate", kKestrel}, "unknown operation", 2},
      {{"query", "HKXX\\Software"}, "HKLM, HKCU or HKCR"},
      {{"query", kKestrel}, "unable to find"},
      {{"query", kKestrel, "/v"}, "needs an argument", 2},
      {{"add", kKestrel, "/v", "Port No", "/t", "REG_QWORD", "/d", "1"},
       "REG_SZ, REG_DWORD or REG_BINARY"},
      {{"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", "12x"}, "not valid"},
      {{"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", "4294967296"}, "not valid"},
      {{"add", kKestrel, "/v", "Blob", "/t", "REG_BINARY", "/d", "abc"}, "not valid"},
      {{"add", kKestrel, "/v", "x", "/ve"}, "not both", 2},
      {{"add", "HKLM", "/v", "x", "/d", "1"}, "root"},
      {{"add", kKestrel, "/q"}, "unknown switch", 2},
      {{"delete", kKestrel, "/f"}, "unable to find"},
      {{"delete", "HKCU", "/f"}, "root"},
      {{"export", kKestrel}, "a key and a file name"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const auto result = Reg(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Not even the first key of the path may be left behind by a refused add.
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

TEST(RegTool, DamagedFileIsReportedWithItsNameAndLine) {
  const std::filesystem::path file = win::RegistryFolder() / "HKLM.reg";
  // The text breaks off inside a quoted string on its fourth line, which is the line number the
  // error must name.
  const std::string text = "[Software\\X]\n\"Name\"=\"ok\"\n\"Port\"=dword:00000050\n\"Cut\"=\"sh";
  // The folder has to exist before the file can be written into it directly, without the tool.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"query", "HKLM\\Software\\X", "/v", "Name"},
           {"query", "HKLM\\Software\\X"},
           {"add", "HKLM\\Software\\X", "/v", "New", "/d", "1", "/f"},
           {"delete", "HKLM\\Software\\X", "/f"},
           {"export", "HKLM\\Software", (testing_support::TempRoot() / "out.reg").string(), "/y"},
       }) {
    SCOPED_TRACE(args[0]);
    const auto result = Reg(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(file.string() + " is damaged at line 4"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("corrupt"), std::string::npos) << result.err;
    // Damage must not be reported as a missing key, which would suggest that the data was never
    // there.
    EXPECT_EQ(result.err.find("unable to find"), std::string::npos) << result.err;
  }
  std::ifstream in(file, std::ios::binary);
  // The add and the delete must leave the damaged file byte for byte as it was, so that its
  // content can still be recovered.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

}  // namespace
