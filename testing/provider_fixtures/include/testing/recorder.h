#pragma once
// Records what the provider reports to TAPI: line events through a LINEEVENT procedure and
// completions through an ASYNC_COMPLETION procedure.
#include <cstring>
#include <string>
#include <vector>

#include "tapi/tspi.h"

namespace provider_test {

struct LineMessage {
  HTAPILINE htLine;
  HTAPICALL htCall;
  DWORD dwMsg;
  DWORD_PTR dwParam1;
  DWORD_PTR dwParam2;
  DWORD_PTR dwParam3;
};

struct Completion {
  DRV_REQUESTID dwRequestID;
  LONG lResult;
};

// Everything recorded since the last Clear.
std::vector<LineMessage> Messages();
std::vector<Completion> Completions();
void Clear();

// The htCall the recorder writes back for LINE_NEWCALL, as the telephony service does.
inline constexpr HTAPICALL kNewCallHandle = 0x321;

void RecordLineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD dwMsg, DWORD_PTR dwParam1,
                     DWORD_PTR dwParam2, DWORD_PTR dwParam3);
void RecordCompletion(DRV_REQUESTID dwRequestID, LONG lResult);

// Queued command payloads since the last call (or since the program started).
std::vector<std::vector<BYTE>> TakeCommands();

}  // namespace provider_test

namespace provider_test {

// A zero-filled variable-size TAPI structure of totalSize bytes with a canary behind it.
template <class T>
class VarStruct {
 public:
  explicit VarStruct(DWORD totalSize) : m_size(totalSize), m_storage(totalSize / 4 + 8, 0) {
    auto* bytes = reinterpret_cast<BYTE*>(m_storage.data());
    for (std::size_t i = totalSize; i < m_storage.size() * 4; ++i) bytes[i] = 0xA5;
    reinterpret_cast<DWORD*>(bytes)[0] = totalSize;
  }
  T* get() { return reinterpret_cast<T*>(m_storage.data()); }
  T* operator->() { return get(); }
  const BYTE* bytes() const { return reinterpret_cast<const BYTE*>(m_storage.data()); }
  // True while nothing was written behind dwTotalSize.
  bool CanaryIntact() const {
    for (std::size_t i = m_size; i < m_storage.size() * 4; ++i) {
      if (bytes()[i] != 0xA5) return false;
    }
    return true;
  }
  std::u16string WideAt(DWORD offset) const {
    std::u16string text;
    for (DWORD at = offset;; at += 2) {
      char16_t c;
      std::memcpy(&c, bytes() + at, 2);
      if (c == 0) return text;
      text.push_back(c);
    }
  }

 private:
  DWORD m_size;
  std::vector<DWORD> m_storage;
};

}  // namespace provider_test
