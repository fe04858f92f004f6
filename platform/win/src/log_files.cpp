/*
 * Writes logs to a fixed ring of numbered files and formats the time stamps for their lines. The
 * caller makes the folder, picks a number, opens that file anew, and turns over to the next number
 * once the size check says the file is full. The length is counted in memory as writes succeed, so
 * that check needs no system call.
 */
#include "win/log_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "win/debug.h"

namespace win {

namespace {

// "2006:02:16 09:05:07" of one second.
struct SecondText {
  std::int64_t second = -1;
  char text[32] = {};
  std::size_t length = 0;
};

}  // namespace

void AppendLogTimeStamp(std::string& out) {
  // The date and time text is rebuilt only when the second changes; lines within one second reuse
  // it and add just their milliseconds. Being per thread, it needs no lock.
  thread_local SecondText cache;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cache.second) {
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int length = std::snprintf(cache.text, sizeof cache.text, "%04d:%02d:%02d %02d:%02d:%02d",
                                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec);
    // snprintf returns the length it wanted, which can exceed the buffer, so it is capped at the
    // 31 characters that fit.
    cache.length =
        length > 0 ? std::min(static_cast<std::size_t>(length), sizeof cache.text - 1) : 0;
    cache.second = now.tv_sec;
  }
  const long ms = now.tv_nsec / 1000000;
  out.append(cache.text, cache.length);
  // Padded to three digits: 47 ms gives ".047".
  const char fraction[4] = {'.', static_cast<char>('0' + ms / 100),
                            static_cast<char>('0' + ms / 10 % 10),
                            static_cast<char>('0' + ms % 10)};
  out.append(fraction, sizeof fraction);
}

std::string LogTimeStamp() {
  std::string stamp;
  AppendLogTimeStamp(stamp);
  return stamp;
}

std::filesystem::path NumberedLogFile(const std::filesystem::path& folder,
                                      std::string_view baseName, int number) {
  return folder / (std::string(baseName) + std::to_string(number) + ".log");
}

void AppendStampedLogLine(std::string& out, std::string_view text) {
  out += '[';
  AppendLogTimeStamp(out);
  out += "]\t";
  // Line feeds become CR LF and only the first line carries the stamp: "a\nb" ends up as a stamped
  // "a", then a bare "b". Empty text still gives a stamped line.
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    out.append(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    out += "\r\n";
    at = end + 1;
  }
  out += "\r\n";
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
    // A gap in the numbers is taken before any existing file is given up.
    if (!FileExists(file)) return number;
    // A file whose time cannot be read counts as the oldest.
    const std::int64_t modified = FileModificationTime(file).value_or(0);
    // With equal times the lower number stays chosen.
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
    const std::string text =
        std::string(errors.errorPrefix) + std::strerror(errno) + errors.cannotOpen;
    OutputDebugStringA(text.c_str());
    return false;
  }
  m_length = 0;
  m_nNumber = number;
  // The lock covers only the name, which CurrentFile reads; the length and number are set outside
  // it.
  std::lock_guard lock(m_nameLock);
  m_currentFile = file;
  return true;
}

bool LogFiles::IsFull(std::size_t lineLength, std::uint64_t unwritten) const {
  // Twice the line length leaves room for line feeds growing to CR LF, and 2 for the line's end.
  // With a limit of 1000, 700 written and 100 waiting, a 99-byte line gives exactly 1000 and fits;
  // 100 bytes give 1002 and do not.
  return m_length + unwritten + 2 * static_cast<std::uint64_t>(lineLength) + 2 > m_limitBytes;
}

bool LogFiles::TurnOver(const LogOpenErrors& errors) {
  m_file.Close();
  // Three files go 0, 1, 2, 0; a single file is emptied and used again. On failure the number
  // stays, but no file is open, so writes fail.
  return OpenAnew(m_nNumber >= m_nCount - 1 ? 0 : m_nNumber + 1, errors);
}

std::filesystem::path LogFiles::CurrentFile() const {
  std::lock_guard lock(m_nameLock);
  return m_currentFile;
}

bool LogFiles::WriteLine(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  return Write(bytes);
}

bool LogFiles::Write(std::string_view bytes) {
  if (m_file.Write(bytes)) {
    m_length += bytes.size();
    return true;
  }
  const int error = errno;
  // A failed write may have stored some bytes, so the length is read back from the file. errno is
  // kept across that call for the caller.
  ReadLength();
  errno = error;
  return false;
}

void LogFiles::ReadLength() { m_length = m_file.Length(); }

}  // namespace win
