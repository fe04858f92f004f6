/*
 * Keeps devices in the order they were added and finds them by number, device ID, line handle,
 * call or small numeric index. Add enters a device and gives it a pointer to the list; after that,
 * the change methods move its map entries as keys change. The maps only narrow a search, since a
 * hit counts only if the device itself still has the key. Index lookups on the event thread read a
 * private copy that is refreshed when the index version moves; other threads read the index under
 * m_lock.
 */
#include "provider/device_list.h"

#include <algorithm>

#include "link/event_thread.h"

// Finders hand out shares, so a device can outlive the list; clearing its pointer leaves it none
// to a destroyed list.
KSPDeviceList::~KSPDeviceList() { DetachAll(); }

// Keeps the devices under one key sorted by the order they were added, so that First prefers the
// oldest. With orders 1 and 4 present, order 3 goes in before 4; a second insert of 3 stops at its
// own entry and changes nothing. The caller holds m_lock.
template <class Key>
void KSPDeviceList::Insert(Map<Key>& map, const Key& key, const KSPTapiLineDevice& device) {
  const auto member = m_members.find(&device);
  // Ignores reports from devices not in the list, such as one arriving after RemoveAll. Checking
  // before map[key] also avoids leaving an empty entry list behind.
  if (member == m_members.end()) return;
  Entries& entries = map[key];
  const auto place = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.order >= member->second.order;
  });
  if (place != entries.end() && place->device.get() == &device) return;
  entries.insert(place, member->second);
}

template <class Key>
void KSPDeviceList::Erase(Map<Key>& map, const Key& key, const KSPTapiLineDevice& device) {
  const auto it = map.find(key);
  if (it == map.end()) return;
  std::erase_if(it->second, [&](const Entry& entry) { return entry.device.get() == &device; });
  // Dropping empty lists keeps the map from growing with every call handle ever seen.
  if (it->second.empty()) map.erase(it);
}

// The map can lag behind a device whose key changed before its report took m_lock, so each
// candidate is asked again and stale entries are skipped.
template <class Key, class Has>
KSPTapiLineDevicePtr KSPDeviceList::First(const Map<Key>& map, const Key& key, Has has) {
  const auto it = map.find(key);
  if (it == map.end()) return nullptr;
  for (const Entry& entry : it->second)
    if (has(*entry.device)) return entry.device;
  return nullptr;
}

void KSPDeviceList::Add(KSPTapiLineDevicePtr device) {
  if (!device) return;
  const int index = KSPIndexedNumber(device->GetDeviceNumber());
  {
    std::lock_guard guard(m_lock);
    if (m_members.count(device.get())) return;
    // Index 0 means the number has no slot. A later device with the same number takes the slot
    // over, while m_byNumber keeps both and favours the older.
    if (index != 0) {
      m_index[index] = device;
      IndexChanged();
    }
    m_members.emplace(device.get(), Entry{m_nNextOrder++, device});
    m_devices.push_back(device);
    Insert(m_byNumber, device->GetDeviceNumber(), *device);
    Insert(m_byDeviceID, device->GetDeviceID(), *device);
    device->SetDeviceList(this);
  }
  // Keys that changed before the device knew its list; told ones are not entered twice.
  const HDRVLINE hdLine = device->GetDriverLineHandle();
  // The lock is released by now because these methods take it themselves. Closed handles are never
  // entered, so passing one as the old key erases nothing.
  LineHandleChanged(*device, KSP_LINE_HANDLE_CLOSED, hdLine);
  for (const HDRVCALL hdCall : device->GetCallHandles()) CallAdded(*device, hdCall);
  // Equal old and new IDs skip the erase and only make sure the current ID is entered.
  DeviceIDChanged(*device, device->GetDeviceID(), device->GetDeviceID());
}

void KSPDeviceList::DetachAll() {
  for (const KSPTapiLineDevicePtr& device : m_devices) device->SetDeviceList(nullptr);
}

// The containers are swapped into locals declared outside the locked block, so the last share of a
// device, and with it its destructor, goes only after m_lock is released.
void KSPDeviceList::RemoveAll() {
  std::vector<KSPTapiLineDevicePtr> removed;
  std::unordered_map<const KSPTapiLineDevice*, Entry> members;
  Map<std::string> byNumber;
  Map<DWORD> byDeviceID, byLineHandle, byCall;
  {
    std::lock_guard guard(m_lock);
    DetachAll();
    removed.swap(m_devices);
    members.swap(m_members);
    byNumber.swap(m_byNumber);
    byDeviceID.swap(m_byDeviceID);
    byLineHandle.swap(m_byLineHandle);
    byCall.swap(m_byCall);
    // The shares in removed still hold these devices, so no reset here destroys one. Copies made
    // by the event thread keep their shares until a later lookup there refreshes them.
    for (KSPTapiLineDevicePtr& entry : m_index) entry.reset();
    IndexChanged();
  }
}

void KSPDeviceList::DeviceIDChanged(const KSPTapiLineDevice& device, DWORD before, DWORD now) {
  std::lock_guard guard(m_lock);
  if (before != now) Erase(m_byDeviceID, before, device);
  // Reports may arrive late. If the ID went from 5 to 6 to 7 before the first report is handled, 5
  // is erased but 6 is not entered; the second report enters 7.
  if (device.GetDeviceID() == now) Insert(m_byDeviceID, now, device);
}

void KSPDeviceList::NumberChanged(const KSPTapiLineDevice& device, const std::string& before,
                                  const std::string& now) {
  std::lock_guard guard(m_lock);
  const auto member = m_members.find(&device);
  if (member == m_members.end()) return;
  if (before != now) {
    Erase(m_byNumber, before, device);
    // The old number's entry would hand this line the events of whatever device gets it next.
    const int old = KSPIndexedNumber(before);
    // Another device may have taken the slot since, and its entry must stay.
    if (old != 0 && m_index[old].get() == &device) {
      m_index[old].reset();
      IndexChanged();
    }
  }
  if (device.GetDeviceNumber() != now) return;
  Insert(m_byNumber, now, device);
  if (const int index = KSPIndexedNumber(now); index != 0) {
    m_index[index] = member->second.device;
    IndexChanged();
  }
}

void KSPDeviceList::LineHandleChanged(const KSPTapiLineDevice& device, HDRVLINE before,
                                      HDRVLINE now) {
  std::lock_guard guard(m_lock);
  if (before != now) Erase(m_byLineHandle, before, device);
  if (now != KSP_LINE_HANDLE_CLOSED && device.GetDriverLineHandle() == now)
    Insert(m_byLineHandle, now, device);
}

void KSPDeviceList::CallAdded(const KSPTapiLineDevice& device, HDRVCALL hdCall) {
  std::lock_guard guard(m_lock);
  Insert(m_byCall, hdCall, device);
}

void KSPDeviceList::CallRemoved(const KSPTapiLineDevice& device, HDRVCALL hdCall) {
  std::lock_guard guard(m_lock);
  Erase(m_byCall, hdCall, device);
}

// For the event thread only, since the copy is read without the lock. Slots are copied on demand:
// if 3 and 7 were copied and the index then changes, asking for 7 drops both and copies 7 alone.
// The returned reference is to the slot itself, so a later call can change what it holds.
const KSPTapiLineDevicePtr& KSPDeviceList::CopiedEntry(int index) const {
  // Acquire pairs with the change's store: a copy of an older version is never taken for current.
  if (m_nIndexVersion.load(std::memory_order_acquire) == m_nCopyVersion && m_copied[index])
    return m_copy[index];
  // The shares of a dropped copy go after the lock: a device's last share may end with it.
  std::vector<KSPTapiLineDevicePtr> dropped;
  std::lock_guard guard(m_lock);
  if (m_copy.empty()) {
    m_copy.resize(m_index.size());
    m_copied.resize(m_index.size());
  }
  // Relaxed is enough here because the index changes only under m_lock, which is held.
  if (const std::uint64_t version = m_nIndexVersion.load(std::memory_order_relaxed);
      version != m_nCopyVersion) {
    for (const int copied : m_copiedIndexes) {
      dropped.push_back(std::move(m_copy[copied]));
      m_copied[copied] = false;
    }
    m_copiedIndexes.clear();
    m_nCopyVersion = version;
  }
  m_copy[index] = m_index[index];
  m_copied[index] = true;
  m_copiedIndexes.push_back(index);
  return m_copy[index];
}

KSPTapiLineDevicePtr KSPDeviceList::FindByIndex(int index) const {
  if (index < 1 || index > KSP_MAX_INDEXED_NUMBER) return nullptr;
  if (KSPEventThreadClaim::OnThisThread()) return CopiedEntry(index);
  std::lock_guard guard(m_lock);
  return m_index[index];
}

// Reads the type code without handing out a share, and on the event thread usually without
// locking. When there is no device it returns false and leaves typeCode untouched.
bool KSPDeviceList::TypeCodeByIndex(int index, DWORD* typeCode) const {
  if (index < 1 || index > KSP_MAX_INDEXED_NUMBER) return false;
  const auto typeOf = [typeCode](const KSPTapiLineDevice* device) {
    if (device == nullptr) return false;
    *typeCode = device->GetTypeCode();
    return true;
  };
  if (KSPEventThreadClaim::OnThisThread()) return typeOf(CopiedEntry(index).get());
  std::lock_guard guard(m_lock);
  return typeOf(m_index[index].get());
}

// Walks the devices in the order added, for conditions no map covers. The match runs with m_lock
// held, so a slow one delays every other user of the lock.
template <class Match>
KSPTapiLineDevicePtr KSPDeviceList::FindFirst(Match match) const {
  std::lock_guard guard(m_lock);
  for (const KSPTapiLineDevicePtr& device : m_devices) {
    if (match(*device)) return device;
  }
  return nullptr;
}

KSPTapiLineDevicePtr KSPDeviceList::FindByLineHandle(HDRVLINE hdLine) const {
  std::lock_guard guard(m_lock);
  return First(m_byLineHandle, hdLine, [hdLine](const KSPTapiLineDevice& device) {
    return device.GetDriverLineHandle() == hdLine;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByCall(HDRVCALL hdCall) const {
  std::lock_guard guard(m_lock);
  return First(m_byCall, hdCall, [hdCall](const KSPTapiLineDevice& device) {
    return device.FindCall(hdCall) != nullptr;
  });
}

// Both calls must be on the same device: one to the number that is not on hold, and one to the
// conference party.
KSPTapiLineDevicePtr KSPDeviceList::FindConferenceLine(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    const KSPTapiCallPtr call = device.FindCallByNumber(number);
    return call && call->GetCallState() != LINECALLSTATE_ONHOLD &&
           device.FindCallByNumber(KSP_CONFERENCE_CALL_PARTY) != nullptr;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByNumber(const std::string& number) const {
  std::lock_guard guard(m_lock);
  return First(m_byNumber, number, [&number](const KSPTapiLineDevice& device) {
    return device.GetDeviceNumber() == number;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByDeviceID(DWORD deviceID) const {
  std::lock_guard guard(m_lock);
  return First(m_byDeviceID, deviceID, [deviceID](const KSPTapiLineDevice& device) {
    return device.GetDeviceID() == deviceID;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindWithCallTo(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    return device.FindCallByNumber(number) != nullptr;
  });
}

KSPTapiLineDevicePtr KSPDeviceList::FindByRedirectTarget(const std::string& number) const {
  return FindFirst([&number](const KSPTapiLineDevice& device) {
    return device.StatusOf(&KSPStationStatus::m_strRedirectTarget) == number;
  });
}

int KSPDeviceList::GetCount() const {
  std::lock_guard guard(m_lock);
  return static_cast<int>(m_devices.size());
}

// The copy shares ownership, so its devices stay alive while the caller walks it without the lock,
// even after RemoveAll. Later additions do not show up in it.
std::vector<KSPTapiLineDevicePtr> KSPDeviceList::Snapshot() const {
  std::lock_guard guard(m_lock);
  return m_devices;
}
