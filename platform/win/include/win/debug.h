#pragma once
// Debugger output. Lines go to a sink: stderr when HARBORLINE_DEBUG is set, nowhere otherwise,
// and to a capture installed by a test.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win/types.h"

void OutputDebugStringA(const char* text);
void OutputDebugStringW(const WCHAR* text);
inline void OutputDebugString(const char* text) { OutputDebugStringA(text); }

namespace win {

using DebugSink = std::function<void(std::string_view)>;

// Replaces the capture sink for the whole process (empty function removes it). Thread-safe.
void SetDebugSink(DebugSink sink);

// Collects debugger output while alive; for tests.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  std::string Text() const;  // everything captured so far, in order
  bool Contains(std::string_view needle) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace win
