// The files behind the registry: their text, damaged files, and several processes at once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "contract/settings_key.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

// Tests the text file that backs HKEY_LOCAL_MACHINE from both sides: some tests write through the
// registry calls and inspect the raw bytes, others plant raw bytes and check what the calls make
// of them. The helpers for raw text bypass the registry code, so a fault in its reader cannot hide
// one in its writer. The tests with child processes share nothing with the children but the file,
// and wait for them before judging the result. The tests reuse one path and count on starting
// without a file left by an earlier test; a leftover HKLM.reg would, for instance, stop a folder
// being created in its place.
std::filesystem::path MachineFile() { return win::RegistryFolder() / "HKLM.reg"; }

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The folder has to be made first because a stream does not create it,
// and the temporary stream closes at the end of its statement, so the text is on file before the
// next registry call reads it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RegistryFile, IsReadableTextThatKeepsEveryByte) {
  std::string allBytes;
  // Starts at 1 because a zero would end the text early for readers that take it as a C string.
  // The other 255 bytes include the quote, the backslash and both line-end characters, which the
  // file format uses itself.
  for (int c = 1; c < 256; ++c) allBytes += static_cast<char>(c);
  const std::string oddName = "quote\" back\\slash\nnew line";
  std::vector<BYTE> binary;
  for (int c = 0; c < 256; ++c) binary.push_back(static_cast<BYTE>(c));

  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "10.0.0.7"));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 0x1f90));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "All", allBytes));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, oddName, "odd"));
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Blob", binary));
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Empty", {}));
  HKEY key = nullptr;
  // The raw call is needed here because the data below comes with its own type number and byte
  // count.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // Text with zeros inside, and a type this store has no name for.
  const BYTE inner[] = {'a', 0, 'b', 0};
  ASSERT_EQ(RegSetValueEx(key, "Inner", 0, REG_SZ, inner, sizeof inner), ERROR_SUCCESS);
  const BYTE multi[] = {'x', 0, 0};
  ASSERT_EQ(RegSetValueEx(key, "Multi", 0, 7, multi, sizeof multi), ERROR_SUCCESS);

  const std::string text = ReadText(MachineFile());
  // The section header carries the path without the root's name; the root is told by which file it
  // is in.
  EXPECT_NE(text.find("[" + std::string(KESTREL_KEY) + "]\n"), std::string::npos);
  EXPECT_NE(text.find("\"IP Address\"=\"10.0.0.7\"\n"), std::string::npos);
  // Numbers are written as eight lower-case hex digits, padded with zeros: 0x1f90 becomes
  // 00001f90.
  EXPECT_NE(text.find("\"Port No\"=dword:00001f90\n"), std::string::npos);
  EXPECT_NE(text.find("\"Empty\"=hex:\n"), std::string::npos);
  // A type without a name of its own keeps its number in brackets, so type 7 with the bytes 'x',
  // 0, 0 becomes hex(7):78,00,00.
  EXPECT_NE(text.find("\"Multi\"=hex(7):78,00,00\n"), std::string::npos);

  std::string read;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "All", &read));
  EXPECT_EQ(read, allBytes);
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, KESTREL_KEY, oddName, &read));
  EXPECT_EQ(read, "odd");
  std::vector<BYTE> bytes{9};
  EXPECT_TRUE(win::RegReadBinary(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Blob", &bytes));
  EXPECT_EQ(bytes, binary);
  // The vector still holds the 256 bytes of Blob, so finding it empty afterwards proves that
  // reading an empty value clears old contents.
  EXPECT_TRUE(win::RegReadBinary(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Empty", &bytes));
  EXPECT_TRUE(bytes.empty());
  BYTE back[8];
  DWORD type = 0;
  DWORD size = sizeof back;
  ASSERT_EQ(RegQueryValueEx(key, "Inner", nullptr, &type, back, &size), ERROR_SUCCESS);
  // The four bytes must come back whole; a reader that stopped at the first zero would return just
  // 'a' and its zero.
  EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(inner, inner + sizeof inner));
  // The size is both input and output. The last call left 4 in it, so the buffer's capacity has to
  // be put back.
  size = sizeof back;
  ASSERT_EQ(RegQueryValueEx(key, "Multi", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(multi, multi + sizeof multi));
  RegCloseKey(key);
}

TEST(RegistryFile, HandEditedFileIsRead) {
  // Differs from what the store writes itself: a comment line, CRLF line ends, spaces around the
  // name and the value, and a number of one digit. The Tab value is not read back, but its \t
  // escape must parse, because one bad line makes the whole file unusable.
  WriteText(MachineFile(),
            "; edited by hand\r\n"
            "[SOFTWARE\\Korvane Electronics\\Orlen Desk\\Option]\r\n"
            "  \"Operator Tel\" = \"100\"  \r\n"
            "\"Option Limit\"=dword:1\r\n"
            "\"Tab\"=\"a\\tb\"\r\n");
  std::string text;
  DWORD number = 0;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE,
                                 "Software\\Korvane Electronics\\Orlen Desk\\Option",
                                 "operator tel", &text));
  EXPECT_EQ(text, "100");
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE,
                                "Software\\Korvane Electronics\\Orlen Desk\\Option", "Option Limit",
                                &number));
  EXPECT_EQ(number, 1u);
  EXPECT_TRUE(win::RegKeyExists(HKEY_LOCAL_MACHINE,
                                "Software\\Korvane Electronics"));  // parents are implied
}

// A chain of levels names ("L\L\L..."), each name one character long unless told.
std::string DeepPath(std::size_t levels, std::size_t nameLength = 1) {
  std::string path;
  for (std::size_t i = 0; i < levels; ++i) {
    // The separator goes before each name except the first, so there is none at either end: three
    // levels of length 2 give LL\LL\LL, and zero levels give an empty path.
    if (i) path += '\\';
    path += std::string(nameLength, 'L');
  }
  return path;
}

// A damaged file is refused as a whole: entries that parse well are not served from it, and no
// call may save over it, since that would destroy what a person could still repair.
TEST(RegistryFile, DamagedFileIsNeitherUsedNorRewritten) {
  std::string garbage;
  // The multiplier is odd, so the sequence runs through all 256 byte values before repeating, 16
  // times over 4096 bytes. It starts 0, 239, 222 and is the same on each run, so a failure can be
  // repeated.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  // Several cases sit just past a limit: 123456789 has nine hex digits where a dword has room for
  // eight, 256 characters is one more than a key name may have, and 513 levels is one more than a
  // path may have. In the case ending in dword:00 the missing line end is the sole sign of damage,
  // as short numbers are accepted in hand-edited files.
  const std::vector<std::string> damaged = {
      garbage,
      "[Software\\X]\n\"Name\"=\"ok\"\n\"Port\"=dword:00",  // cut short inside a line that would
                                                            // parse
      "[Software\\X]\n\"Name\"=\"ok\"\n[Software\\Half",
      "\"Orphan\"=\"no section\"\n[Software\\X]\n\"Name\"=\"ok\"\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n\"Bad\"=dword:123456789\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n\"Hex\"=hex:1,zz\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n\"Esc\"=\"\\q\"\n",
      "[Software\\X]\n\"Name\"=\"ok\"\nnonsense here\n",
      "[Software\\X]\n\"Name\"=\"o\0k\"\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n[Software\\" + std::string(256, 'n') + "]\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n[" + DeepPath(513) + "]\n",
      "[Software\\X]\n\"Name\"=\"ok\"\n[" + DeepPath(20000) + "]\n",
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    WriteText(MachineFile(), damaged[i]);
    std::string read;
    EXPECT_FALSE(win::RegReadString(HKEY_LOCAL_MACHINE, "Software\\X", "Name", &read));
    HKEY key = nullptr;
    // The raw call tells damage apart from a missing key, which would be ERROR_FILE_NOT_FOUND; the
    // helper above can only say false.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &key), ERROR_BADDB);
    // Even creating an unrelated key must fail, because saving it would mean replacing text that
    // could not be understood.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Y", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_FALSE(win::RegWriteDword(HKEY_LOCAL_MACHINE, "Software\\X", "New", 6));
    EXPECT_EQ(ReadText(MachineFile()), damaged[i]);
  }
  // Another root's file is not concerned.
  EXPECT_TRUE(win::RegWriteDword(HKEY_CURRENT_USER, "Software\\X", "New", 6));
}

TEST(RegistryFile, KeysUpToWindowsLimitsAreKept) {
  // 255 characters is the longest single name that is accepted. The limit is per name, not per
  // path: the deepest path below is 512 * 3 + 511 = 2047 characters long.
  const std::string longest = "Software\\" + std::string(255, 'n');
  const std::string deepest = DeepPath(512, 3);
  WriteText(MachineFile(), "[" + longest + "]\n\"A\"=dword:1\n[" + deepest + "]\n\"B\"=dword:2\n");
  DWORD a = 0;
  DWORD b = 0;
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, longest, "A", &a));
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, deepest, "B", &b));
  EXPECT_EQ(a + b, 3u);
  // A rewrite keeps both, and what the calls are given past the limits is refused.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, deepest, "C", 3));
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, longest, "A", &a));
  HKEY key = nullptr;
  // The same name that makes a file count as damaged is a plain argument error when it comes from
  // a caller, and the store stays usable.
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ("Software\\" + std::string(256, 'n')).c_str(), 0,
                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, DeepPath(513).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  HKEY below = nullptr;
  // The handle already stands at level 512, so even a short name would make level 513.
  EXPECT_EQ(RegCreateKeyEx(key, "One", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
            ERROR_INVALID_PARAMETER);  // the depth counts from the root, not from the handle
  RegCloseKey(key);
}

// Write permission for the group or for others is enough to have the data refused, on the file or
// on its folder. The folder matters as much because whoever can write there can put another file
// in place of this one. The owner's own access stays intact in all four modes, so the refusal
// comes from the store's check and not from the file system.
TEST(RegistryFile, FileOrFolderOthersMayWriteIsRefused) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 8080));
  const std::string before = ReadText(MachineFile());
  const std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> cases = {
      {MachineFile(), std::filesystem::perms(0666)},
      {MachineFile(), std::filesystem::perms(0620)},
      {win::RegistryFolder(), std::filesystem::perms(0777)},
      {win::RegistryFolder(), std::filesystem::perms(0770)},
  };
  for (const auto& [path, mode] : cases) {
    // The mode is printed in decimal: 0666 shows as 438, 0620 as 400, 0777 as 511 and 0770 as 504.
    SCOPED_TRACE(path.string() + " " + std::to_string(static_cast<int>(mode)));
    // Saved so that it can be put back before the next case. Otherwise a file left at 0666 would
    // cause the refusal in the folder cases too, and these would prove nothing.
    const auto old = std::filesystem::status(path).permissions();
    std::filesystem::permissions(path, mode);
    DWORD port = 0;
    EXPECT_FALSE(win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", &port));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_READ, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_FALSE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 1));
    std::filesystem::permissions(path, old);
    EXPECT_EQ(ReadText(MachineFile()), before);
  }
  // The refusal lasts no longer than its cause: with the old modes back, the same process reads
  // the value again, and it is still 8080 and not the 1 that was tried.
  DWORD port = 0;
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", &port));
  EXPECT_EQ(port, 8080u);
}

TEST(RegistryFile, TextWrittenAsHexStillEndsInItsZero) {
  // Readers take REG_SZ data as a C string; a hand-made hex(1) form must not change that.
  WriteText(MachineFile(), "[Software\\X]\n\"Empty\"=hex(1):\n\"NoZero\"=hex(1):61,62\n");
  // Filled beforehand so that an empty result shows the value was read and not that the string was
  // left alone.
  std::string read = "stale";
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, "Software\\X", "Empty", &read));
  EXPECT_EQ(read, "");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &key), ERROR_SUCCESS);
  BYTE data[8];
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "NoZero", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The file lists two bytes, 61 and 62, yet the query returns three: the added zero counts in the
  // size as well.
  EXPECT_EQ(std::vector<BYTE>(data, data + size), (std::vector<BYTE>{'a', 'b', 0}));
  RegCloseKey(key);
}

TEST(RegistryFile, UnreadableFileReadsAsMissingAndIsNotOverwritten) {
  // A folder where the file should be cannot be read, even by root.
  std::filesystem::create_directories(MachineFile() / "inside");
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software"));
  // A write must not treat the unreadable file as an absent one, or it would start from an empty
  // registry and save that in its place.
  EXPECT_FALSE(win::RegWriteDword(HKEY_LOCAL_MACHINE, "Software\\X", "New", 6));
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  // The folder has content, so finding it still there shows that nothing was removed or moved over
  // it.
  EXPECT_TRUE(std::filesystem::exists(MachineFile() / "inside"));
}

// Both children add values to one key in one file. If loading and saving were not covered by a
// single lock, two writers could start from the same text and the later save would drop the
// other's value.
TEST(RegistryFile, TwoProcessesWritingOneKeyLoseNoValue) {
  constexpr int kWriters = 2;
  constexpr int kValuesEach = 150;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(registry_test::ForkChild([writer] {
      for (int i = 0; i < kValuesEach; ++i) {
        const std::string name = "W" + std::to_string(writer) + "-" + std::to_string(i);
        // The number tells its writer: the first uses 0 to 149 and the second 1000 to 1149, so a
        // value that ended up under the wrong name is not counted below.
        if (!win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, name,
                                static_cast<DWORD>(writer * 1000 + i)))
          return 1;
      }
      return 0;
    }));
  }
  // The children must have finished before the count starts. A child that had a write refused
  // returns 1, which shows here.
  for (const pid_t child : children)
    EXPECT_EQ(registry_test::WaitChild(child, std::chrono::seconds(60)), 0);

  int found = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      DWORD value = 0;
      const std::string name = "W" + std::to_string(writer) + "-" + std::to_string(i);
      if (win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, name, &value) &&
          value == static_cast<DWORD>(writer * 1000 + i)) {
        ++found;
      }
    }
  }
  EXPECT_EQ(found, kWriters * kValuesEach);
  // No temporary file may stay behind once the last writer is done.
  EXPECT_FALSE(std::filesystem::exists(win::RegistryFolder() / "HKLM.reg.tmp"));
}

TEST(RegistryFile, ReadModifyWriteFromSeveralProcessesLosesNoStep) {
  constexpr int kWriters = 4;
  constexpr int kStepsEach = 50;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(registry_test::ForkChild([] {
      for (int i = 0; i < kStepsEach; ++i) {
        // Reading and writing back happen inside one call, so no other process can step in
        // between. With a separate read and write, two processes could both read 7 and both store
        // 8, losing a step.
        const LONG rc =
            win::RegUpdateValues(HKEY_LOCAL_MACHINE, KESTREL_KEY, [](win::RegValues& values) {
              // The first step of all finds no Count and relies on this zero. The total must then
              // be 4 * 50 = 200.
              DWORD count = 0;
              values.GetDword("Count", &count);
              values.SetDword("Count", count + 1);
              return ERROR_SUCCESS;
            });
        if (rc != ERROR_SUCCESS) return 1;
      }
      return 0;
    }));
  }
  for (const pid_t child : children)
    EXPECT_EQ(registry_test::WaitChild(child, std::chrono::seconds(60)), 0);
  DWORD count = 0;
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Count", &count));
  EXPECT_EQ(count, static_cast<DWORD>(kWriters * kStepsEach));

  // A change that fails writes nothing, and its error comes back.
  EXPECT_EQ(win::RegUpdateValues(HKEY_LOCAL_MACHINE, KESTREL_KEY,
                                 [](win::RegValues& values) {
                                   // The change is made before the error is returned, so it has to
                                   // be thrown away and not just never begun: Count is still 200
                                   // afterwards.
                                   values.SetDword("Count", 0);
                                   return ERROR_INVALID_PARAMETER;
                                 }),
            ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Count", &count));
  EXPECT_EQ(count, static_cast<DWORD>(kWriters * kStepsEach));
}

TEST(RegistryFile, ReadersNeverSeeAHalfWrittenFile) {
  // Written before the fork, so the value exists for the reader from its first pass on and any
  // miss is a real one.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "10.0.0.1"));
  const pid_t writer = registry_test::ForkChild([] {
    // The padding makes the file larger and so gives a reader more chance to meet an unfinished
    // write; the number at its end makes the text differ from one write to the next.
    const std::string padding(4000, 'p');
    for (int i = 0; i < 200; ++i) {
      if (!win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Padding",
                               padding + std::to_string(i)))
        return 1;
    }
    return 0;
  });
  int misses = 0;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    // A failed read counts the same as wrong text, since a file cut short would be refused as
    // damaged and would not return a partial value.
    if (!win::RegReadString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", &text) ||
        text != "10.0.0.1")
      ++misses;
  }
  EXPECT_EQ(registry_test::WaitChild(writer, std::chrono::seconds(60)), 0);
  EXPECT_EQ(misses, 0);
}

}  // namespace
