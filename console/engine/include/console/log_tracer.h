#pragma once
// The log-writer thread: writes queued lines with a time stamp into one of the rotating files
// console0.log .. console29.log in the log folder, turning a file over before it passes the
// maximum size.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win/log_files.h"
#include "win/sync.h"
#include "win/thread.h"

// The exit code of a log thread that ended on WM_QUIT.
inline constexpr DWORD LOG_TRACER_EXIT_CODE = 9843;

inline constexpr const char* LOG_VERSION_TEXT = "Ver 1.3.5.7";

class CLogTracer {
 public:
  CLogTracer();
  virtual ~CLogTracer();
  CLogTracer(const CLogTracer&) = delete;
  CLogTracer& operator=(const CLogTracer&) = delete;

  // Starts the thread; it sets startupEvent once its file is open and it takes lines.
  bool CreateThread(std::shared_ptr<win::Event> startupEvent);
  DWORD ThreadId() const { return m_thread.ThreadId(); }
  // STILL_ACTIVE while the thread runs, else its exit code.
  DWORD GetExitCode() const { return m_thread.ExitCode(); }
  // True when the thread has ended within the bound.
  bool WaitForEnd(DWORD milliseconds) { return m_thread.Join(milliseconds); }

  // The thread's steps, also callable on the caller's own thread (tests).
  BOOL InitInstance();
  DWORD Run();
  DWORD ExitInstance();
  void WriteLine(std::string_view text);

  static std::string FormatTimeStamp();
  // The folder of the log files: "Log" under the root's log folder.
  static std::filesystem::path LogFolder();
  static std::filesystem::path FileName(int number);

  int FileNumber() const { return m_files ? m_files->Number() : 0; }
  bool IsFileOpen() const { return m_files && m_files->IsOpen(); }

 protected:
  // Appends one line (CRLF added) to the open file; false on a write error.
  virtual bool WriteToFile(std::string_view line);

 private:
  // Made at each start, with the file count and size settings of that moment.
  std::optional<win::LogFiles> m_files;
  std::shared_ptr<win::Event> m_startupEvent;
  win::Thread m_thread;
};
