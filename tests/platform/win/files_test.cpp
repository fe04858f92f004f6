/*
 * Checks the line-appending file class and the helper functions for files and folders against real
 * files in fresh temporary folders. The append tests read the raw bytes back, so line ends and
 * file modes are compared exactly. The helpers report a missing or wrong kind of path through
 * their return value, and each is tried before and after the path exists.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_root.h"
#include "win/files.h"

namespace {

// Binary mode keeps the CR LF pairs as they are. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AppendFile, WritesCrlfLinesAppendsOrTruncates) {
  const auto path = testing_support::MakeTempDir("append") / "trace.log";
  {
    win::AppendFile file;
    EXPECT_FALSE(file.WriteLine("closed"));
    ASSERT_TRUE(file.Open(path, false));
    EXPECT_TRUE(file.WriteLine("one"));
    EXPECT_TRUE(file.WriteLine(""));
    EXPECT_EQ(file.Length(), 7u);
  }
  EXPECT_EQ(ReadAll(path), "one\r\n\r\n");

  win::AppendFile file;
  // False appends: the 7 bytes of the first file object, closed at the end of its scope, must
  // survive.
  ASSERT_TRUE(file.Open(path, false));
  ASSERT_TRUE(file.WriteLine("two"));
  // The file is still open here, so a line must be visible to other readers as soon as WriteLine
  // returns.
  EXPECT_EQ(ReadAll(path), "one\r\n\r\ntwo\r\n");
  // Open is called on an object that is already open; true empties the file.
  ASSERT_TRUE(file.Open(path, true));
  ASSERT_TRUE(file.WriteLine("fresh"));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadAll(path), "fresh\r\n");
  // Open does not create a missing parent folder.
  EXPECT_FALSE(file.Open(path.parent_path() / "missing" / "x.log", false));
}

TEST(AppendFile, TwoWritersOfOneFileLoseNoLine) {
  const auto path = testing_support::MakeTempDir("append") / "shared.log";
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (char tag : {'a', 'b'})
    writers.emplace_back([&, tag] {
      // Each thread has a file object of its own, so no lock inside one object can keep the lines
      // apart. Writes at a remembered position would overwrite each other and lower the count
      // below 1000.
      win::AppendFile file;
      ASSERT_TRUE(file.Open(path, false));
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(file.WriteLine(std::string(40, tag)));
    });
  for (auto& writer : writers) writer.join();
  std::istringstream in(ReadAll(path));
  int lines = 0;
  // getline strips the LF but leaves the CR, hence the "\r" in the comparison. A line mixing both
  // letters would mean a torn write.
  for (std::string line; std::getline(in, line); ++lines)
    ASSERT_TRUE(line == std::string(40, 'a') + "\r" || line == std::string(40, 'b') + "\r") << line;
  EXPECT_EQ(lines, 2 * kLines);
}

TEST(Files, ExistLengthTimeCreateAndDelete) {
  const auto dir = testing_support::MakeTempDir("files");
  const auto nested = dir / "KSPLog" / "deeper";
  const auto file = dir / "data.bin";

  EXPECT_FALSE(win::FolderExists(nested));
  // Both missing levels are created in one call.
  EXPECT_TRUE(win::CreateFolder(nested));
  EXPECT_TRUE(win::CreateFolder(nested));  // already there is fine
  EXPECT_TRUE(win::FolderExists(nested));
  EXPECT_FALSE(win::FileExists(nested));

  EXPECT_FALSE(win::FileExists(file));
  // A missing file yields no value, which is distinct from a length of 0; a folder is treated the
  // same way below.
  EXPECT_FALSE(win::FileLength(file));
  EXPECT_FALSE(win::FileModificationTime(file));
  std::ofstream(file, std::ios::binary) << "12345";
  EXPECT_TRUE(win::FileExists(file));
  EXPECT_FALSE(win::FolderExists(file));
  EXPECT_EQ(win::FileLength(file), 5u);
  EXPECT_FALSE(win::FileLength(nested));
  // The first entry is the access time, the second the modification time. In nanoseconds,
  // 1'600'000'000 s and 123'456'789 ns make 1'600'000'000'123'456'789.
  const timespec times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(win::FileModificationTime(file), 1'600'000'000'123'456'789);

  EXPECT_FALSE(win::CreateFolder(file / "sub"));  // a file is in the way
  EXPECT_TRUE(win::DeleteFileAt(file));
  EXPECT_FALSE(win::DeleteFileAt(file));
  EXPECT_FALSE(win::FileExists(file));
  EXPECT_FALSE(win::DeleteFileAt(nested));  // folders are not files
}

}  // namespace
