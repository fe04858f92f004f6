#pragma once
// A text field that one thread writes while others read it (a line's redirect target, forward
// destination and the like).
#include <mutex>
#include <string>

class KSPSharedText {
 public:
  std::string Get() const {
    std::lock_guard guard(m_lock);
    return m_text;
  }
  void Set(std::string text) {
    std::lock_guard guard(m_lock);
    m_text = std::move(text);
  }
  bool IsEmpty() const {
    std::lock_guard guard(m_lock);
    return m_text.empty();
  }

 private:
  mutable std::mutex m_lock;
  std::string m_text;
};
