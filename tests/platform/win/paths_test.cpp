/*
 * Sets environment variables and checks which folders the win path functions derive from them,
 * first under a single root and then by the XDG rules. The fixture saves the five variables before
 * a test and puts them back afterwards, so each test may change them freely. RuntimeFolder is also
 * checked on disk, because it creates its folder and settles the permissions, or refuses with an
 * empty path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_root.h"
#include "win/paths.h"

namespace {

// Keeps the nine permission bits and drops the file type. A failed stat gives 0, so a missing
// folder shows up as a mismatch with 0700.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Puts back the variables a test changes, so that the tests also pass in one process.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable gives null and gets no entry here, which is how TearDown knows to leave it
    // unset.
    for (const char* name : kNames)
      if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
  }
  void TearDown() override {
    // Everything is unset first, because a variable that a test introduced has no saved entry to
    // overwrite it.
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"HARBORLINE_ROOT", "HOME", "XDG_DATA_HOME",
                                           "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(Paths, EverythingLivesUnderHarborlineRoot) {
  const auto root = testing_support::TempRoot();
  EXPECT_EQ(win::RootFolder(), root);
  EXPECT_EQ(win::RegistryFolder(), root / "registry");
  EXPECT_EQ(win::UserConfigFolder(), root / "registry");
  EXPECT_EQ(win::LogFolder(), root / "log");
  EXPECT_EQ(win::DataFolder(), root / "data");
  EXPECT_EQ(win::RuntimeFolder(), root / "run");
  EXPECT_EQ(ModeOf(root / "run"), 0700u);

  // The environment is read on every call.
  const auto other = testing_support::MakeTempDir("other");
  setenv("HARBORLINE_ROOT", other.c_str(), 1);
  EXPECT_EQ(win::LogFolder(), other / "log");
}

TEST_F(Paths, XdgFoldersWhenNoRootIsSet) {
  const auto base = testing_support::MakeTempDir("xdg");
  unsetenv("HARBORLINE_ROOT");
  setenv("HOME", (base / "home").c_str(), 1);
  // With both XDG variables gone, the data and configuration folders must come from HOME.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);

  EXPECT_EQ(win::RootFolder(), base / "home/.local/share/harborline");
  EXPECT_EQ(win::RegistryFolder(), base / "home/.local/share/harborline/registry");
  EXPECT_EQ(win::UserConfigFolder(), base / "home/.config/harborline");
  EXPECT_EQ(win::LogFolder(), base / "home/.local/share/harborline/log");
  EXPECT_EQ(win::DataFolder(), base / "home/.local/share/harborline/data");
  EXPECT_EQ(win::RuntimeFolder(), base / "runtime/harborline");
  EXPECT_EQ(ModeOf(base / "runtime/harborline"), 0700u);

  setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  EXPECT_EQ(win::RootFolder(), base / "data/harborline");
  EXPECT_EQ(win::UserConfigFolder(), base / "config/harborline");
  // A relative value counts as unset, so the root falls back to the folder under HOME.
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(win::RootFolder(), base / "home/.local/share/harborline");
}

TEST_F(Paths, RuntimeFolderIsMadePrivateOrRefused) {
  const auto root = testing_support::TempRoot();
  // The folder exists beforehand with mode 0755, so the call has to tighten it to 0700 and not
  // just create it.
  std::filesystem::create_directory(root / "run");
  ::chmod((root / "run").c_str(), 0755);
  EXPECT_EQ(win::RuntimeFolder(), root / "run");
  EXPECT_EQ(ModeOf(root / "run"), 0700u);

  // A link planted where the folder should be could send sockets elsewhere.
  std::filesystem::remove(root / "run");
  const auto elsewhere = testing_support::MakeTempDir("elsewhere");
  std::filesystem::create_directory_symlink(elsewhere, root / "run");
  // The empty path is the refusal, even though the link leads to a real folder.
  EXPECT_EQ(win::RuntimeFolder(), std::filesystem::path());
  // This removes the link itself and leaves its target alone.
  std::filesystem::remove(root / "run");
}

}  // namespace
