#pragma once
// The line handler's line devices in the order of creation, and for numbers 1 to 9999 a direct
// index. The list holds a share of each device; every find takes the list's lock and hands out
// a share of its own, so a device found here stays usable while the table is reset under it.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "provider/number_text.h"
#include "provider/tapi_line_device.h"

class KSPDeviceList {
 public:
  // Into the list, and into the index when its number is a plain 1 to 9999.
  void Add(KSPTapiLineDevicePtr device);
  // Empties the list and the index together; the devices go once no finder holds them.
  void RemoveAll();

  // The index entry of a plain number 1 to 9999 (see KSPIndexedNumber).
  KSPTapiLineDevicePtr FindByIndex(int index) const;

  KSPTapiLineDevicePtr FindByLineHandle(HDRVLINE hdLine) const;
  KSPTapiLineDevicePtr FindByCall(HDRVCALL hdCall) const;
  // A device with a call to number that is not ONHOLD and with a conference call.
  KSPTapiLineDevicePtr FindConferenceLine(const std::string& number) const;
  KSPTapiLineDevicePtr FindByNumber(const std::string& number) const;
  KSPTapiLineDevicePtr FindByDeviceID(DWORD deviceID) const;
  KSPTapiLineDevicePtr FindWithCallTo(const std::string& number) const;
  KSPTapiLineDevicePtr FindByRedirectTarget(const std::string& number) const;
  int GetCount() const;
  std::vector<KSPTapiLineDevicePtr> Snapshot() const;

 private:
  template <class Match>
  KSPTapiLineDevicePtr FindFirst(Match match) const;

  mutable std::mutex m_lock;
  std::vector<KSPTapiLineDevicePtr> m_devices;
  std::array<KSPTapiLineDevicePtr, KSP_MAX_INDEXED_NUMBER + 1> m_index;
};
