// cmake --install into a temporary prefix: the system's programs and libraries only, each tool
// with its desktop entry; then the demo's chain from there (the test exchange of the "testing"
// component, KESTREL registered and pointed at it, tapisrv, and a TAPI application that sees the
// lines). A TAPI application also builds against the installed headers and library and starts
// the service.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "contract/settings_key.h"
#include "process.h"
#include "testing/temp_root.h"
#include "win/paths.h"

namespace {

using namespace programs_test;
namespace fs = std::filesystem;

const std::string kKestrel = std::string("HKLM\\") + KESTREL_KEY;

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prefix = testing_support::MakeTempDir("prefix");
    Install({});
  }
  // The default install, or with {"--component", name} that component into the same prefix.
  void Install(const std::vector<std::string>& options) {
    std::vector<std::string> args{"--install", HARBORLINE_BUILD_DIR, "--prefix", m_prefix.string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto installed = RunProgram(HARBORLINE_CMAKE, args, {}, 120s);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  }

  fs::path Bin(const std::string& name) const { return m_prefix / INSTALL_BINDIR / name; }

  // Nothing may lead the installed programs back to the build tree.
  const EnvChanges m_env = {{"HARBORLINE_PROVIDER_PATH", std::nullopt},
                            {"HARBORLINE_TAPISRV", std::nullopt},
                            {"LD_LIBRARY_PATH", std::nullopt}};
  fs::path m_prefix;
};

// The file names of the folder's files (recursive: of every file below it) that end with suffix.
std::set<std::string> FileNames(const fs::path& folder, bool recursive, const std::string& suffix) {
  std::set<std::string> names;
  const auto take = [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(suffix)) names.insert(name);
  };
  if (recursive)
    for (const auto& entry : fs::recursive_directory_iterator(folder)) take(entry);
  else
    for (const auto& entry : fs::directory_iterator(folder)) take(entry);
  return names;
}

// Every program of the system and nothing else: the test exchange and the tests' helpers and
// libraries stay in the build tree (or come with the "testing" component).
TEST_F(InstalledTree, HoldsTheSystemsProgramsAndLibrariesOnly) {
  const std::set<std::string> programs = {
      "console",           "relaunch",          "rejoin",  "rostrum",
      "gristmill",         "wrenfield",         "tapisrv", "harborline-lines",
      "harborline-reg",    "harborline-regsvr", "uninst",  "ravelin",
      "killharborlineapp", "harborline-xlsread"};
  EXPECT_EQ(FileNames(m_prefix / INSTALL_BINDIR, false, ""), programs);
  const std::set<std::string> libraries = {"libtapi.so", "liblarkmoor.so", "libkestrel.so",
                                           "libravelin.so"};
  EXPECT_EQ(FileNames(m_prefix, true, ".so"), libraries);
  const fs::path lib = m_prefix / INSTALL_LIBDIR;
  const fs::path own = m_prefix / INSTALL_PRIVATE_LIBDIR;
  for (const fs::path& file :
       {lib / "libtapi.so", lib / "liblarkmoor.so", own / "libkestrel.so", own / "libravelin.so",
        own / "_MORVEN.LOG", m_prefix / "include/harborline/tapi/tapi.h"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  const std::string unit = ReadFile(m_prefix / "lib/systemd/user/harborline-tapisrv.service");
  EXPECT_NE(unit.find("ExecStart=" + Bin("tapisrv").string() + "\n"), std::string::npos) << unit;

  ASSERT_NO_FATAL_FAILURE(Install({"--component", "testing"}));
  for (const std::string program :
       {"harborline-exchange", "harborline-secret", "harborline-demo-data"})
    EXPECT_TRUE(fs::is_regular_file(Bin(program))) << program;
}

// Console and each tool it starts are in the desktop's menu, each entry valid and starting the
// installed program with its icon.
TEST_F(InstalledTree, PutsConsoleAndEachToolInTheDesktopsMenu) {
  const fs::path applications = m_prefix / "share/applications";
  const fs::path icons = m_prefix / "share/icons/hicolor/scalable/apps";
  struct Entry {
    const char* program;
    const char* name;
    const char* icon;
  };
  for (const Entry& entry : {Entry{"console", "Harborline Operator", "harborline-console"},
                             Entry{"rostrum", "Rostrum", "harborline-console"},
                             Entry{"gristmill", "Gristmill", "harborline-gristmill"},
                             Entry{"wrenfield", "Wrenfield", "harborline-console"}}) {
    SCOPED_TRACE(entry.program);
    const fs::path file = applications / ("harborline-" + std::string(entry.program) + ".desktop");
    const auto valid = RunProgram("/usr/bin/desktop-file-validate", {file.string()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    const std::string text = ReadFile(file);
    for (const std::string& line :
         {std::string("Name=") + entry.name, std::string("Exec=") + entry.program,
          std::string("Icon=") + entry.icon})
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_TRUE(fs::is_regular_file(icons / (std::string(entry.icon) + ".svg")));
    EXPECT_TRUE(fs::is_regular_file(Bin(entry.program)));
  }
}

TEST_F(InstalledTree, RunsTheDemosChain) {
  ASSERT_NO_FATAL_FAILURE(Install({"--component", "testing"}));
  Process exchange(Bin("harborline-exchange"), {"--demo"}, m_env);
  ASSERT_TRUE(WaitUntil([&] { return exchange.Out().find('\n') != std::string::npos; }))
      << exchange.Err();
  const std::string port = exchange.Out().substr(0, exchange.Out().find('\n'));
  const auto reg = [&](const std::vector<std::string>& args) {
    return RunProgram(Bin("harborline-reg"), args, m_env).exitCode;
  };
  ASSERT_EQ(reg({"add", kKestrel, "/v", "IP Address", "/t", "REG_SZ", "/d", "127.0.0.1", "/f"}), 0);
  ASSERT_EQ(reg({"add", kKestrel, "/v", "Port No", "/t", "REG_DWORD", "/d", port, "/f"}), 0);
  const auto added = RunProgram(Bin("harborline-lines"), {"--add-provider", "KESTREL.TSP"}, m_env);
  ASSERT_EQ(added.exitCode, 0) << added.err;

  Process service(Bin("tapisrv"), {}, m_env);
  ASSERT_TRUE(WaitUntil([&] { return service.Err().find("serving") != std::string::npos; }, 60s))
      << service.Err();
  // The first application starts the providers.
  const auto lines = RunProgram(Bin("harborline-lines"), {}, m_env);
  EXPECT_EQ(lines.exitCode, 0) << lines.err;
  EXPECT_EQ(lines.out.rfind("14 lines\n", 0), 0u) << lines.out;
  EXPECT_NE(
      service.Err().find("(" + (m_prefix / INSTALL_PRIVATE_LIBDIR / "libkestrel.so").string() +
                         ") started with 14 lines"),
      std::string::npos)
      << service.Err();

  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(30s), 0);
  exchange.Signal(SIGTERM);
  EXPECT_EQ(exchange.Wait(), 0);
}

// Built outside the installation, it finds the installed tapisrv from the installed libtapi.
TEST_F(InstalledTree, ATapiApplicationBuildsAgainstTheInstalledHeadersAndStartsTheService) {
  const fs::path source = testing_support::TempRoot() / "app.cpp";
  std::ofstream(source) << R"(#include "tapi/tapi.h"
void Callback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
int main() {
  HLINEAPP app = 0;
  DWORD devices = 0, version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  if (lineInitializeEx(&app, nullptr, Callback, "app", &devices, &version, &params) != 0) return 1;
  return lineShutdown(app) == 0 ? 0 : 1;
}
)";
  const fs::path app = testing_support::TempRoot() / "app";
  const fs::path pc = m_prefix / INSTALL_LIBDIR / "pkgconfig";
  const auto flags = RunProgram("/usr/bin/pkg-config", {"--cflags", "--libs", "harborline-tapi"},
                                {{"PKG_CONFIG_PATH", pc.string()}});
  ASSERT_EQ(flags.exitCode, 0) << flags.err;
  std::vector<std::string> args{"-std=c++20", source.string(), "-o", app.string(),
                                "-Wl,-rpath," + (m_prefix / INSTALL_LIBDIR).string()};
  std::istringstream words(flags.out);
  for (std::string word; words >> word;) args.push_back(word);
  if (!std::string(APPLICATION_FLAGS).empty()) args.push_back(APPLICATION_FLAGS);
  const auto built = RunProgram("/usr/bin/c++", args, {}, 120s);
  ASSERT_EQ(built.exitCode, 0) << built.err;

  ASSERT_EQ(RunProgram(Bin("harborline-reg"),
                       {"add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony",
                        "/v", "ServiceIdleSeconds", "/t", "REG_DWORD", "/d", "1", "/f"},
                       m_env)
                .exitCode,
            0);
  const auto ran = RunProgram(app, {}, m_env);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  const fs::path pidFile = win::RuntimeFolder() / "tapisrv.pid";
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), Bin("tapisrv"));
  const bool ended = WaitUntil([&] { return !fs::exists(pidFile); }, 15s);
  if (!ended && pid > 0) kill(pid, SIGKILL);
  EXPECT_TRUE(ended);
}

}  // namespace
