// The exchange's system tables: station groups, system speed dials, DID, CLI and orbit park
// status arrive one record or segment per event and are collected in the line handler's
// download buffers until the end of the table hands them to the line that asked. Updates go to
// the console-registered lines as unsolicited data.
#include <algorithm>
#include <utility>

#include "link/trace.h"
#include "provider/line_handler.h"

namespace {

// Passed to CompleteRequest when a table has been handed over, one code per kind of download.
constexpr KSPReplyCode kReplyGroupDownload = 89;
constexpr KSPReplyCode kReplySpeedDialDownload = 90;
constexpr KSPReplyCode kReplyDIDDownload = 91;
constexpr KSPReplyCode kReplyCLIDownload = 92;
constexpr KSPReplyCode kReplyGroupList = 117;
constexpr KSPReplyCode kReplySpecificGroup = 118;
constexpr KSPReplyCode kReplyOrbitPark = 123;

// Counted from zero, so a record must have at least 16 bytes before this one may be read.
constexpr std::size_t kSpeedDialNumberByte = 15;
// Limits only the segments that others follow; the closing segment of a group list is not held to
// it.
constexpr int kGroupListRecordsPerSegment = 6;

// Zeros and spaces both count as blank, in any mix. A record of no bytes is empty too, because
// all_of is true for an empty range.
bool IsEmptyRecord(const std::vector<BYTE>& record) {
  return std::all_of(record.begin(), record.end(), [](BYTE b) { return b == 0 || b == ' '; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers

bool KSPRecordTable::Append(const BYTE* record, std::size_t length) {
  // Each record takes exactly m_dwRecordSize bytes, so record n starts at n * m_dwRecordSize. A
  // shorter record is padded with zeros by the resize and a longer one is cut. At the limit the
  // record is refused and the table stays as it was.
  if (m_dwCount >= m_dwLimit) return false;
  const std::size_t start = m_Bytes.size();
  m_Bytes.resize(start + m_dwRecordSize, 0);
  std::copy_n(record, std::min<std::size_t>(length, m_dwRecordSize), m_Bytes.begin() + start);
  ++m_dwCount;
  return true;
}

void KSPRecordTable::Clear() {
  m_Bytes.clear();
  // clear() alone would keep the capacity; this asks for the memory of a large table to be given
  // back. Record size and limit stay, so the table can be filled again.
  m_Bytes.shrink_to_fit();
  m_dwCount = 0;
}

// All or nothing: data that would pass the capacity is refused whole, so the buffer never ends in
// part of a segment.
bool KSPSegmentBuffer::Append(const BYTE* data, std::size_t length) {
  if (m_Bytes.size() + length > m_nCapacity) return false;
  m_Bytes.insert(m_Bytes.end(), data, data + length);
  return true;
}

// Replaces the contents and, unlike Append, cuts data that is too long down to the capacity
// instead of refusing it.
void KSPSegmentBuffer::Restart(const BYTE* data, std::size_t length) {
  m_Bytes.assign(data, data + std::min(length, m_nCapacity));
}

// Joins the segments of one group into a single record: one head, then the members of all segments
// without gaps. Everything is checked before the first write, so a refused segment changes
// nothing. The negative count must be ruled out first, since the size arithmetic after it relies
// on a count of zero or more.
bool KSPGroupAssembly::AddSegment(const std::vector<BYTE>& segment, int members) {
  if (members < 0 || segment.size() < kHeadSize ||
      kHeadSize + members * kMemberSize > segment.size() || m_nMembers + members > kMaxMembers) {
    return false;
  }
  // Only the first accepted segment supplies the head. Later segments must still carry one, but it
  // is skipped.
  if (m_nSegments == 0) std::copy_n(segment.begin(), kHeadSize, m_Record.begin());
  // The count so far gives the place to write, so it may grow only after this copy. With 10
  // members stored and 5 arriving, the new ones start at kHeadSize + 10 * kMemberSize and the
  // count then becomes 15.
  std::copy_n(segment.begin() + kHeadSize, members * kMemberSize,
              m_Record.begin() + kHeadSize + m_nMembers * kMemberSize);
  m_nMembers += members;
  ++m_nSegments;
  return true;
}

std::vector<BYTE> KSPGroupAssembly::Record() const {
  std::vector<BYTE> record(m_Record.begin(),
                           m_Record.begin() + kHeadSize + m_nMembers * kMemberSize);
  // The head was copied from the first segment, so its count byte is replaced with the total over
  // all segments.
  record[kMemberCountByte] = static_cast<BYTE>(m_nMembers);
  return record;
}

// Setting the segment count to zero is what lets the next segment bring its own head.
void KSPGroupAssembly::Clear() {
  m_Record.fill(0);
  m_nMembers = 0;
  m_nSegments = 0;
}

// ---------------------------------------------------------------------------------------------
// Deliveries

void KSPLineHandler::DeliverTable(KSPTapiLineDevice& line, DWORD dataFlag, int countOffset,
                                  KSPRecordTable& table, KSPReplyCode reply) {
  // Count and bytes must be taken from the table before it is cleared at the end. An empty table
  // is delivered as well, with a count of 0, so the request still completes.
  KSPAddressData data(dataFlag);
  data.SetField(countOffset, table.Count());
  data.m_Block = table.Bytes();
  line.PutAddressData(std::move(data), true);
  // Completes the request only after the data is on the line, so whoever reacts to the completion
  // can already fetch the table.
  CompleteRequest(reply, line.GetDeviceNumber(), std::string());
  table.Clear();
}

void KSPLineHandler::DeliverUnsolicited(KSPTapiLineDevice& line, KSPAddressData data) {
  // The data is stored before the notification, so an application that reads on the notification
  // finds it. No request is completed, because none is waiting for this data.
  line.PutAddressData(std::move(data), false);
  line.NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_OTHER);
}

// Picks who hears of an update: the numbered line alone if it is console-registered, otherwise
// every console-registered line. The result may be empty; callers then send nothing but still drop
// their buffers.
std::vector<KSPTapiLineDevicePtr> KSPLineHandler::ConsoleLines(const std::string& number) const {
  const KSPTapiLineDevicePtr own = FindLineDeviceByNumber(number);
  if (own && own->StatusOf(&KSPStationStatus::m_bConsoleRegistered) != 0) return {own};
  std::vector<KSPTapiLineDevicePtr> lines = m_DeviceList.Snapshot();
  std::erase_if(lines, [](const KSPTapiLineDevicePtr& line) {
    return line->StatusOf(&KSPStationStatus::m_bConsoleRegistered) == 0;
  });
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Station groups

void KSPLineHandler::AddGroupSegment(const KSPVRXQueryResponseEvent& event, bool last) {
  // Adds one segment and, on the last, moves the finished group into m_Groups as one record. A
  // refused segment adds nothing, and if none was accepted no record is stored. The assembly is
  // cleared either way, so the next group starts afresh.
  KSPGroupAssembly& group = m_Downloads.m_GroupAssembly;
  group.AddSegment(event.m_vecBlock, event.m_nMemberCount);
  if (!last) return;
  if (group.m_nSegments > 0) {
    const std::vector<BYTE> record = group.Record();
    m_Downloads.m_Groups.Append(record.data(), record.size());
  }
  group.Clear();
}

int KSPLineHandler::ProcessStationGroupListDownloadEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessStationGroupListDownloadEvent - Index[%ld] - MemSeq[%d]",
           static_cast<long>(event.m_nIndex), event.m_nMoreSegments);
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  // A nonzero index carries a segment of a group, and index 0 marks the end of the table.
  // m_nMoreSegments closes a single group, not the download.
  if (event.m_nIndex != 0) {
    AddGroupSegment(event, event.m_nMoreSegments == 0);
    return 1;
  }
  DeliverTable(*line, KDF_FLAG_STNGRP_DOWNLOAD, KSP_AS_STNGRP_COUNT, m_Downloads.m_Groups,
               kReplyGroupDownload);
  return 1;
}

int KSPLineHandler::ProcessSpecificStationGroupEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessSpecificStationGroupEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  // No index-0 event is awaited here: the last segment both closes the group and triggers the
  // delivery.
  const bool last = event.m_nMoreSegments == 0;
  AddGroupSegment(event, last);
  if (last) {
    DeliverTable(*line, KDF_FLAG_SPECIFIC_STNGRP, KSP_AS_STNGRP_COUNT, m_Downloads.m_Groups,
                 kReplySpecificGroup);
  }
  return 1;
}

int KSPLineHandler::ProcessStationGroupListOnlyEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessStationGroupListOnlyEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::vector<BYTE>& block = event.m_vecBlock;
  // The records the event declares, as far as its data holds them whole.
  const std::size_t present = block.size() / KSP_GROUP_LIST_RECORD;
  // A negative count becomes 0 and a count beyond the data is lowered. If 9 records are declared
  // but 7 are present whole, 7 are used, of which a segment with followers stores 6.
  const std::size_t records = std::min<std::size_t>(std::max(event.m_nMemberCount, 0), present);
  KSPSegmentBuffer& list = m_Downloads.m_GroupList;
  switch (event.m_nSubType) {
    case 0:
      if (event.m_nMoreSegments != 0) {
        // The first segment of a list drops whatever the buffer still holds.
        if (m_Downloads.m_nGroupListSegments == 0) list.Clear();
        list.Append(block.data(), std::min<std::size_t>(records, kGroupListRecordsPerSegment) *
                                      KSP_GROUP_LIST_RECORD);
        ++m_Downloads.m_nGroupListSegments;
        return 1;
      }
      list.Append(block.data(), records * KSP_GROUP_LIST_RECORD);
      {
        // A local table cuts the joined bytes into records and supplies the count, apart from the
        // groups in m_Groups. Records past the 300th are refused by Append and left out.
        KSPRecordTable table(KSP_GROUP_LIST_RECORD, 300);
        const std::vector<BYTE>& bytes = list.Bytes();
        for (std::size_t at = 0; at + KSP_GROUP_LIST_RECORD <= bytes.size();
             at += KSP_GROUP_LIST_RECORD) {
          table.Append(bytes.data() + at, KSP_GROUP_LIST_RECORD);
        }
        list.Clear();
        m_Downloads.m_nGroupListSegments = 0;
        DeliverTable(*line, KDF_FLAG_STNGRP_LST, KSP_AS_STNGRP_COUNT, table, kReplyGroupList);
      }
      break;
    case 1:
    case 2:
      if (present == 0) break;
      for (const KSPTapiLineDevicePtr& target : ConsoleLines(std::string())) {
        KSPAddressData data(KDF_FLAG_STNGRP_UPDATE);
        // For updates this field holds a kind, not a count. Subtypes 1 and 2 become 3 and 4, which
        // keeps them distinct from the 0 to 2 that ProcessStationGroupListUpdateEvent sends under
        // the same flag.
        data.SetField(KSP_AS_STNGRP_COUNT, event.m_nSubType == 1 ? 3 : 4);
        data.SetBlock(block.data(), block.size(), KSP_GROUP_LIST_RECORD);
        DeliverUnsolicited(*target, std::move(data));
      }
      break;
    default: break;
  }
  m_Downloads.m_Groups.Clear();
  return 1;
}

int KSPLineHandler::ProcessStationGroupListUpdateEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessStationGroupListUpdateEvent");
  const int subType = event.m_nUpdateKind;
  // Other kinds are not announced, yet the buffers below are cleared for them too.
  if (subType >= 0 && subType <= 2) {
    for (const KSPTapiLineDevicePtr& target : ConsoleLines(std::string())) {
      KSPAddressData data(KDF_FLAG_STNGRP_UPDATE);
      data.SetField(KSP_AS_STNGRP_COUNT, static_cast<DWORD>(subType));
      data.SetBlock(event.m_vecBlock.data(), event.m_vecBlock.size(), KSP_GROUP_UPDATE_BLOCK);
      DeliverUnsolicited(*target, std::move(data));
    }
  }
  // An update ends a group download in progress.
  m_Downloads.m_Groups.Clear();
  // Without this, segments of the abandoned group would be joined to the next one.
  m_Downloads.m_GroupAssembly.Clear();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// System speed dials, DID and CLI

int KSPLineHandler::ProcessSpeedDialListDownloadEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessSpeedDialListDownloadEvent - Index[%ld]",
           static_cast<long>(event.m_nIndex));
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  if (event.m_nIndex != 0) {
    const std::vector<BYTE>& record = event.m_vecBlock;
    // An entry without a number is not stored.
    if (record.size() > kSpeedDialNumberByte && record[kSpeedDialNumberByte] != ' ') {
      m_Downloads.m_SpeedDials.Append(record.data(), record.size());
    }
    return 1;
  }
  DeliverTable(*line, KDF_FLAG_SPDDIAL_DOWNLOAD, KSP_AS_SPDDIAL_COUNT, m_Downloads.m_SpeedDials,
               kReplySpeedDialDownload);
  return 1;
}

int KSPLineHandler::ProcessSpeedDialListUpdateEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessSpeedDialListUpdateEvent");
  for (const KSPTapiLineDevicePtr& target : ConsoleLines(event.m_number.m_strText)) {
    KSPAddressData data(KDF_FLAG_SPDDIAL_UPDATE);
    // Only the low byte of the kind is passed on, so 0x102 arrives as 2.
    data.SetField(KSP_AS_SPDDIAL_COUNT, static_cast<DWORD>(event.m_nUpdateKind & 0xFF));
    data.SetBlock(event.m_vecBlock.data(), event.m_vecBlock.size(), KSP_SPDDIAL_RECORD);
    DeliverUnsolicited(*target, std::move(data));
  }
  m_Downloads.m_SpeedDials.Clear();
  return 1;
}

int KSPLineHandler::ProcessDIDTableListDownloadEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessDIDTableListDownloadEvent - Index[%ld]",
           static_cast<long>(event.m_nIndex));
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  // Records are stored unfiltered, unlike speed dials; index 0 ends the table and delivers it.
  if (event.m_nIndex != 0) {
    m_Downloads.m_DID.Append(event.m_vecBlock.data(), event.m_vecBlock.size());
    return 1;
  }
  DeliverTable(*line, KDF_FLAG_DID_DOWNLOAD, KSP_AS_DID_COUNT, m_Downloads.m_DID,
               kReplyDIDDownload);
  return 1;
}

void KSPLineHandler::AnnounceTableChange(const std::string& number, DWORD dataFlag,
                                         KSPRecordTable& table) {
  // The lines get only the flag, without records, so they learn that the table changed but not
  // how. Records collected so far are dropped, as they may predate the change.
  for (const KSPTapiLineDevicePtr& target : ConsoleLines(number)) {
    DeliverUnsolicited(*target, KSPAddressData(dataFlag));
  }
  table.Clear();
}

int KSPLineHandler::ProcessDIDTableListUpdateEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessDIDTableListUpdateEvent");
  AnnounceTableChange(event.m_number.m_strText, KDF_FLAG_DID_UPDATE, m_Downloads.m_DID);
  return 1;
}

int KSPLineHandler::ProcessCLITableListDownloadEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessCLITableListDownloadEvent - Index[%ld]",
           static_cast<long>(event.m_nIndex));
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  // Noted on every event, the closing one included, so that CompleteCLITableListDownload knows the
  // requester even when the table had no records.
  m_Downloads.m_strCLIRequester = line->GetDeviceNumber();
  if (event.m_nIndex != 0) {
    m_Downloads.m_CLI.Append(event.m_vecBlock.data(), event.m_vecBlock.size());
    return 1;
  }
  return CompleteCLITableListDownload();
}

int KSPLineHandler::CompleteCLITableListDownload() {
  // Takes the number out while reading it, so it is forgotten even if the line can no longer be
  // found.
  const std::string requester = std::exchange(m_Downloads.m_strCLIRequester, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(requester);
  if (!line) return 0;
  DeliverTable(*line, KDF_FLAG_CLI_DOWNLOAD, KSP_AS_CLI_COUNT, m_Downloads.m_CLI,
               kReplyCLIDownload);
  return 1;
}

int KSPLineHandler::ProcessCLITableListUpdateEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessCLITableListUpdateEvent");
  AnnounceTableChange(event.m_number.m_strText, KDF_FLAG_CLI_UPDATE, m_Downloads.m_CLI);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Orbit park status

int KSPLineHandler::ProcessOrbitParkedStatusEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessOrbitParkedStatusEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  KSPRecordTable& orbits = m_Downloads.m_Orbits;
  if (event.m_nMoreRecords != 0) {
    orbits.Append(event.m_vecBlock.data(), event.m_vecBlock.size());
    return 1;
  }
  // The closing event may or may not carry a record, so it is stored only if flagged present and
  // not blank.
  if (event.m_nRecordPresent == 1 && !IsEmptyRecord(event.m_vecBlock)) {
    orbits.Append(event.m_vecBlock.data(), event.m_vecBlock.size());
  }
  // The status goes to all orbit-registered lines, not just the one that asked, which gets the
  // data only if it is registered itself. With no orbit parked, a count of 0 is still sent.
  for (const KSPTapiLineDevicePtr& target : m_DeviceList.Snapshot()) {
    if (target->StatusOf(&KSPStationStatus::m_bOrbitRegistered) == 0) continue;
    KSPAddressData data(KDF_FLAG_ORBIT_PARK);
    data.SetField(KSP_AS_DCONFGRP_COUNT, orbits.Count());
    data.m_Block = orbits.Bytes();
    DeliverUnsolicited(*target, std::move(data));
  }
  CompleteRequest(kReplyOrbitPark, line->GetDeviceNumber(), std::string());
  // Cleared only after the loop, since every target is filled from the same table; the next status
  // then starts empty.
  orbits.Clear();
  return 1;
}
