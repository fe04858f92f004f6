#include "win/log_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "win/clock.h"
#include "win/debug.h"

namespace win {

std::string LogTimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d.%03d", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

std::filesystem::path NumberedLogFile(const std::filesystem::path& folder, std::string_view baseName,
                                      int number) {
  return folder / (std::string(baseName) + std::to_string(number) + ".log");
}

std::string StampedLogLine(std::string_view text) {
  std::string line = "[" + LogTimeStamp() + "]\t";
  line.reserve(line.size() + text.size());
  for (char c : text) {
    if (c == '\n') line += '\r';
    line += c;
  }
  return line;
}

LogFiles::LogFiles(std::filesystem::path folder, std::string baseName, int count,
                   std::uint64_t limitBytes)
    : m_folder(std::move(folder)),
      m_baseName(std::move(baseName)),
      m_nCount(std::max(1, count)),
      m_limitBytes(limitBytes) {}

std::filesystem::path LogFiles::FileOf(int number) const {
  return NumberedLogFile(m_folder, m_baseName, number);
}

bool LogFiles::MakeFolder() const { return FolderExists(m_folder) || CreateFolder(m_folder); }

int LogFiles::ChooseNumber() const {
  std::optional<std::int64_t> earliest;
  int chosen = 0;
  for (int number = 0; number < m_nCount; ++number) {
    const std::filesystem::path file = FileOf(number);
    if (!FileExists(file)) return number;
    // A file whose time cannot be read counts as the oldest.
    const std::int64_t modified = FileModificationTime(file).value_or(0);
    if (!earliest || modified < *earliest) {
      earliest = modified;
      chosen = number;
    }
  }
  return chosen;
}

bool LogFiles::OpenAnew(int number, const LogOpenErrors& errors) {
  const std::filesystem::path file = FileOf(number);
  if (FileExists(file) && !DeleteFileAt(file)) {
    OutputDebugStringA(errors.cannotDelete);
    return false;
  }
  if (!m_file.Open(file, true)) {
    const std::string text = std::string(errors.errorPrefix) + std::strerror(errno) + errors.cannotOpen;
    OutputDebugStringA(text.c_str());
    return false;
  }
  m_nNumber = number;
  std::lock_guard lock(m_nameLock);
  m_currentFile = file;
  return true;
}

bool LogFiles::IsFull(std::size_t lineLength) const {
  return m_file.Length() + 2 * static_cast<std::uint64_t>(lineLength) + 2 > m_limitBytes;
}

bool LogFiles::TurnOver(const LogOpenErrors& errors) {
  m_file.Close();
  return OpenAnew(m_nNumber >= m_nCount - 1 ? 0 : m_nNumber + 1, errors);
}

std::filesystem::path LogFiles::CurrentFile() const {
  std::lock_guard lock(m_nameLock);
  return m_currentFile;
}

bool LogFiles::WriteLine(std::string_view line) { return m_file.WriteLine(line); }

}  // namespace win
