#include "provider/device_list.h"

void KSPDeviceList::Add(KSPTapiLineDevicePtr device) {
  if (!device) return;
  const int index = KSPIndexedNumber(device->GetDeviceNumber());
  std::lock_guard guard(m_lock);
  if (index != 0) m_index[index] = device;
  m_devices.push_back(std::move(device));
}

void KSPDeviceList::RemoveAll() {
  std::vector<KSPTapiLineDevicePtr> removed;
  {
    std::lock_guard guard(m_lock);
    removed.swap(m_devices);
    for (KSPTapiLineDevicePtr& entry : m_index) entry.reset();
  }
}

KSPTapiLineDevicePtr KSPDeviceList::FindByIndex(int index) const {
  if (index < 1 || index > KSP_MAX_INDEXED_NUMBER) return nullptr;
  std::lock_guard guard(m_lock);
  return m_index[index];
}

template <class Match>
KSPTapiLineDevicePtr KSPDeviceList::FindFirst(Match match) const {
  std::lock_guard guard(m_lock);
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
  std::lock_guard guard(m_lock);
  return static_cast<int>(m_devices.size());
}

std::vector<KSPTapiLineDevicePtr> KSPDeviceList::Snapshot() const {
  std::lock_guard guard(m_lock);
  return m_devices;
}
