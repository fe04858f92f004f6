#include "win/debug.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "win/text.h"

namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const win::DebugSink> sink;
};

SinkSlot& Slot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

std::shared_ptr<const win::DebugSink> CurrentSink() {
  SinkSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  return slot.sink;
}

std::shared_ptr<const win::DebugSink> ExchangeSink(std::shared_ptr<const win::DebugSink> sink) {
  SinkSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  slot.sink.swap(sink);
  return sink;
}

bool ToStderr() {
  const char* flag = std::getenv("HARBORLINE_DEBUG");
  return flag && *flag;
}

// "<process id>:<descriptor>", so that a child that inherits the variable does not write into
// whatever its own descriptor of that number is.
constexpr const char* kPipeVariable = "HARBORLINE_DEBUG_PIPE";

int DebugPipe() {
  const char* value = std::getenv(kPipeVariable);
  if (!value) return -1;
  long pid = 0;
  int fd = -1;
  if (std::sscanf(value, "%ld:%d", &pid, &fd) != 2 || pid != static_cast<long>(::getpid()))
    return -1;
  return fd;
}

void Emit(std::string_view text) {
  if (const int fd = DebugPipe(); fd >= 0) {
    // Each output is one line there; one write of at most PIPE_BUF bytes is never mixed with
    // another thread's.
    std::string line(text.substr(0, PIPE_BUF - 1));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  }
  if (ToStderr()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  // Called outside the slot's lock, so a sink may itself write debugger output.
  if (auto sink = CurrentSink()) (*sink)(text);
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (text) Emit(text);
}

void OutputDebugStringW(const WCHAR* text) {
  if (text) Emit(win::Utf16ToUtf8(std::u16string_view(text, win::WcsLen(text))));
}

namespace win {

int RouteDebugOutputToPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string value = std::to_string(::getpid()) + ":" + std::to_string(fds[1]);
  ::setenv(kPipeVariable, value.c_str(), 1);
  return fds[0];
}

void SetDebugSink(DebugSink sink) {
  ExchangeSink(sink ? std::make_shared<const DebugSink>(std::move(sink)) : nullptr);
}

struct DebugCapture::Impl {
  mutable std::mutex mutex;
  std::string text;
  std::shared_ptr<const DebugSink> previous;
};

DebugCapture::DebugCapture() : m_impl(std::make_shared<Impl>()) {
  std::weak_ptr<Impl> weak = m_impl;
  auto sink = std::make_shared<const DebugSink>([weak](std::string_view text) {
    if (auto impl = weak.lock()) {
      std::lock_guard guard(impl->mutex);
      impl->text.append(text);
    }
  });
  m_impl->previous = ExchangeSink(std::move(sink));
}

DebugCapture::~DebugCapture() { ExchangeSink(std::move(m_impl->previous)); }

std::string DebugCapture::Text() const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->text;
}

bool DebugCapture::Contains(std::string_view needle) const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->text.find(needle) != std::string::npos;
}

}  // namespace win
