#pragma once
// The line handler's line devices in the order of creation. The list holds a share of each
// device; every find takes the list's lock and hands out a share of its own, so a device found
// here stays usable while the table is reset under it.
#include <string>
#include <vector>

#include "provider/tapi_line_device.h"
#include "win/sync.h"

class KSPDeviceList {
 public:
  void Add(KSPTapiLineDevicePtr device);
  void RemoveAll();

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

  // Recursive; held by the line handler while it changes the list and its index together.
  void Lock() const { m_lock.Lock(); }
  void Unlock() const { m_lock.Unlock(); }

 private:
  template <class Match>
  KSPTapiLineDevicePtr FindFirst(Match match) const;

  mutable win::CriticalSection m_lock;
  std::vector<KSPTapiLineDevicePtr> m_devices;
};
