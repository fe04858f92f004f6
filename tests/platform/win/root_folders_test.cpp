// The folders of the root are private to the user whatever the umask the program starts with.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/temp_root.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST(RootFolders, AreMadePrivateUnderAnOpenUmask) {
  const std::string savedRoot = std::getenv("HARBORLINE_ROOT");
  // Neither "new" nor "root" exists yet, so the missing parent has to be created with private
  // permissions too.
  const std::filesystem::path root = testing_support::MakeTempDir("umask") / "new" / "root";
  setenv("HARBORLINE_ROOT", root.c_str(), 1);
  // A mask of 0 strips no bits, so the modes seen below are those the code asks for. The mask
  // belongs to the whole process and is put back before the checks.
  const mode_t savedMask = ::umask(0);

  EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, "Software\\X", "Machine", 1));
  EXPECT_TRUE(win::RegWriteDword(HKEY_CURRENT_USER, "Software\\X", "User", 1));
  EXPECT_TRUE(win::CreateFolder(win::LogFolder() / "KSPLog"));
  const std::filesystem::path run = win::RuntimeFolder();

  ::umask(savedMask);
  setenv("HARBORLINE_ROOT", savedRoot.c_str(), 1);
  for (const auto& folder :
       {root.parent_path(), root, root / "registry", root / "log", root / "log" / "KSPLog", run}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
  // The machine file is readable by others and the user file is not, so file modes are chosen per
  // hive.
  EXPECT_EQ(ModeOf(root / "registry" / "HKLM.reg"), 0644u);
  EXPECT_EQ(ModeOf(root / "registry" / "HKCU.reg"), 0600u);
}

}  // namespace
