#include "provider/device_list.h"

void KSPDeviceList::Add(KSPTapiLineDevicePtr device) {
  if (!device) return;
  win::ScopedLock guard(m_lock);
  m_devices.push_back(std::move(device));
}

void KSPDeviceList::RemoveAll() {
  std::vector<KSPTapiLineDevicePtr> removed;
  {
    win::ScopedLock guard(m_lock);
    removed.swap(m_devices);
  }
}

template <class Match>
KSPTapiLineDevicePtr KSPDeviceList::FindFirst(Match match) const {
  win::ScopedLock guard(m_lock);
  for (const KSPTapiLineDevicePtr& device : m_devices) {
    if (match(*device)) return device;
  }
  return nullptr;
}

KSPTapiLineDevicePtr KSPDeviceList::FindByLineHandle(HDRVLINE hdLine) const {
  return FindFirst(
      [hdLine](const KSPTapiLineDevice& device) { return device.GetDriverLineHandle() == hdLine; });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByCall(HDRVCALL hdCall) const {
  return FindFirst([hdCall](const KSPTapiLineDevice& device) {
    return device.GetCallCount() > 0 && device.FindCall(hdCall) != nullptr;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindConferenceLine(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    const KSPTapiCallPtr call = device.FindCallByNumber(number);
    return call && call->GetCallState() != LINECALLSTATE_ONHOLD &&
           device.FindCallByNumber(KSP_CONFERENCE_CALL_PARTY) != nullptr;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByNumber(const std::string& number) const {
  return FindFirst(
      [&number](const KSPTapiLineDevice& device) { return device.GetDeviceNumber() == number; });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByDeviceID(DWORD deviceID) const {
  return FindFirst(
      [deviceID](const KSPTapiLineDevice& device) { return device.GetDeviceID() == deviceID; });
}

KSPTapiLineDevicePtr KSPDeviceList::FindWithCallTo(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    return device.FindCallByNumber(number) != nullptr;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByRedirectTarget(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    return device.m_strRedirectTarget.Get() == number;
  });
}

int KSPDeviceList::GetCount() const {
  win::ScopedLock guard(m_lock);
  return static_cast<int>(m_devices.size());
}

std::vector<KSPTapiLineDevicePtr> KSPDeviceList::Snapshot() const {
  win::ScopedLock guard(m_lock);
  return m_devices;
}
