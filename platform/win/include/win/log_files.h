#pragma once
// A numbered set of log files <folder>/<base><n>.log, n = 0 .. count-1, written one at a time:
// at start the writer takes the first free number, else the file written longest ago; a file
// about to pass the byte limit is closed and the next number (after the last comes 0) is made
// anew. The banners and error texts around these steps belong to each writer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "win/files.h"

namespace win {

// Local time as the log lines show it: "2006:02:16 09:05:07.042". The breakdown of the
// current second is kept per thread, so a stamp costs one clock read within a second.
std::string LogTimeStamp();
void AppendLogTimeStamp(std::string& out);

// <folder>/<baseName><number>.log
std::filesystem::path NumberedLogFile(const std::filesystem::path& folder,
                                      std::string_view baseName, int number);

// Appends "[<time stamp>]\t", the text and CR LF, each line break of the text stored as CR LF.
void AppendStampedLogLine(std::string& out, std::string_view text);

// What a writer tells the debugger output when it cannot make a file anew.
struct LogOpenErrors {
  const char* cannotDelete;  // as it stands
  const char* errorPrefix;   // then the system's error text, then cannotOpen
  const char* cannotOpen;
};

class LogFiles {
 public:
  LogFiles(std::filesystem::path folder, std::string baseName, int count, std::uint64_t limitBytes);
  LogFiles(const LogFiles&) = delete;
  LogFiles& operator=(const LogFiles&) = delete;

  std::filesystem::path FileOf(int number) const;
  // Creates the folder when it is missing; false when it cannot be made.
  bool MakeFolder() const;

  // The first number without a file, else the earliest-dated file (the lower number among
  // equals). A clock set back dates every file in the future; the earliest is reused all the same.
  int ChooseNumber() const;
  // Deletes the file of that number and creates it anew; on failure tells the debugger output
  // why and answers false.
  bool OpenAnew(int number, const LogOpenErrors& errors);
  // True when a line of that many characters could carry the file past the limit: each
  // character may take two bytes, and the line end two more. unwritten counts bytes the caller
  // holds for the file but has not written yet.
  bool IsFull(std::size_t lineLength, std::uint64_t unwritten = 0) const;
  // Closes the file and opens the next number anew. When that fails no file stays open and
  // the number stays.
  bool TurnOver(const LogOpenErrors& errors);

  bool IsOpen() const { return m_file.IsOpen(); }
  int Number() const { return m_nNumber; }
  // The file last opened, empty before; may be asked from any thread.
  std::filesystem::path CurrentFile() const;
  // Appends the line and CR LF; false on a write error (errno tells why).
  bool WriteLine(std::string_view line);
  // Appends whole lines, each ended CR LF; false on a write error (errno tells why).
  bool Write(std::string_view bytes);
  // The file's length as counted by this writer; ReadLength takes it from the file again, for
  // a file that was changed from outside or a write that failed half way.
  std::uint64_t Length() const { return m_length; }
  void ReadLength();
  void Close() { m_file.Close(); }

 private:
  const std::filesystem::path m_folder;
  const std::string m_baseName;
  const int m_nCount;
  const std::uint64_t m_limitBytes;
  AppendFile m_file;
  std::uint64_t m_length = 0;
  int m_nNumber = 0;
  mutable std::mutex m_nameLock;
  std::filesystem::path m_currentFile;
};

}  // namespace win
