#pragma once
// The line handler's line devices in the order of creation, and maps to them by number, device
// ID, open line handle and call handle, plus a direct index for numbers 1 to 9999. The list holds
// a share of each device; every find takes the list's lock and hands out a share of its own, so a
// device found here stays usable while the table is reset under it.
//
// A listed device tells the list when its number, device ID, line handle or calls change. Each
// map entry is checked against the device before it is handed out, so a change that is being
// told while a find runs never yields a device that no longer has the key.
//
// The event thread (the holder of KSPEventThreadClaim) finds both parties of nearly every event
// in the index. It keeps a copy of the index entries it has looked up, tagged with the index's
// version, which every change of the index raises under the lock: a find whose copy is of the
// current version reads it without the lock; any other takes the lock, drops the copy when the
// index changed meanwhile, and copies the entry. Devices are still handed out as shares.
//
// Locks: the list's lock is held for one find or one change only, and nothing is called under it
// but a listed device's key getters (which take no lock of the list).
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "provider/number_text.h"
#include "provider/tapi_line_device.h"

class KSPDeviceList {
 public:
  KSPDeviceList() = default;
  ~KSPDeviceList();
  KSPDeviceList(const KSPDeviceList&) = delete;
  KSPDeviceList& operator=(const KSPDeviceList&) = delete;

  // Into the list, and into the index when its number is a plain 1 to 9999.
  void Add(KSPTapiLineDevicePtr device);
  // Empties the list, the maps and the index together; the devices go once no finder holds them.
  void RemoveAll();

  // The index entry of a plain number 1 to 9999 (see KSPIndexedNumber).
  KSPTapiLineDevicePtr FindByIndex(int index) const;
  // The type code of that index entry, read under the lock without taking a share of the device
  // (every event asks it of the other party); false when the entry is empty.
  bool TypeCodeByIndex(int index, DWORD* typeCode) const;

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

  // Told by a listed device after the key changed; a device no longer listed is ignored.
  void DeviceIDChanged(const KSPTapiLineDevice& device, DWORD before, DWORD now);
  // Moves the device from before to now in the number map and the index.
  void NumberChanged(const KSPTapiLineDevice& device, const std::string& before,
                     const std::string& now);
  void LineHandleChanged(const KSPTapiLineDevice& device, HDRVLINE before, HDRVLINE now);
  void CallAdded(const KSPTapiLineDevice& device, HDRVCALL hdCall);
  void CallRemoved(const KSPTapiLineDevice& device, HDRVCALL hdCall);

 private:
  // The devices that have one key, in list order (almost always one).
  struct Entry {
    std::uint64_t order;
    KSPTapiLineDevicePtr device;
  };
  using Entries = std::vector<Entry>;
  template <class Key>
  using Map = std::unordered_map<Key, Entries>;

  template <class Key>
  void Insert(Map<Key>& map, const Key& key, const KSPTapiLineDevice& device);
  template <class Key>
  static void Erase(Map<Key>& map, const Key& key, const KSPTapiLineDevice& device);
  // The first device in list order of key's entries that still has the key.
  template <class Key, class Has>
  static KSPTapiLineDevicePtr First(const Map<Key>& map, const Key& key, Has has);
  template <class Match>
  KSPTapiLineDevicePtr FindFirst(Match match) const;
  void DetachAll();
  // The caller holds m_lock and has changed m_index.
  void IndexChanged() {
    m_nIndexVersion.store(m_nIndexVersion.load(std::memory_order_relaxed) + 1);
  }
  // The event thread's copy of an index entry (index 1 to KSP_MAX_INDEXED_NUMBER).
  const KSPTapiLineDevicePtr& CopiedEntry(int index) const;

  mutable std::mutex m_lock;
  std::vector<KSPTapiLineDevicePtr> m_devices;
  // Each listed device by address, with its place in the list.
  std::unordered_map<const KSPTapiLineDevice*, Entry> m_members;
  std::uint64_t m_nNextOrder = 0;
  Map<std::string> m_byNumber;
  Map<DWORD> m_byDeviceID;
  Map<HDRVLINE> m_byLineHandle;
  Map<HDRVCALL> m_byCall;
  std::array<KSPTapiLineDevicePtr, KSP_MAX_INDEXED_NUMBER + 1> m_index;
  std::atomic<std::uint64_t> m_nIndexVersion{0};
  // Read and written by the claim's holder only: the entries looked up at m_nCopyVersion (sized
  // on first use), whether each was, and which.
  mutable std::vector<KSPTapiLineDevicePtr> m_copy;
  mutable std::vector<bool> m_copied;
  mutable std::vector<int> m_copiedIndexes;
  mutable std::uint64_t m_nCopyVersion = ~std::uint64_t{0};
};
