// cmake --install into a temporary prefix: the system's programs and libraries only, each tool
// with its desktop entry; then the demo's chain from there (the test exchange of the "testing"
// component, KESTREL registered and pointed at it, tapisrv, and a TAPI application that sees the
// lines). The installed Console, driven from its keyboard on a display of the test's own, starts
// each tool from its Tools menu and registers the installed phone-book table service. A TAPI
// application also builds against the installed headers and library and starts the service.
#include <dlfcn.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "com/objbase.h"
#include "com/oleauto.h"
#include "contract/settings_key.h"
#include "larkmoor/pbook_srv.h"
#include "process.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"
#include "win/paths.h"
#include "win/registry.h"
#include "x_display.h"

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

// The ids of the processes whose program is the file, running or not yet collected.
std::vector<pid_t> ProcessesOf(const fs::path& program) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) == program) found.push_back(std::stoi(name));
  }
  return found;
}

bool Gone(pid_t pid) {
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
  const auto state = stat.rfind(')');
  return stat.empty() || (state != std::string::npos && stat.compare(state, 3, ") Z") == 0);
}

// SIGTERM, then SIGKILL when it has not ended within five seconds. Its parent collects it.
void StopByItsId(pid_t pid) {
  kill(pid, SIGTERM);
  if (!WaitUntil([pid] { return Gone(pid); }, 5s)) kill(pid, SIGKILL);
}

// Closes with Escape each window the process shows over its largest, as the operator closes a
// message box, until that one has been alone for a second; its id in *main.
bool CloseMessageBoxes(const XDisplay& display, pid_t pid, std::string* main) {
  std::chrono::steady_clock::time_point aloneSince{};
  return WaitUntil(
      [&] {
        const auto windows = display.VisibleWindows(pid);
        if (windows.size() != 1) {
          aloneSince = {};
          if (windows.size() > 1) display.Keys(windows.back().id, {"Escape"});
          return false;
        }
        *main = windows.front().id;
        const auto now = std::chrono::steady_clock::now();
        if (aloneSince == std::chrono::steady_clock::time_point{}) aloneSince = now;
        return now - aloneSince >= 1s;
      },
      30s);
}

// CreateLarkmoor on the class the registry names, from the library the installed programs load.
VARIANT_BOOL CreateTableWithInstalledService(const fs::path& libraryFolder,
                                             const fs::path& database, const std::string& table) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"LarkmoorDLL.ClsPbookSrv", &clsid), S_OK);
  std::string library;
  EXPECT_TRUE(win::RegReadString(
      HKEY_CLASSES_ROOT, "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32", "", &library));
  EXPECT_EQ(library, LARKMOOR_LIBRARY);
  void* handle = dlopen((libraryFolder / library).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << dlerror();
    return VARIANT_FALSE;
  }
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  IDispatch* dispatch = nullptr;
  if (!getClassObject ||
      FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(
          factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
    ADD_FAILURE() << "no object of the registered class";
    if (factory) factory->Release();
    return VARIANT_FALSE;
  }
  factory->Release();
  // As Console calls it: by dispatch id, the path and the name by reference, last argument first.
  com::OwnedBstr path(database.string()), name(table);
  VARIANTARG args[2];
  for (VARIANTARG& arg : args) {
    VariantInit(&arg);
    arg.vt = VT_BSTR | VT_BYREF;
  }
  args[0].pbstrVal = name.Ref();
  args[1].pbstrVal = path.Ref();
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(dispatch->Invoke(DISPID_CREATELARKMOOR, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                             &params, &result, nullptr, nullptr),
            S_OK);
  dispatch->Release();
  return result.vt == VT_BOOL ? result.boolVal : VARIANT_FALSE;
}

// The installed Console on a display of its own, with no exchange to reach (it says so in message
// boxes, closed as an operator closes them): its first start names its own folder as the install
// folder and registers the installed phone-book table service, and its Tools menu starts each
// tool from that folder.
TEST_F(InstalledTree, ConsolesToolsMenuStartsEachToolAndItsStartRegistersTheTableService) {
  XDisplay display;
  ASSERT_TRUE(display.Start());
  EnvChanges env = m_env;
  env.push_back({"DISPLAY", display.Name()});
  env.push_back({"QT_QPA_PLATFORM", std::nullopt});
  // No session bus: without an address, the D-Bus library Qt loads on a display tries to start
  // one from the display, and leaks when that fails.
  env.push_back({"DBUS_SESSION_BUS_ADDRESS",
                 "unix:path=" + (testing_support::TempRoot() / "no-bus").string()});
  Process console(Bin("console"), {}, env);
  ASSERT_TRUE(WaitUntil(
      [] {
        return ReadFolder(win::LogFolder() / "Log").find("allviewinited") != std::string::npos;
      },
      60s))
      << console.Err();
  std::string main;
  ASSERT_TRUE(CloseMessageBoxes(display, console.Pid(), &main));

  std::string installFolder;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE,
                                 "Software\\Korvane Electronics\\Orlen Desk\\Path", "PATH",
                                 &installFolder));
  EXPECT_EQ(installFolder, (m_prefix / INSTALL_BINDIR).string());

  struct Tool {
    const char* program;
    const char* item;
    int downs;  // from the menu's first item, Enable Message; a separator is passed over
  };
  for (const Tool& tool :
       {Tool{"gristmill", "Import/Export Excel Files", 2},
        Tool{"wrenfield", "Add Outgoing BLF Group", 3}, Tool{"rostrum", "Rostrum", 4}}) {
    SCOPED_TRACE(tool.item);
    ASSERT_TRUE(display.Keys(main, {"alt+t"}));
    ASSERT_TRUE(WaitUntil([&] { return display.VisibleWindows(console.Pid()).size() > 1; }))
        << "the Tools menu did not open";
    std::vector<std::string> keys(tool.downs, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(display.Keys("", keys));
    std::vector<pid_t> started;
    EXPECT_TRUE(WaitUntil([&] {
      started = ProcessesOf(Bin(tool.program));
      return !started.empty();
    }));
    for (pid_t pid : started) StopByItsId(pid);
    ASSERT_TRUE(CloseMessageBoxes(display, console.Pid(), &main));
  }

  const fs::path database = db_test::NewDatabase("Pbook.mdb");
  EXPECT_EQ(CreateTableWithInstalledService(m_prefix / "lib", database, "Staff"), VARIANT_TRUE);
  const auto columns = RunProgram(
      "/usr/bin/sqlite3", {database.string(), "SELECT count(*) FROM pragma_table_info('Staff')"});
  EXPECT_EQ(columns.out, "44\n") << columns.err;

  console.Signal(SIGTERM);
  EXPECT_EQ(console.Wait(30s), 0) << console.Err();
  // What Console started on its own: the telephony service on demand, and rejoin once it had
  // lost the lines.
  for (const char* program : {"rejoin", "tapisrv"})
    for (pid_t pid : ProcessesOf(Bin(program))) StopByItsId(pid);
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
