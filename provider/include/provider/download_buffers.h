#pragma once
// The line handler's download buffers: the exchange's tables and programming-service answers
// arrive in many events and are collected here until the last one hands them to a line. They
// are used only on the link's event handler thread.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "provider/address_status.h"

// Records in slots of one size, at most limit of them. A longer record is cut to its slot, a
// shorter one zero-filled.
class KSPRecordTable {
 public:
  KSPRecordTable(DWORD recordSize, DWORD limit) : m_dwRecordSize(recordSize), m_dwLimit(limit) {}

  // False when the table is full: the record is dropped.
  bool Append(const BYTE* record, std::size_t length);
  DWORD Count() const { return m_dwCount; }
  DWORD RecordSize() const { return m_dwRecordSize; }
  const std::vector<BYTE>& Bytes() const { return m_Bytes; }
  void Clear();

 private:
  const DWORD m_dwRecordSize;
  const DWORD m_dwLimit;
  DWORD m_dwCount = 0;
  std::vector<BYTE> m_Bytes;
};

// Bytes collected up to a capacity; a piece that does not fit whole is dropped whole.
class KSPSegmentBuffer {
 public:
  explicit KSPSegmentBuffer(std::size_t capacity) : m_nCapacity(capacity) {}

  bool Append(const BYTE* data, std::size_t length);
  // Empties the buffer and takes as much of data as fits.
  void Restart(const BYTE* data, std::size_t length);
  const std::vector<BYTE>& Bytes() const { return m_Bytes; }
  std::size_t Capacity() const { return m_nCapacity; }
  void Clear() { m_Bytes.clear(); }

 private:
  const std::size_t m_nCapacity;
  std::vector<BYTE> m_Bytes;
};

// A station group that arrives in segments: the 22-byte head of the first, then the 4-byte
// members of every segment, at most 48 in all.
struct KSPGroupAssembly {
  static constexpr std::size_t kHeadSize = 22;
  static constexpr std::size_t kMemberSize = 4;
  static constexpr int kMaxMembers = 48;
  static constexpr std::size_t kMemberCountByte = 20;

  // One segment: its head and members block and the member count it declares. A segment whose
  // members would pass 48, or whose count is more than its block holds, is dropped whole.
  bool AddSegment(const std::vector<BYTE>& segment, int members);
  // The record of the group so far (head, byte 20 set to the member total, the members).
  std::vector<BYTE> Record() const;
  void Clear();

  std::array<BYTE, KSP_GROUP_RECORD> m_Record{};
  int m_nMembers = 0;
  int m_nSegments = 0;
};

struct KSPDownloadBuffers {
  KSPRecordTable m_Groups{KSP_GROUP_RECORD, 300};
  KSPGroupAssembly m_GroupAssembly;
  KSPSegmentBuffer m_GroupList{4500};
  int m_nGroupListSegments = 0;
  KSPRecordTable m_SpeedDials{KSP_SPDDIAL_RECORD, 10000};
  KSPRecordTable m_DID{KSP_DID_RECORD, 10000};
  KSPRecordTable m_CLI{KSP_CLI_RECORD, 10000};
  std::string m_strCLIRequester;
  KSPRecordTable m_Orbits{KSP_ORBIT_RECORD, 10};

  // Programming-service answers.
  KSPSegmentBuffer m_KeyPrograms{3000};
  KSPSegmentBuffer m_StationSpeedDials{1700};
  KSPSegmentBuffer m_Messages{500};
  KSPSegmentBuffer m_DispatchGroups{320};
  KSPSegmentBuffer m_AllExecStatus{3500};
};
