/*
 * Turns the calls made on an event sink into lines of text that a test can compare as a whole
 * list. EventNotHandled visits the record variant, the Describe overload for that record type
 * chains calls on a Fields object, and Record appends the finished line under the mutex and wakes
 * waiting tests. Calls and WaitForCalls read the list under the same mutex. The two public
 * settings are plain ints outside that lock, so a test should set them before the events that
 * depend on them arrive.
 */
#pragma once
// A sink that keeps every call it gets as one line of text: the device download calls with
// their arguments, and each event as its operation's name and the record it came with. A
// record is written as its device number, then every field that is not empty or 0 as
// name=value (texts in single quotes, text lists in braces, blocks as [hex]). The header's line
// byte and most of the status snapshot are left out: the decoding tests look at those. Safe to
// read from the test's thread while the event handler thread calls it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "link/event_sink.h"

namespace event_handler_test {

// Gives two upper-case digits per byte with single spaces between, so the bytes 2 and 255 become
// "02 FF". A length of 0 gives an empty text and never reads the pointer.
inline std::string Hex(const BYTE* bytes, int length) {
  std::string text;
  // Holds exactly a space, two digits and the terminating zero.
  char pair[4];
  for (int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%s%02X", i == 0 ? "" : " ", bytes[i]);
    text += pair;
  }
  return text;
}

inline std::string Hex(const std::vector<BYTE>& bytes) {
  return Hex(bytes.data(), static_cast<int>(bytes.size()));
}

// The fields of a record that are set, as name=value.
class Fields {
 public:
  // The number is written even when it is empty, so each description starts with a quoted text, if
  // only ''.
  explicit Fields(const KSPVRXEvent& record) : m_text("'" + record.m_number.m_strText + "'") {}

  // A field of 0 leaves no trace, so an expected text cannot tell a 0 that was decoded from a
  // field never set.
  Fields& operator()(const char* name, int value) {
    return value == 0 ? *this : Add(name, std::to_string(value));
  }
  Fields& operator()(const char* name, const std::string& text) {
    return text.empty() ? *this : Add(name, "'" + text + "'");
  }
  // Goes through the text overload, so a device without a number is left out too.
  Fields& operator()(const char* name, const KSPDeviceNumber& device) {
    return (*this)(name, device.m_strText);
  }
  Fields& operator()(const char* name, const std::vector<BYTE>& block) {
    return block.empty() ? *this : Add(name, "[" + Hex(block) + "]");
  }
  // Only an empty list is left out; an empty text inside a list is kept as ''. After the first
  // entry joined holds at least its two quotes, so testing it for empty places the comma correctly
  // even then.
  Fields& operator()(const char* name, const std::vector<std::string>& texts) {
    if (texts.empty()) return *this;
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "'" : ", '") + t + "'";
    return Add(name, "{" + joined + "}");
  }

  // The reference points into this object. The Describe overloads return by value, so the text is
  // copied before their temporary Fields is destroyed.
  const std::string& Text() const { return m_text; }

 private:
  // The separator can always come first because m_text already begins with the device number.
  // Returning the object itself is what lets the calls be chained.
  Fields& Add(const char* name, const std::string& value) {
    m_text += std::string(", ") + name + "=" + value;
    return *this;
  }

  std::string m_text;
};

// The records share this base, so a record type without an overload of its own would still
// compile, but would be described by its number alone.
inline std::string Describe(const KSPVRXEvent& r) { return Fields(r).Text(); }
inline std::string Describe(const KSPVRXPartyEvent& r) {
  return Fields(r)("other", r.m_other)("value", r.m_nValue).Text();
}
inline std::string Describe(const KSPVRXFailedEvent& r) {
  return Fields(r)("reason", r.m_nReason)("other", r.m_other).Text();
}
inline std::string Describe(const KSPVRXDivertedEvent& r) {
  return Fields(r)("second", r.m_second)("third", r.m_third)("digits", r.m_strDigits)("reason",
                                                                                      r.m_nReason)
      .Text();
}
// The order of the chain is the order in the expected texts. With only two fields set, a record
// for 203 reads '203', alerting='202', callReason=4.
inline std::string Describe(const KSPVRXDeliveredEvent& r) {
  return Fields(r)("alerting", r.m_alerting)("forwarding", r.m_forwarding)(
             "dnisDigits", r.m_strDNISDigits)("dnisName", r.m_strDNISName)(
             "aniDigits", r.m_strANIDigits)("aniName", r.m_strANIName)(
             "callReason", r.m_nCallReason)("groupReason", r.m_nGroupReason)("groupDevice",
                                                                             r.m_groupDevice)
      .Text();
}
inline std::string Describe(const KSPVRXTransferEvent& r) {
  return Fields(r)("held", r.m_held)("active", r.m_activeDestination)("mode", r.m_nMode)(
             "ani", r.m_strANI)("dnis", r.m_strDNIS)
      .Text();
}
inline std::string Describe(const KSPVRXBusyEvent& r) {
  return Fields(r)("second", r.m_second)("third", r.m_third)("forwardType", r.m_nForwardType)(
             "calledDigits", r.m_strCalledDigits)("calledName", r.m_strCalledName)(
             "string3", r.m_strString3)("string4", r.m_strString4)("busyReason", r.m_nBusyReason)
      .Text();
}
inline std::string Describe(const KSPVRXDNISEvent& r) {
  return Fields(r)("trunk", r.m_trunk)("dnis", r.m_strDNIS)("callerID", r.m_strCallerID).Text();
}
inline std::string Describe(const KSPVRXDeviceEvent& r) {
  return Fields(r)("type", r.m_nDeviceType)("line", r.m_nLine).Text();
}
inline std::string Describe(const KSPVRXCallbackSetEvent& r) {
  return Fields(r)("option", r.m_nOption)("other", r.m_other).Text();
}
inline std::string Describe(const KSPVRXCallbackEvent& r) {
  return Fields(r)("other", r.m_other).Text();
}
inline std::string Describe(const KSPVRXDTMFEvent& r) {
  return Fields(r)("option", r.m_nOption).Text();
}
inline std::string Describe(const KSPVRXStationLockEvent& r) {
  return Fields(r)("lockState", r.m_nLockState)("device", r.m_device).Text();
}
inline std::string Describe(const KSPVRXVacantStationMessageEvent& r) {
  return Fields(r)("message", r.m_byMessage)("text", r.m_strText).Text();
}
// The page zone is a single character. A zero character becomes an empty text and is left out;
// otherwise the text would contain a zero byte.
inline std::string Describe(const KSPVRXParkedEvent& r) {
  return Fields(r)("other", r.m_other)("pageZone",
                                       std::string(r.m_chPageZone ? 1 : 0, r.m_chPageZone))
      .Text();
}
inline std::string Describe(const KSPVRXDeviceModifiedEvent& r) {
  return Fields(r)("newNumber", r.m_newNumber).Text();
}
inline std::string Describe(const KSPVRXDirectedParkedEvent& r) {
  return Fields(r)("second", r.m_second)("third", r.m_third).Text();
}
inline std::string Describe(const KSPVRXRegisterToVLEvent& r) {
  return Fields(r)("result", r.m_nResult).Text();
}
inline std::string Describe(const KSPVRXIMResponseEvent& r) {
  return Fields(r)("result", r.m_nResult).Text();
}
inline std::string Describe(const KSPVRXIMEvent& r) {
  return Fields(r)("kind", r.m_nKind)("other", r.m_other)("textLength", r.m_nTextLength)(
             "data", r.m_vecData)
      .Text();
}
// The sub-code is shown as a character and is always present, because a text of length one is
// never empty. Of the snapshot only the fields from status9 on are written, and its name is
// labelled snapshotName to keep it apart from the record's own name.
inline std::string Describe(const KSPVRXQueryResponseEvent& r) {
  const KSPVRXStatusSnapshot& s = r.m_snapshot;
  return Fields(r)("subCode", std::string(1, static_cast<char>(r.m_nSubCode)))(
             "texts", r.m_vecTexts)("state", r.m_nState)("count", r.m_nCount)(
             "forwardType", r.m_nForwardType)("destination", r.m_strDestination)(
             "calls", r.m_nCalls)("callState", r.m_nCallState)("name", r.m_strName)(
             "index", r.m_nIndex)("memberCount", r.m_nMemberCount)(
             "moreSegments", r.m_nMoreSegments)("updateKind", r.m_nUpdateKind)(
             "subType", r.m_nSubType)("recordPresent", r.m_nRecordPresent)(
             "moreRecords", r.m_nMoreRecords)("block", r.m_vecBlock)("status9", s.m_nStatus9)(
             "device16", s.m_device16)("snapshotName", s.m_strName)("senders", s.m_vecSenders)(
             "lockStatePresent", s.m_bLockStatePresent)("extraPresent", s.m_bExtraPresent)
      .Text();
}
inline std::string Describe(const KSPVRXConfiraInfoDownloadEvent& r) {
  return Fields(r)("blockType", r.m_nBlockType)("messageId", r.m_nMessageId)(
             "firstSegment", r.m_nFirstSegment)("segmentMarker", r.m_nSegmentMarker)(
             "value", r.m_nValue)("body", r.m_vecBody)
      .Text();
}

class RecordingSink : public KSPEventSink {
 public:
  int m_nDeviceIDBase = 0;
  // What EventNotHandled answers for a Transfer; other kinds get 1.
  int m_nTransferResult = 1;

  // Returns a copy made under the lock, so a test can walk through it while the handler thread
  // goes on adding calls.
  std::vector<std::string> Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }

  // Waits until count calls have been made, at most bound.
  bool WaitForCalls(std::size_t count,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) const {
    std::unique_lock lock(m_lock);
    // The condition is checked before waiting, so calls made earlier count. More calls than asked
    // for also satisfy it, which is why tests compare the full list afterwards. The result is
    // false if the bound passes first.
    return m_changed.wait_for(lock, bound, [&] { return m_calls.size() >= count; });
  }

  void AddLineDevice(const std::string& number, int deviceType, int lineByte) override {
    Record("AddLineDevice('" + number + "', " + std::to_string(deviceType) + ", " +
           std::to_string(lineByte) + ")");
  }
  void IncrementDownloadRecordCount() override { Record("IncrementDownloadRecordCount()"); }
  // Not recorded, so a handler that merely asks for the base leaves the call list unchanged.
  int GetDeviceIDBase() const override { return m_nDeviceIDBase; }

  int EventNotHandled(KSPEventKind kind, const KSPVRXEventRecord& record) override {
    // The generic lambda is compiled once for each record type in the variant, which selects the
    // Describe overload at compile time. The text is built before Record takes the lock.
    const std::string fields = std::visit([](const auto& r) { return Describe(r); }, record);
    Record(std::string(KSPEventKindName(kind)) + "(" + fields + ")");
    return kind == KSPEventKind::Transfer ? m_nTransferResult : 1;
  }

 private:
  void Record(std::string line) {
    {
      // The inner block releases the lock before the notification, so a woken waiter does not run
      // straight into a mutex still held here.
      std::lock_guard lock(m_lock);
      m_calls.push_back(std::move(line));
    }
    m_changed.notify_all();
  }

  // Mutable because the const methods Calls and WaitForCalls have to lock and wait.
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_calls;
};

}  // namespace event_handler_test
