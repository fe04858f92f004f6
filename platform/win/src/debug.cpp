#include "win/debug.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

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

void Emit(std::string_view text) {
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
