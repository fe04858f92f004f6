#pragma once
// tapisrv's log: every line goes to stderr at once and, through the log writer, time-stamped into
// the numbered files tapisrv0.log .. tapisrv9.log of the folder tapisrv under the log folder.
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "win/log_writer.h"
#include "win/sync.h"

namespace tapi {

class ServiceLog : private win::LogWriter {
 public:
  explicit ServiceLog(std::filesystem::path folder);
  ~ServiceLog() override;
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // Opens a file and starts the writer; false when no file could be opened (lines then go to
  // stderr only).
  bool Start();
  // Writes what is queued and closes the file.
  void Stop();
  // One line, without its line end.
  void Write(std::string_view line);

  using win::LogWriter::CurrentFile;

 private:
  win::LogQueue m_queue;
  win::LogFiles& m_files;
  win::Event m_started{true, false};
  std::atomic<bool> m_running{false};  // lines are written from any thread
};

// win::LogFolder()/tapisrv
std::filesystem::path ServiceLogFolder();

}  // namespace tapi
