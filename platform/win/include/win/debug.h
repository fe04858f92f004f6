#pragma once
// Debugger output. Lines go to a sink: stderr when HARBORLINE_DEBUG is set, nowhere otherwise,
// and to a capture installed by a test.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

void OutputDebugStringA(const char* text);
void OutputDebugStringW(const WCHAR* text);
inline void OutputDebugString(const char* text) { OutputDebugStringA(text); }

namespace win {

using DebugSink = std::function<void(std::string_view)>;

// Replaces the capture sink for the whole process (empty function removes it). Thread-safe.
// A library that carries its own copy of this layer (a provider) has its own sink.
void SetDebugSink(DebugSink sink);

// Sends the debugger output of every copy of this layer in the process into a pipe, whose read
// end is returned (-1 on failure): the process's debugger, as a service that collects its
// providers' lines needs it. Call it before any thread starts, as it sets an environment
// variable, which a child process ignores. A line that finds the pipe full is dropped. With
// marks (no line feed in them), only output that holds one of them is written there: the
// reader's choice made before the write and the reader's wake-up, as most output is trace.
int RouteDebugOutputToPipe(const std::vector<std::string>& marks = {});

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
