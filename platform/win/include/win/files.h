#pragma once
// File helpers over std::filesystem and POSIX.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace win {

bool FileExists(const std::filesystem::path& path);
bool FolderExists(const std::filesystem::path& path);
// Modification time in nanoseconds since the epoch; nullopt when the file cannot be read.
std::optional<std::int64_t> FileModificationTime(const std::filesystem::path& path);
// Creates the folder and its missing parents, each with mode 0700; true when it exists after.
bool CreateFolder(const std::filesystem::path& path);
bool DeleteFileAt(const std::filesystem::path& path);
std::optional<std::uint64_t> FileLength(const std::filesystem::path& path);

// An append-only text file whose lines end in CRLF, as the log files are written.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Creates the file anew (truncating) when truncate is set, else opens it for appending.
  bool Open(const std::filesystem::path& path, bool truncate);
  bool IsOpen() const { return m_fd >= 0; }
  bool WriteLine(std::string_view line);  // appends line + "\r\n"
  // Appends the bytes with as few writes as the system allows; false on an error (errno tells why).
  bool Write(std::string_view bytes);
  std::uint64_t Length() const;
  void Close();

 private:
  int m_fd = -1;
};

}  // namespace win
