// Protected form of secrets: round trip, altered and foreign blobs, and the key file's guard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "testing/temp_root.h"
#include "win/debug.h"
#include "win/paths.h"
#include "win/protect.h"

namespace {

// Protects short secrets into blobs, opens them again, and checks when this is refused. It all
// rests on the key file in the registry folder: a blob opens only with the key it was made with,
// and a key file that others can access or that has the wrong size is not used. The folder follows
// HARBORLINE_ROOT, which lets one test play a second machine by changing that variable. The last
// test starts several processes at once and needs the key file to be missing at that point.
std::filesystem::path KeyFile() { return win::RegistryFolder() / "secret.key"; }

std::vector<BYTE> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Protect, RoundTripHidesTheSecret) {
  const std::string secret = "4321";
  const std::vector<BYTE> blob = win::ProtectSecret(secret);
  ASSERT_FALSE(blob.empty());
  // search returns the end when nothing matches, so the digits do not stand readable in the blob.
  EXPECT_EQ(std::search(blob.begin(), blob.end(), secret.begin(), secret.end()), blob.end());
  EXPECT_NE(win::ProtectSecret(secret), blob);  // a fresh nonce each time
  EXPECT_EQ(win::UnprotectSecret(blob), secret);
  // An empty secret is a valid one: it comes back as an empty string, not as nullopt.
  EXPECT_EQ(win::UnprotectSecret(win::ProtectSecret("")), "");
  const std::string longer(500, 's');
  EXPECT_EQ(win::UnprotectSecret(win::ProtectSecret(longer)), longer);

  struct stat info {};
  ASSERT_EQ(::stat(KeyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST(Protect, AlteredShortAndForeignBlobsAreRefused) {
  const std::vector<BYTE> blob = win::ProtectSecret("opt-pass");
  ASSERT_FALSE(blob.empty());
  // Flips the lowest bit of one byte at a time, so no position in the blob may go unchecked.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::vector<BYTE> altered = blob;
    altered[i] ^= 0x01;
    EXPECT_EQ(win::UnprotectSecret(altered), std::nullopt) << "byte " << i;
  }
  EXPECT_EQ(win::UnprotectSecret({}), std::nullopt);
  EXPECT_EQ(win::UnprotectSecret(std::vector<BYTE>(blob.begin(), blob.end() - 1)), std::nullopt);
  EXPECT_EQ(win::UnprotectSecret(std::vector<BYTE>(blob.begin(), blob.begin() + 39)), std::nullopt);

  // Another machine: another root, another key.
  const std::filesystem::path other = testing_support::MakeTempDir("other-machine");
  // Copied into a string because setenv may invalidate the pointer from getenv. The variable has
  // to be set, as a null pointer cannot become a string.
  const std::string saved = std::getenv("HARBORLINE_ROOT");
  setenv("HARBORLINE_ROOT", other.c_str(), 1);
  const std::vector<BYTE> foreign = win::ProtectSecret("opt-pass");
  EXPECT_EQ(win::UnprotectSecret(blob), std::nullopt);
  // Put back before the next ASSERT, which would leave the test on failure with the wrong root
  // still set.
  setenv("HARBORLINE_ROOT", saved.c_str(), 1);
  ASSERT_FALSE(foreign.empty());
  EXPECT_EQ(win::UnprotectSecret(foreign), std::nullopt);
  EXPECT_EQ(win::UnprotectSecret(blob), "opt-pass");
}

TEST(Protect, KeyFileOpenToOthersOrDamagedIsRefused) {
  win::DebugCapture capture;
  const std::vector<BYTE> blob = win::ProtectSecret("9876");
  ASSERT_FALSE(blob.empty());
  const std::vector<BYTE> key = ReadBytes(KeyFile());
  // Each mode gives at least one right beyond the owner: 0640 lets the group read, 0604 others
  // read, 0620 the group write, and 0660 the group do both. The trace prints the mode in decimal,
  // so 0640 shows as 416.
  for (const mode_t mode : {0640, 0604, 0620, 0660}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(KeyFile().c_str(), mode), 0);
    EXPECT_EQ(win::UnprotectSecret(blob), std::nullopt);
    // Protecting is refused as well, and an empty blob is how ProtectSecret reports it.
    EXPECT_TRUE(win::ProtectSecret("9876").empty());
  }
  ASSERT_EQ(::chmod(KeyFile().c_str(), 0600), 0);
  // The old blob opens again, so the refusals did not replace the key.
  EXPECT_EQ(win::UnprotectSecret(blob), "9876");

  std::ofstream(KeyFile(), std::ios::binary | std::ios::app) << 'x';  // 33 bytes
  EXPECT_EQ(win::UnprotectSecret(blob), std::nullopt);

  const std::string log = capture.Text();
  EXPECT_NE(log.find("secret.key"), std::string::npos);  // the refusal is explained
  EXPECT_EQ(log.find("9876"), std::string::npos);
  // The raw key bytes, read before the file was altered, must not appear in the log either.
  EXPECT_EQ(log.find(std::string(key.begin(), key.end())), std::string::npos);
}

TEST(Protect, ProcessesStartingTogetherShareOneKey) {
  constexpr int kProcesses = 6;
  const std::filesystem::path out = testing_support::MakeTempDir("blobs");
  // Every child waits on the pipe until all exist, so that they race for the missing key file.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(registry_test::ForkChild([&out, &gate, i] {
      ::close(gate[1]);
      char byte;
      // Nothing is ever written to the pipe, so read returns 0 once every copy of the write end is
      // closed: one in each child and the parent's own. Exit code 2 means the wait failed, and 1
      // that no blob was made.
      if (::read(gate[0], &byte, 1) != 0) return 2;
      const std::vector<BYTE> blob = win::ProtectSecret("secret-" + std::to_string(i));
      if (blob.empty()) return 1;
      // The temporary stream closes at the end of this statement, which matters because the child
      // leaves through _exit and that flushes nothing.
      std::ofstream(out / std::to_string(i), std::ios::binary)
          .write(reinterpret_cast<const char*>(blob.data()),
                 static_cast<std::streamsize>(blob.size()));
      return 0;
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (const pid_t child : children)
    EXPECT_EQ(registry_test::WaitChild(child, std::chrono::seconds(30)), 0);
  for (int i = 0; i < kProcesses; ++i) {
    // Opened here with the key left on disk. If two children had each kept a key of their own, at
    // least one blob would fail.
    EXPECT_EQ(win::UnprotectSecret(ReadBytes(out / std::to_string(i))),
              "secret-" + std::to_string(i));
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(win::RegistryFolder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);  // only secret.key: no temporary key file is left behind
}

}  // namespace
