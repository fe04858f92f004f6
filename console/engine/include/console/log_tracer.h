#pragma once
// The log-writer thread: writes queued lines with a time stamp into one of the rotating files
// console0.log .. console29.log in the log folder, turning a file over before it passes the
// maximum size. The writing itself is win::LogWriter's; WriteToFile is where every byte goes.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "win/log_writer.h"
#include "win/sync.h"

// The exit code of a log thread that ended on WM_QUIT.
inline constexpr DWORD LOG_TRACER_EXIT_CODE = 9843;

inline constexpr const char* LOG_VERSION_TEXT = "Ver 1.3.5.7";

class CLogTracer : protected win::LogWriter {
 public:
  CLogTracer();
  ~CLogTracer() override;
  CLogTracer(const CLogTracer&) = delete;
  CLogTracer& operator=(const CLogTracer&) = delete;

  // Starts the thread; it sets startupEvent once its file is open and it takes lines.
  bool CreateThread(std::shared_ptr<win::Event> startupEvent);
  DWORD ThreadId() const { return win::LogWriter::ThreadId(); }
  // STILL_ACTIVE while the thread runs, else its exit code.
  DWORD GetExitCode() const { return ExitCode(); }
  // True when the thread has ended within the bound.
  bool WaitForEnd(DWORD milliseconds) { return Join(milliseconds); }

  // The thread's steps, also callable on the caller's own thread (tests).
  BOOL InitInstance();
  DWORD Run();
  DWORD ExitInstance();
  void WriteLine(std::string_view text) { win::LogWriter::WriteLine(text); }

  static std::string FormatTimeStamp();
  // The folder of the log files: "Log" under the root's log folder.
  static std::filesystem::path LogFolder();
  static std::filesystem::path FileName(int number);

  int FileNumber() const { return win::LogWriter::FileNumber(); }
  bool IsFileOpen() const { return win::LogWriter::IsFileOpen(); }

 private:
  std::shared_ptr<win::Event> m_startupEvent;
};
