// The provider list in the registry as libtapi and tapisrv use it: installers in several
// processes at once, a count and names that the registry cannot be trusted with, and a damaged
// registry file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/provider_registry.h"
#include "tapi/tapi.h"
#include "testing/temp_root.h"
#include "win/paths.h"
#include "win/registry.h"

// Exercises the registry's provider list from both sides. The tests install, remove and list
// providers in their own process or write entries by hand, then start a tapisrv process to see
// what it makes of the same list. Service hands environ to that process and keeps its standard
// error for the damage report. Devices initialises an application, which makes the service load
// the providers, and returns the number of lines they offer, so the list must be in place before
// the first such call.
extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kProvider = "libscripted_lines.so";  // in the library folder of the build

// The condition is tested before the clock, so it is tried at least once. The steady clock keeps
// the limit right when the system time is changed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The exit code of a child, waited for within limit; -1 when it did not exit (it is killed then).
int WaitChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its pid once it is reaped; status is
  // valid from then on.
  const bool exited = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!exited) {
    kill(pid, SIGKILL);
    // The kill cannot be caught, so this wait without a limit ends, and it keeps the child from
    // staying a zombie.
    waitpid(pid, &status, 0);
    return -1;
  }
  // A child ended by a signal also gives -1, so a crash cannot pass for exit code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// tapisrv started by the test with its standard error in a file, stopped by its id.
class Service {
 public:
  Service() : m_errors(testing_support::MakeTempDir("tapisrv") / "stderr") {
    std::string program = (testing_support::BinDir() / "tapisrv").string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(
        WaitUntil([] { return std::filesystem::exists(win::RuntimeFolder() / "tapisrv.sock"); }));
  }
  ~Service() { Stop(); }

  int Stop() {
    // Stop may run twice, from the test and from the destructor. Since m_pid is cleared below, the
    // second run returns the stored code and signals no process that has taken over the id.
    if (m_pid <= 0) return m_exit;
    kill(m_pid, SIGTERM);
    m_exit = WaitChild(m_pid, 10s);
    m_pid = 0;
    return m_exit;
  }

  std::string Errors() const {
    std::ifstream in(m_errors);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path m_errors;
  pid_t m_pid = 0;
  int m_exit = -1;
};

// The devices an application is given by tapisrv.
DWORD Devices() {
  HLINEAPP app = 0;
  DWORD devs = 0, version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  const auto callback = [](DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {};
  EXPECT_EQ(lineInitializeEx(&app, nullptr, callback, "test", &devs, &version, &params), 0);
  lineShutdown(app);
  return devs;
}

// lineGetProviderList as (permanent id, file name) pairs; its result in *result.
std::vector<std::pair<DWORD, std::string>> Listed(LONG* result = nullptr) {
  std::vector<char> buf(sizeof(LINEPROVIDERLIST));
  // The first pass usually learns the needed size and the second reads the list. If the list
  // outgrows the buffer again in between, the result is empty.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buf.data());
    list->dwTotalSize = static_cast<DWORD>(buf.size());
    const LONG rc = lineGetProviderList(0x20000, list);
    if (result) *result = rc;
    if (rc != 0) return {};
    if (list->dwNeededSize > list->dwTotalSize) {
      buf.assign(list->dwNeededSize, 0);
      continue;
    }
    std::vector<std::pair<DWORD, std::string>> entries;
    for (DWORD i = 0; i < list->dwNumProviders; ++i) {
      LINEPROVIDERENTRY entry;
      std::memcpy(&entry, buf.data() + list->dwProviderListOffset + i * sizeof entry, sizeof entry);
      entries.emplace_back(entry.dwPermanentProviderID,
                           std::string(buf.data() + entry.dwProviderFilenameOffset));
    }
    return entries;
  }
  return {};
}

// The index is part of the value names, so WriteEntry(7, 6, ...) writes ProviderID7 = 6 and
// ProviderFilename7. NumProviders is left to the caller.
void WriteEntry(DWORD index, DWORD id, const std::string& filename) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, tapi::kProvidersKey,
                                 "ProviderID" + std::to_string(index), id));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, tapi::kProvidersKey,
                                  "ProviderFilename" + std::to_string(index), filename));
}

TEST(ProviderList, InstallsInSeveralProcessesAtOnceKeepEveryEntry) {
  constexpr int kProcesses = 5;
  constexpr int kEach = 2;
  constexpr int kRounds = 15;
  const std::filesystem::path folder = testing_support::MakeTempDir("providers");
  std::set<std::string> names;
  for (int i = 0; i < kProcesses * kEach; ++i) {
    const std::string name = "libprovider" + std::to_string(i) + ".so";
    // One library under ten names, so that the installs count as ten different providers.
    std::filesystem::create_symlink(testing_support::LibDir() / kProvider, folder / name);
    names.insert(name);
  }
  setenv("HARBORLINE_PROVIDER_PATH", folder.c_str(), 1);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Starting from an empty list lets the round compare the files with exactly the ten names.
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, tapi::kProvidersKey);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        int failures = 0;
        for (int k = 0; k < kEach; ++k) {
          DWORD id = 0;
          const std::string name = "libprovider" + std::to_string(p * kEach + k) + ".so";
          if (lineAddProvider(name.c_str(), nullptr, &id) != 0 || id == 0) ++failures;
        }
        // _exit ends the forked child without running the test program's exit handlers or flushing
        // output buffered by the parent. The code is the number of failed installs, 0 to 2.
        _exit(failures);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) EXPECT_EQ(WaitChild(pid, 60s), 0);
    const auto listed = Listed();
    std::set<std::string> files;
    std::set<DWORD> ids;
    for (const auto& [id, file] : listed) {
      files.insert(file);
      ids.insert(id);
    }
    // An install that overwrote another's entry would lose a name here. Two installs given the
    // same id would shrink the id set below ten.
    EXPECT_EQ(files, names);
    EXPECT_EQ(ids.size(), names.size()) << "every install has an id of its own";
  }
}

TEST(ProviderList, ACountPastTheEntriesFindsOnlyThoseThere) {
  ASSERT_TRUE(
      win::RegWriteDword(HKEY_LOCAL_MACHINE, tapi::kProvidersKey, "NumProviders", 0xFFFFFFFFu));
  // Entries 0 and 7 exist while the count claims 4294967295. The gap from 1 to 6 must not end the
  // search, nor may the count make it run on.
  WriteEntry(0, 5, kProvider);
  WriteEntry(7, 6, "libmissing.so");
  EXPECT_EQ(Listed(),
            (std::vector<std::pair<DWORD, std::string>>{{5, kProvider}, {6, "libmissing.so"}}));
  Service service;
  // Both lines come from the scripted provider; the missing library adds none and does not stop
  // the service.
  EXPECT_EQ(Devices(), 2u);
  EXPECT_EQ(service.Stop(), 0);
  // The next install writes a count that matches the list again.
  DWORD id = 0;
  setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
  ASSERT_EQ(lineAddProvider("SCRIPTED_LINES.TSP", nullptr, &id), 0);
  // One past the highest listed id, 6, although the list has just two entries.
  EXPECT_EQ(id, 7u);
  DWORD count = 0;
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, tapi::kProvidersKey, "NumProviders", &count));
  EXPECT_EQ(count, 3u);
}

TEST(ProviderList, OnlyAFileNameFromTheProviderFoldersIsLoaded) {
  const std::string path = (testing_support::LibDir() / kProvider).string();
  DWORD id = 0;
  EXPECT_EQ(lineAddProvider(path.c_str(), nullptr, &id), LINEERR_INVALPARAM);
  EXPECT_EQ(lineAddProvider(("../lib/" + std::string(kProvider)).c_str(), nullptr, &id),
            LINEERR_INVALPARAM);
  // A bare file name passes the check for paths, so the error is a different one: no such provider
  // was found.
  EXPECT_EQ(lineAddProvider("libc.so.6", nullptr, &id), LINEERR_NODRIVER)
      << "not from a provider folder";
  EXPECT_TRUE(Listed().empty());

  // A path written into the registry by other means is listed but never loaded.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, tapi::kProvidersKey, "NumProviders", 1));
  WriteEntry(0, 1, path);
  Service service;
  EXPECT_EQ(Devices(), 0u);
  EXPECT_EQ(service.Stop(), 0);
  ASSERT_EQ(lineRemoveProvider(1, nullptr), 0) << "and it can still be taken off the list";
  EXPECT_TRUE(Listed().empty());
}

TEST(ProviderList, DamagedRegistryIsReportedByTheServiceAndItsClients) {
  const std::filesystem::path file = win::RegistryFolder() / "HKLM.reg";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      << "[" << tapi::kProvidersKey << "]\n\"NumProviders\"=dword:00000001\n"
      << "\"ProviderID0\"=dword:00000001\n\"ProviderFilename0\"=\"" << kProvider
      << "\"\n\x01\x02\xff junk\n";
  Service service;
  const std::string report = file.string() + " is damaged at line 5";
  EXPECT_EQ(Devices(), 0u);  // the first application starts the providers, which reads the list
  EXPECT_TRUE(WaitUntil([&] { return service.Errors().find(report) != std::string::npos; }))
      << service.Errors();
  EXPECT_EQ(service.Stop(), 0);
  LONG rc = 0;
  // The intact entry ahead of the junk is not returned, and the install below is refused instead
  // of writing to a list that could not be read whole.
  Listed(&rc);
  EXPECT_EQ(rc, LINEERR_OPERATIONFAILED);
  DWORD id = 0;
  EXPECT_EQ(lineAddProvider(kProvider, nullptr, &id), LINEERR_OPERATIONFAILED);
}

}  // namespace
