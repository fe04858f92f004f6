// The address status read of a line and the data blocks waiting for it. A data block is
// delivered exactly once: the first read with room for it copies and clears it. Blocks that
// arrive while one waits queue behind it, and notifications that would fall into a running
// status read are sent when it ends, so that no block goes unread and none unannounced.
#include <algorithm>
#include <cstring>
#include <utility>

#include "link/trace.h"
#include "provider/address_status.h"
#include "provider/tapi_line_device.h"
#include "win/text.h"

namespace {

constexpr DWORD kFixedSize = sizeof(LINEADDRESSSTATUS);
constexpr DWORD kForwardEntrySize = sizeof(LINEFORWARD);
// Upper limit on how long a read blocks for the snapshot answer; when it runs out, the read goes
// on with the data it has.
constexpr DWORD kSnapshotWaitMs = 300;
// Wait handed to each query of a refresh. A full refresh issues eleven of them, so if each used
// its whole wait the read would take about 1.1 seconds.
constexpr DWORD kRefreshWaitMs = 100;
constexpr DWORD kFeaturesIdle = LINEADDRFEATURE_FORWARD | LINEADDRFEATURE_MAKECALL |
                                LINEADDRFEATURE_PICKUP | LINEADDRFEATURE_FORWARDFWD |
                                LINEADDRFEATURE_FORWARDDND;
// The idle set without LINEADDRFEATURE_MAKECALL, because a call is already sitting at dial tone.
constexpr DWORD kFeaturesDialTone = LINEADDRFEATURE_FORWARD | LINEADDRFEATURE_PICKUP |
                                    LINEADDRFEATURE_FORWARDFWD | LINEADDRFEATURE_FORWARDDND;
const char* const kConferenceParty = "ConferenceCall";

// Describes a data flag whose block is an array of equal records: the size is recordSize times the
// count stored in the header at countOffset.
struct RecordLayout {
  DWORD flag;
  DWORD recordSize;
  int countOffset;
};

// Searched from the top by KSPDataBlockSize before its switch, so a flag listed here is not looked
// up there. Several flags share one count field, for example the three STNGRP flags, and the orbit
// park flag reads the DCONFGRP count.
constexpr RecordLayout kRecordLayouts[] = {
    {KDF_FLAG_STN_SPDDIAL, KSP_STN_SPDDIAL_RECORD, KSP_AS_STN_SPDDIAL_COUNT},
    {KDF_FLAG_KEYPROG, KSP_KEYPROG_RECORD, KSP_AS_KEYPROG_COUNT},
    {KDF_FLAG_PMSG, KSP_PMSG_RECORD, KSP_AS_PMSG_COUNT},
    {KDF_FLAG_DCONFGRP, KSP_DCONFGRP_RECORD, KSP_AS_DCONFGRP_COUNT},
    {KDF_FLAG_ALL_EXEC_STS, KSP_EXEC_STS_RECORD, KSP_AS_EXEC_STS_COUNT},
    {KDF_FLAG_STNGRP_DOWNLOAD, KSP_GROUP_RECORD, KSP_AS_STNGRP_COUNT},
    {KDF_FLAG_SPDDIAL_DOWNLOAD, KSP_SPDDIAL_RECORD, KSP_AS_SPDDIAL_COUNT},
    {KDF_FLAG_DID_DOWNLOAD, KSP_DID_RECORD, KSP_AS_DID_COUNT},
    {KDF_FLAG_CLI_DOWNLOAD, KSP_CLI_RECORD, KSP_AS_CLI_COUNT},
    {KDF_FLAG_STNGRP_LST, KSP_GROUP_LIST_RECORD, KSP_AS_STNGRP_COUNT},
    {KDF_FLAG_SPECIFIC_STNGRP, KSP_GROUP_RECORD, KSP_AS_STNGRP_COUNT},
    {KDF_FLAG_ORBIT_PARK, KSP_ORBIT_RECORD, KSP_AS_DCONFGRP_COUNT},
    {KDF_FLAG_STN_SPDDIAL_V2, KSP_STN_SPDDIAL_V2_RECORD, KSP_AS_STN_SPDDIAL_COUNT},
    {KDF_FLAG_KEYPROG_V2, KSP_KEYPROG_V2_RECORD, KSP_AS_KEYPROG_COUNT},
};

// Entries lie directly behind the fixed structure, so index 1 starts at kFixedSize +
// kForwardEntrySize. The caller must have checked that the buffer has room for them.
LINEFORWARD* ForwardEntry(LINEADDRESSSTATUS* status, DWORD index) {
  return reinterpret_cast<LINEFORWARD*>(reinterpret_cast<BYTE*>(status) + kFixedSize +
                                        index * kForwardEntrySize);
}

}  // namespace

// Clears the whole slot first, so no rest of a longer earlier text survives, and copies at most
// size - 1 bytes to keep a closing zero. Ten characters put into a slot of 8 leave seven and the
// zero. The size must be at least 1.
void KSPPutSlotText(KSPAddressHeader& header, int offset, int size, const std::string& text) {
  std::fill_n(header.begin() + offset, size, BYTE{0});
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), size - 1), header.begin() + offset);
}

// A flag of 0 makes an empty record, which the line device uses to clear its current slot. The key
// page starts as 0xFFFFFFFF rather than 0.
KSPAddressData::KSPAddressData(DWORD dataFlag) {
  SetField(KSP_AS_DATA_FLAG, dataFlag);
  SetField(KSP_AS_KEY_PAGE, static_cast<DWORD>(-1));
}

// The block ends up exactly size bytes long: longer input is cut, shorter input is followed by
// zeros, and null gives zeros throughout. Five bytes set into a size of 8 leave three zero bytes
// at the end.
void KSPAddressData::SetBlock(const BYTE* data, std::size_t length, std::size_t size) {
  m_Block.assign(size, 0);
  if (data != nullptr) std::copy_n(data, std::min(length, size), m_Block.begin());
}

// Works out the length of the block from the header alone; the bytes held for it are not
// consulted. Flags without a block, flag 0 among them, give 0.
DWORD KSPDataBlockSize(const BYTE* header, bool snapshotBlock) {
  const DWORD flag = KSPGetDword(header, KSP_AS_DATA_FLAG);
  for (const RecordLayout& layout : kRecordLayouts) {
    if (layout.flag == flag) return layout.recordSize * KSPGetDword(header, layout.countOffset);
  }
  switch (flag) {
    case KDF_FLAG_LOGIN: return KSP_LOGIN_BLOCK;
    case KDF_FLAG_STN_INFO: return KSP_STN_INFO_BLOCK;
    case KDF_FLAG_EXEC_STS: return KSP_EXEC_STS_RECORD;
    case KDF_FLAG_SPDDIAL_UPDATE: return KSP_SPDDIAL_RECORD;
    case KDF_FLAG_STN_INFO_V2: return KSP_STN_INFO_V2_BLOCK;
    // A snapshot has a block only when the caller says so; the header alone does not tell.
    case KDF_FLAG_STATUS_SNAPSHOT: return snapshotBlock ? KSP_SNAPSHOT_BLOCK : 0;
    // The group count picks between two fixed sizes: a count of 2 still uses the update block, a
    // count of 3 the list record.
    case KDF_FLAG_STNGRP_UPDATE:
      return KSPGetDword(header, KSP_AS_STNGRP_COUNT) <= 2 ? KSP_GROUP_UPDATE_BLOCK
                                                           : KSP_GROUP_LIST_RECORD;
    case KDF_FLAG_IM_EVENT: return KSPGetDword(header, KSP_AS_IM_LENGTH);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Writers

void KSPTapiLineDevice::PutAddressData(KSPAddressData data, bool requested) {
  // The current slot, its requested mark and the queue change together under this lock. With
  // unsolicited U1 current and U2 queued, a requested R1 becomes current and leaves U1, U2
  // waiting; a further R2 then goes in before U1, giving the reading order R1, R2, U1, U2.
  std::lock_guard guard(m_AddressStatusLock);
  UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 1; });
  data.m_bRequested = requested;
  // Flag 0 marks the slot as empty. Data stored with that flag would count as no data and be
  // replaced by the next arrival.
  if (KSPGetDword(m_AddressStatus.data(), KSP_AS_DATA_FLAG) == 0) {
    TakeAddressData(std::move(data));
    return;
  }
  if (!requested) {
    m_PendingData.push_back(std::move(data));
    return;
  }
  // Answers to requests are read in their order, ahead of the data the exchange sent by itself.
  if (m_bCurrentRequested) {
    const auto unsolicited =
        std::find_if(m_PendingData.begin(), m_PendingData.end(),
                     [](const KSPAddressData& waiting) { return !waiting.m_bRequested; });
    // If no unsolicited block waits, the search ends at end() and the insert appends, so requested
    // blocks keep their order of arrival.
    m_PendingData.insert(unsolicited, std::move(data));
    return;
  }
  // The current block is unsolicited here and gives way to the answer. Its header fields and its
  // bytes move to the head of the queue, so it stays ahead of the unsolicited blocks that came
  // after it.
  KSPAddressData waiting(0);
  std::copy_n(m_AddressStatus.begin() + KSP_AS_DATA_FLAG, KSP_AS_DATA_FIELDS_SIZE,
              waiting.m_Fields.begin());
  waiting.m_Block = std::move(m_DataBlock);
  m_PendingData.push_front(std::move(waiting));
  TakeAddressData(std::move(data));
}

// Overwrites the current slot without saving what was there, so a block still to be read must be
// moved to the queue first. The callers hold m_AddressStatusLock. Only the data fields of the
// header change; the rest of m_AddressStatus stays.
void KSPTapiLineDevice::TakeAddressData(KSPAddressData data) {
  std::copy(data.m_Fields.begin(), data.m_Fields.end(), m_AddressStatus.begin() + KSP_AS_DATA_FLAG);
  m_DataBlock = std::move(data.m_Block);
  m_bCurrentRequested = data.m_bRequested;
}

// Looking at the current slot is enough: the queue grows only while the slot is occupied, and a
// read that empties the slot refills it from the queue.
bool KSPTapiLineDevice::HasAddressData() const {
  std::lock_guard guard(m_AddressStatusLock);
  return KSPGetDword(m_AddressStatus.data(), KSP_AS_DATA_FLAG) != 0;
}

void KSPTapiLineDevice::NotifyStatusChange(DWORD addressStates, DWORD devStates) {
  {
    // The test and the holding share the lock with EndStatusRead. Otherwise a state could be held
    // just after the last read had released the others, and would stay unsent until another read
    // ended.
    std::lock_guard guard(m_AddressStatusLock);
    if (StatusOf(&KSPStationStatus::m_bAddressStatusRead) != 0 ||
        StatusOf(&KSPStationStatus::m_bDevStatusRead) != 0) {
      // Held states are merged as bits, so the same state reported twice during a read goes out
      // once.
      m_dwHeldAddressStates |= addressStates;
      m_dwHeldLineStates |= devStates;
      return;
    }
  }
  SendHeldOrNewStates(addressStates, devStates);
}

void KSPTapiLineDevice::SendHeldOrNewStates(DWORD addressStates, DWORD devStates) {
  if (addressStates != 0) SendAddressStateMsg(addressStates);
  // One line-device state per message.
  while (devStates != 0) {
    // Isolates the lowest set bit. For 0x0C the first pass sends 0x04 and the second 0x08, after
    // which devStates is 0 and the loop ends.
    const DWORD state = devStates & (~devStates + 1);
    SendLineDevStateMsg(state, 0, 0);
    devStates &= ~state;
  }
}

// Ends one of the two kinds of read, chosen by the member pointer. Held states are released only
// when neither an address read nor a device read is still running.
void KSPTapiLineDevice::EndStatusRead(int KSPStationStatus::*readFlag) {
  DWORD addressStates = 0;
  DWORD devStates = 0;
  {
    std::lock_guard guard(m_AddressStatusLock);
    const bool reading = UpdateStatus([&](KSPStationStatus& s) {
      s.*readFlag = 0;
      return s.m_bAddressStatusRead != 0 || s.m_bDevStatusRead != 0;
    });
    if (reading) return;
    // Taking and clearing in one step under the lock means each held state is sent once.
    addressStates = std::exchange(m_dwHeldAddressStates, 0);
    devStates = std::exchange(m_dwHeldLineStates, 0);
  }
  // Sent after the lock is released, so whatever the messages set off can take it again.
  SendHeldOrNewStates(addressStates, devStates);
}

// ---------------------------------------------------------------------------------------------
// The read

void KSPTapiLineDevice::FillAddressCounts(LINEADDRESSSTATUS* status) const {
  const std::vector<KSPTapiCallPtr> calls = m_Calls.Snapshot();
  status->dwNumInUse = static_cast<DWORD>(calls.size());
  status->dwNumActiveCalls = static_cast<DWORD>(m_Calls.CountActive());
  status->dwNumOnHoldCalls = static_cast<DWORD>(m_Calls.CountHeld());
  status->dwNumOnHoldPendCalls =
      static_cast<DWORD>(m_Calls.CountHeldPendingConference() + m_Calls.CountHeldPendingTransfer());
  // Other line types keep the feature mask of 0 that ReadAddressStatus put there when it cleared
  // the structure.
  if (!IsStation()) return;
  // all_of is true for an empty list, so a station without calls also gets the idle features.
  const bool onlyIdle = std::all_of(calls.begin(), calls.end(), [](const KSPTapiCallPtr& call) {
    return call->GetCallState() == LINECALLSTATE_IDLE;
  });
  if (onlyIdle) {
    status->dwAddressFeatures = kFeaturesIdle;
    return;
  }
  // The first loop assigns and the second adds, so their order matters. A connected call beside
  // one at dial tone gives SETUPCONF plus the dial tone set; a station with just a held call gets
  // 0.
  DWORD features = 0;
  for (const KSPTapiCallPtr& call : calls) {
    if (call->GetCallState() == LINECALLSTATE_CONNECTED &&
        call->GetOtherParty() != kConferenceParty) {
      features = LINEADDRFEATURE_SETUPCONF;
    }
  }
  for (const KSPTapiCallPtr& call : calls) {
    if (call->GetCallState() == LINECALLSTATE_DIALTONE) features |= kFeaturesDialTone;
  }
  status->dwAddressFeatures = features;
}

void KSPTapiLineDevice::RefreshAddressStatus() {
  if (StatusOf(&KSPStationStatus::m_bLineCallStatusKnown) == 0) {
    // The wait flag is up only for the duration of this query and is lowered whether or not an
    // answer came.
    UpdateStatus([&](KSPStationStatus& s) { s.m_bLineCallStatusWait = 1; });
    RunQueryAndWait(&KSPTapiLineDevice::QueryLineCallStatus, m_EventLineCallStatus, kRefreshWaitMs);
    UpdateStatus([&](KSPStationStatus& s) { s.m_bLineCallStatusWait = 0; });
  }
  // A received snapshot makes the single queries unnecessary, and they are also skipped when
  // IsOlderSwitch(2, 69) is false.
  if (StatusOf(&KSPStationStatus::m_bSnapshotReceived) != 0 || !m_Owner.IsOlderSwitch(2, 69))
    return;
  using Query = KSPStepResult (KSPTapiLineDevice::*)();
  static constexpr Query kQueries[] = {
      &KSPTapiLineDevice::QueryCallbackList,   &KSPTapiLineDevice::QueryStatusK,
      &KSPTapiLineDevice::QueryMessageWaiting, &KSPTapiLineDevice::QueryDND,
      &KSPTapiLineDevice::QueryStatusX,        &KSPTapiLineDevice::QueryForward};
  for (const Query query : kQueries) RunQueryAndWait(query, m_EventQuery, kRefreshWaitMs);
  // The voice mail queries go out for these four station types; the other types are finished here.
  switch (m_dwTypeCode) {
    case KSP_TYPE_ANALOG_STATION:
    case KSP_TYPE_DIGITAL_STATION:
    case KSP_TYPE_ISDN_STATION:
    case KSP_TYPE_WIRELESS_STATION: break;
    default: return;
  }
  static constexpr Query kVoiceMailQueries[] = {
      &KSPTapiLineDevice::QueryVMCount, &KSPTapiLineDevice::QueryVMRecord,
      &KSPTapiLineDevice::QueryStatusP, &KSPTapiLineDevice::QueryStatusU};
  for (const Query query : kVoiceMailQueries) RunQueryAndWait(query, m_EventQuery, kRefreshWaitMs);
}

// Returns true with nothing written when neither feature is on. On false, dwNeededSize already
// includes the entries, so the application can see how large a buffer to bring, and no entry has
// been written.
bool KSPTapiLineDevice::AddForwardEntries(LINEADDRESSSTATUS* status) {
  const bool dnd = StatusOf(&KSPStationStatus::m_bDND) != 0;
  const bool forwarding = StatusOf(&KSPStationStatus::m_bForwarding) != 0;
  if (!dnd && !forwarding) return true;
  const std::u16string destination =
      win::AnsiToUtf16(StatusOf(&KSPStationStatus::m_strForwardDestination));
  // Size in bytes with the closing zero: "1234" takes (4 + 1) * 2 = 10.
  const DWORD destinationSize = static_cast<DWORD>((destination.size() + 1) * sizeof(WCHAR));
  const DWORD entries = (dnd ? 1 : 0) + (forwarding ? 1 : 0);
  status->dwNeededSize += entries * kForwardEntrySize + (forwarding ? destinationSize : 0);
  if (status->dwNeededSize > status->dwTotalSize) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> dwTotalSize is less than "
             "dwNeededSize",
             GetDeviceNumber().c_str());
    return false;
  }
  status->dwForwardOffset = kFixedSize;
  DWORD index = 0;
  // Do-not-disturb is reported as unconditional forwarding with no destination, and it comes
  // before a real forwarding entry.
  if (dnd) {
    *ForwardEntry(status, index++) = LINEFORWARD{LINEFORWARDMODE_UNCOND, 0, 0, 0, 0, 0};
  }
  if (forwarding) {
    // The destination text lies behind all entries, and its offset counts from the start of the
    // structure. With both entries present it is kFixedSize + 2 * kForwardEntrySize.
    const DWORD textOffset = kFixedSize + entries * kForwardEntrySize;
    *ForwardEntry(status, index++) = LINEFORWARD{
        StatusOf(&KSPStationStatus::m_dwForwardMode), 0, 0, 0, destinationSize, textOffset};
    std::memcpy(reinterpret_cast<BYTE*>(status) + textOffset, destination.c_str(), destinationSize);
  }
  status->dwForwardNumEntries = entries;
  status->dwForwardSize = entries * kForwardEntrySize;
  // ReadAddressStatus places the device-specific part at dwUsedSize, so this must cover the
  // entries and the text.
  status->dwUsedSize = status->dwNeededSize;
  return true;
}

LONG KSPTapiLineDevice::LineGetAddressStatus(DWORD addressID, LINEADDRESSSTATUS* status) {
  const std::string numberText = GetDeviceNumber();
  const char* number = numberText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineGetAddressStatus", number);
  if (addressID != m_dwAddressID) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineGetAddressStatus returns LINEERR_INVALADDRESSID.",
             number);
    return LINEERR_INVALADDRESSID;
  }
  // Checked before anything is written, since the read clears the whole fixed part.
  if (status == nullptr || status->dwTotalSize < kFixedSize) return LINEERR_STRUCTURETOOSMALL;
  // Notifications wait while the read runs; every way out of the read releases them.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bAddressStatusRead = 1; });
  const LONG result = ReadAddressStatus(status);
  EndStatusRead(&KSPStationStatus::m_bAddressStatusRead);
  return result;
}

LONG KSPTapiLineDevice::ReadAddressStatus(LINEADDRESSSTATUS* status) {
  const std::string numberText = GetDeviceNumber();
  const char* number = numberText.c_str();
  // The first DWORD is dwTotalSize, which the application filled in and the size checks below
  // still need.
  std::memset(reinterpret_cast<BYTE*>(status) + sizeof(DWORD), 0, kFixedSize - sizeof(DWORD));
  status->dwNeededSize = kFixedSize;
  status->dwUsedSize = kFixedSize;
  FillAddressCounts(status);

  if (IsStation() && GetCallCount() > 0) QueryDeviceCallStatus(0);
  // The exchange sets the mark and returns its old value, so of several reads only the one that
  // finds 0 sends the query. Once it has gone out the mark stays set here, even if the wait times
  // out.
  if (IsStation() && UpdateStatus([&](KSPStationStatus& s) {
                       return std::exchange(s.m_bSnapshotRequested, 1);
                     }) == 0) {
    // Reset before the query goes out; doing it afterwards could wipe out an answer that came
    // quickly.
    m_EventSnapshot.Reset();
    if (QueryStatusSnapshot() == 1) {
      WaitForSingleObject(&m_EventSnapshot, kSnapshotWaitMs);
    } else {
      // No snapshot will come for a query that did not go out; the next read asks again.
      UpdateStatus([&](KSPStationStatus& s) { s.m_bSnapshotRequested = 0; });
    }
  }
  // Taken once, so one read follows one course to its end. With event data pending, the refresh
  // and the forwarding entries are left out and the read serves the block.
  const bool eventData = StatusOf(&KSPStationStatus::m_bEventData) != 0;
  if (!eventData) {
    if (IsStation() && StatusOf(&KSPStationStatus::m_bAddressStatusRefresh) != 0)
      RefreshAddressStatus();
    // Success is returned with dwNeededSize above dwTotalSize, which tells the application to
    // retry with a larger buffer. Nothing has been taken from the slot yet.
    if (!AddForwardEntries(status)) return 0;
  }

  std::lock_guard guard(m_AddressStatusLock);
  const BYTE* header = m_AddressStatus.data();
  const DWORD dataFlag = KSPGetDword(header, KSP_AS_DATA_FLAG);
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> dwNeedSize[%ld], "
           "dwDevSpecificSize[%ld] before calcurating new data",
           number, static_cast<long>(status->dwNeededSize),
           static_cast<long>(status->dwDevSpecificSize));
  // A flag above KDF_FLAG_LAST has no known block, so the header is delivered alone.
  const DWORD blockSize =
      dataFlag > KDF_FLAG_LAST
          ? 0
          : KSPDataBlockSize(header, StatusOf(&KSPStationStatus::m_bSnapshotExtraBlock) != 0);
  status->dwDevSpecificSize = KSP_ADDRESS_STATUS_SIZE + blockSize;
  status->dwNeededSize += status->dwDevSpecificSize;
  if (status->dwTotalSize < status->dwNeededSize) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> TotalSize[%ld] is less than "
             "NeededSize[%ld] -> the special case",
             number, static_cast<long>(status->dwTotalSize),
             static_cast<long>(status->dwNeededSize));
    // Too small a buffer leaves the slot, the queue and the event mark untouched, so a retry with
    // dwNeededSize bytes still gets this block.
    status->dwDevSpecificSize = 0;
    return 0;
  }
  status->dwDevSpecificOffset = status->dwUsedSize;
  status->dwUsedSize = status->dwNeededSize;
  BYTE* out = reinterpret_cast<BYTE*>(status) + status->dwDevSpecificOffset;
  std::copy(m_AddressStatus.begin(), m_AddressStatus.end(), out);
  if (dataFlag > KDF_FLAG_LAST) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> m_AddressStatus.m_dwDataFlag[%ld] "
             "is unknown",
             number, static_cast<long>(dataFlag));
  } else {
    // The block holds what its header fields describe; a shorter one reads as zeros.
    BYTE* block = out + KSP_ADDRESS_STATUS_SIZE;
    std::fill_n(block, blockSize, BYTE{0});
    std::copy_n(m_DataBlock.begin(), std::min<std::size_t>(blockSize, m_DataBlock.size()), block);
    // The extra block belongs to one snapshot delivery, and the mark is cleared only now because
    // the size above depended on it.
    if (dataFlag == KDF_FLAG_STATUS_SNAPSHOT)
      UpdateStatus([&](KSPStationStatus& s) { s.m_bSnapshotExtraBlock = 0; });
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> Memory Copy for DevSpcific "
           "Data[DataFlag : %ld]",
           number, static_cast<long>(dataFlag));

  // Delivered: the next waiting block, if any, takes its place and is announced.
  if (!eventData) UpdateStatus([&](KSPStationStatus& s) { s.m_bAddressStatusRefresh = 0; });
  // Data that arrived after the read looked for it is delivered all the same.
  if (eventData || dataFlag != 0) UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 0; });
  TakeAddressData(KSPAddressData(0));
  if (!m_PendingData.empty()) {
    TakeAddressData(std::move(m_PendingData.front()));
    m_PendingData.pop_front();
    UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 1; });
    // These go into the held states because this read is still marked as running; EndStatusRead
    // sends them, and the application then reads again for the next block.
    m_dwHeldAddressStates |= LINEADDRESSSTATE_DEVSPECIFIC;
    m_dwHeldLineStates |= LINEDEVSTATE_OTHER;
  }
  if (StatusOf(&KSPStationStatus::m_bInService) == 0) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetAddressStatus --> this line is out of "
             "service[plug out]",
             number);
    m_dwHeldLineStates |= LINEDEVSTATE_OUTOFSERVICE;
  }
  return 0;
}
