#include "console/trace_log.h"

CLogLineQueue g_LogLineQueue;

void CLogLineQueue::AddTail(const std::string& text) {
  win::ScopedLock lock(m_lock);
  m_lines.push_back(text);
}

void CLogLineQueue::Lock() { m_lock.Lock(); }

void CLogLineQueue::Unlock() { m_lock.Unlock(); }

std::string CLogLineQueue::RemoveHead() {
  if (m_lines.empty()) return std::string();
  std::string line = std::move(m_lines.front());
  m_lines.pop_front();
  return line;
}

bool CLogLineQueue::IsEmpty() const { return m_lines.empty(); }
