#include "win/log_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "win/debug.h"
#include "win/message.h"

namespace win {

bool LogQueue::Add(std::string line) {
  std::lock_guard lock(m_lock);
  const std::size_t cost = CostOf(line);
  // Once a line is dropped every later one is too, so the note stands where the gap is.
  if (m_dropped > 0 || m_bytes + cost > m_limitBytes) {
    ++m_dropped;
    return false;
  }
  m_bytes += cost;
  m_lines.push_back(std::move(line));
  if (!m_wakePending) {
    m_wakePending = true;
    return true;
  }
  // Half full: a writer that lingers over its batch is told again, before lines are dropped.
  if (m_hurried || m_bytes < m_limitBytes / 2) return false;
  m_hurried = true;
  return true;
}

std::string LogQueue::RemoveHead() {
  std::string line;
  if (!m_lines.empty()) {
    line = std::move(m_lines.front());
    m_lines.pop_front();
    m_bytes -= CostOf(line);
  } else if (m_dropped > 0) {
    line = DroppedNote(m_dropped);
    m_dropped = 0;
  }
  if (m_lines.empty() && m_dropped == 0) Emptied();
  return line;
}

void LogQueue::TakeAll(std::vector<std::string>& lines) {
  std::lock_guard lock(m_lock);
  std::move(m_lines.begin(), m_lines.end(), std::back_inserter(lines));
  m_lines.clear();
  if (m_dropped > 0) lines.push_back(DroppedNote(m_dropped));
  m_dropped = 0;
  Emptied();
}

std::size_t LogQueue::QueuedBytes() const {
  std::lock_guard lock(m_lock);
  return m_bytes;
}

std::string LogQueue::DroppedNote(std::uint64_t count) {
  return ">>> [LOG] the log queue was full: dropped " + std::to_string(count) + " lines";
}

void LogQueue::Emptied() {
  m_bytes = 0;
  m_wakePending = false;
  m_hurried = false;
}

bool LogWriter::StartThread(std::function<DWORD()> body) {
  return m_thread.Start([body = std::move(body)](std::stop_token) { return body(); });
}

void LogWriter::EndThread() {
  if (!m_thread.IsRunning()) return;
  PostThreadMessage(m_thread.ThreadId(), WM_QUIT, 0, 0);
  m_thread.Join(INFINITE);
}

LogFiles& LogWriter::UseFiles(std::filesystem::path folder, std::string baseName, int count,
                              std::uint64_t limitBytes) {
  return m_files.emplace(std::move(folder), std::move(baseName), count, limitBytes);
}

std::filesystem::path LogWriter::CurrentFile() const {
  return m_files ? m_files->CurrentFile() : std::filesystem::path();
}

void LogWriter::CloseFile() {
  if (m_files) m_files->Close();
}

std::string LogWriter::FormatBanner(std::string_view format, std::string_view version,
                                    const std::filesystem::path& file) {
  const std::string stamp = LogTimeStamp();
  const std::string name = file.string();
  const std::string_view values[] = {stamp, version, name};
  std::string text;
  std::size_t next = 0;
  for (std::size_t at = 0;;) {
    const std::size_t mark = format.find("%s", at);
    if (mark == std::string_view::npos || next == std::size(values)) {
      text.append(format.substr(at));
      return text;
    }
    text.append(format.substr(at, mark - at));
    text.append(values[next++]);
    at = mark + 2;
  }
}

void LogWriter::WriteBanner(const char* format) {
  if (!IsFileOpen()) return;
  m_pending += FormatBanner(format, m_texts.version, m_files->CurrentFile());
  m_pending += "\r\n";
  Flush();
}

void LogWriter::WriteLine(std::string_view text) {
  if (AddLine(text)) Flush();
}

void LogWriter::Pump(UINT wakeMessage, const std::function<bool(WPARAM)>& accept, DWORD lingerMs) {
  // Lines queued before this writer ran have no wake-up of their own.
  WriteQueued(true);
  MSG msg;
  while (GetMessage(&msg)) {
    if (msg.message != wakeMessage) continue;
    // Lines that follow within the linger join this batch, so a steady trickle (a line or two
    // per request) wakes the writer once per linger, not once per line. Any message ends it.
    MSG next;
    const bool quit = lingerMs > 0 && GetMessageTimeout(&next, lingerMs) && next.message == WM_QUIT;
    WriteQueued(!accept || accept(msg.wParam));
    if (quit) return;
  }
}

void LogWriter::Drain() {
  while (WriteQueued(true)) {
  }
}

bool LogWriter::WriteToFile(std::string_view text) { return m_files->Write(text); }

bool LogWriter::WriteQueued(bool write) {
  m_batch.clear();
  m_queue.TakeAll(m_batch);
  if (m_batch.empty()) return false;
  if (write) WriteLines(m_batch);
  m_batch.clear();
  return true;
}

void LogWriter::WriteLines(const std::vector<std::string>& lines) { WriteEvery(lines); }

void LogWriter::WriteLines(const std::vector<std::string_view>& lines) { WriteEvery(lines); }

template <class Lines>
void LogWriter::WriteEvery(const Lines& lines) {
  if (!IsFileOpen()) return;
  // Counted by this writer within a batch; taken from the file once per batch, so a file
  // changed from outside still turns over in time.
  m_files->ReadLength();
  for (const std::string_view line : lines) {
    if (!line.empty() && !AddLine(line)) return;
    // A flood's batch is the whole queue: written in parts, it is not held twice over.
    if (m_pending.size() >= kWriteChunkBytes) Flush();
  }
  Flush();
}

bool LogWriter::AddLine(std::string_view text) {
  if (!IsFileOpen()) return false;
  if (m_files->IsFull(text.size(), m_pending.size())) {
    m_pending += FormatBanner(m_texts.closedBanner, m_texts.version, m_files->CurrentFile());
    m_pending += "\r\n";
    Flush();
    if (!m_files->TurnOver(m_texts.turnOverErrors)) return false;
    m_pending = FormatBanner(m_texts.reopenedBanner, m_texts.version, m_files->CurrentFile());
    m_pending += "\r\n";
  }
  AppendStampedLogLine(m_pending, text);
  return true;
}

void LogWriter::Flush() {
  if (m_pending.empty() || !IsFileOpen()) {
    m_pending.clear();
    return;
  }
  if (!WriteToFile(m_pending)) {
    const std::string error = std::string(m_texts.writeErrorPrefix) +
                              std::string(std::strerror(errno)).substr(0, 255) + "\n";
    OutputDebugStringA(error.c_str());
  }
  m_pending.clear();
}

}  // namespace win
