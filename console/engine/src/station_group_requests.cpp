// The exchange's station groups: the group list into StnGroup and each group's members into its
// own BLF table.
#include "blf_support.h"
#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/string_ids.h"
#include "console/trace_log.h"

namespace {

// Offset of the byte that holds the number of members.
constexpr int kGroupMemberCount = 20;
// Offset of the first member; each takes 4 bytes.
constexpr int kGroupMembers = 22;
// The most members a record has room for: one of 62 bytes would hold (62 - 22) / 4 = 10.
constexpr DWORD kGroupMemberMax = (KSP_GROUP_RECORD - kGroupMembers) / 4;

}  // namespace

// Asks the exchange for its groups and has ProcDevSpecificStationGroupList store them. Returns 0
// on success; otherwise 1 or the error code from reading the status.
int CTAPILine::ReqDevSpecificStationGroupList() {
  if (!IsValidLine(m_nOperatorLine)) {
    TraceLog("[ReqDevSpecificStationGroupList] returns FAIL with IsValidDevice");
    return 1;
  }
  const auto params = VRXParams("G1", OperatorAddress(), 12);
  int result = 1;
  // Without parameters nothing is sent and result keeps its 1.
  if (params) {
    CDevSpecificBusy busy(*this, m_nOperatorLine);
    if (SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) != 0) {
      TraceLog(
          "[ReqDevSpecificStationGroupList] failed to get the station group list with "
          "DeviceSpecific request FAIL");
    } else {
      result = ProcDevSpecificStationGroupList();
      TraceLog("[ReqDevSpecificStationGroupList] ProcDevSpecificStationGroupList returns %d",
               result);
    }
  }
  TraceLog("[ReqDevSpecificStationGroupList] returns %d", result);
  return result;
}

// Brings StnGroup into line with the reply by mark and sweep. With 100 and 200 in the table and
// 200 and 300 in the reply, all rows are unmarked, 200 is marked again, 300 is added marked, and
// the sweep deletes 100.
LONG CTAPILine::ProcDevSpecificStationGroupList() {
  CAddressStatus status(VRX_GROUP_LIST_STATUS_SIZE);
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) {
    TraceLog("[ProcDevSpecificStationGroupList] lineGetAddressStatus failed");
    return result;
  }
  if (status.DataFlag() != KDF_FLAG_STNGRP_LST) {
    TraceLog(
        "[ProcDevSpecificStationGroupList] VRXAddressStatus.dwDataFlag != KDF_FLAG_STNGRP_LST");
    return 1;
  }
  const DWORD count = status.HeaderDword(KSP_AS_STNGRP_COUNT);
  // The count is the exchange's own figure and must fit the block before a record is read.
  if (!status.HasRecords(count, KSP_GROUP_LIST_RECORD)) {
    TraceLog("[ProcDevSpecificStationGroupList] %u groups do not fit %u bytes", count,
             status.BlockSize());
    return 1;
  }
  TraceLog("[ProcDevSpecificStationGroupList] station group list response delivered");
  CDBSession* config = m_pBLF ? m_pBLF->pConfigSession : nullptr;
  // Pass null when the cause has already been traced.
  const auto fail = [](const char* what) {
    if (what) TraceLog("[ProcDevSpecificStationGroupList] %s failed", what);
    TraceLog("[ProcDevSpecificStationGroupList] returns FAIL");
    return 1;
  };
  static constexpr const char* kUnmark = "UPDATE [StnGroup] SET [Use]=FALSE";
  static constexpr const char* kSweep = "DELETE FROM [StnGroup] WHERE [Use]=FALSE";
  if (!blf_support::IsOpen(config)) return fail(kUnmark);
  // Unmark, take and sweep together: a group whose row could not be taken must not be swept
  // with its [Checked] choice.
  db::Transaction transaction(config->Connection());
  if (FAILED(transaction.Status()) || FAILED(config->Execute(kUnmark))) return fail(kUnmark);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_GROUP_LIST_RECORD);
    const std::string number = DigitsToString(record, 4);
    const std::string name = VRXFieldText(record, 4, 11);
    // The number is the key of a row, so a group without one cannot be stored.
    if (number.empty()) continue;
    BOOL exists = FALSE;
    if (FAILED(config->RowExists("SELECT [Name] FROM [StnGroup] WHERE Tel=?", {number}, &exists))) {
      TraceLog("[CTAPILine::ProcDevSpecificStationGroupList] duplication check failed");
      return fail(nullptr);
    }
    TraceLog(exists ? "[ProcDevSpecificStationGroupList] existing entry %s"
                    : "[ProcDevSpecificStationGroupList] new entry %s",
             number.c_str());
    // An update leaves [Checked] alone, which keeps the operator's choice; a new group starts
    // unchecked.
    const char* sql =
        exists
            ? "UPDATE [StnGroup] SET [Name]=?, [Use]=TRUE WHERE [Tel]=?"
            : "INSERT INTO [StnGroup] (Tel, [Name], [Use], [Checked]) VALUES (?, ?, TRUE, FALSE)";
    // The values are bound in the order of the question marks: name first for the update, number
    // first for the insert.
    const db::Params params = exists ? db::Params{name, number} : db::Params{number, name};
    if (FAILED(blf_support::Execute(config, sql, params, "[SQL] failed:"))) return fail(nullptr);
  }
  // The sweep may run only after the whole reply has been taken, as it deletes each row still
  // unmarked. Both failures are traced under the sweep's text.
  if (FAILED(config->Execute(kSweep)) || FAILED(transaction.Commit())) return fail(kSweep);
  TraceLog("[ProcDevSpecificStationGroupList] returns %d", 0);
  return 0;
}

// An empty groupNumber asks for all groups through the operator's address; otherwise only that
// group is requested.
int CTAPILine::ReqDevSpecificStationGroupInfo(const std::string& groupNumber) {
  const auto params = groupNumber.empty() ? VRXParams("G0", OperatorAddress(), 10)
                                          : VRXParams("G2", groupNumber, 10);
  if (!params) return 1;
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificStationGroupInfo] failed to get the station group info");
    return 1;
  }
  return ProcDevSpecificStationGroupInfo(groupNumber) == 0 ? 0 : 1;
}

// Stores the members of one group or of all. A 0 does not prove that they were stored: failures
// after the reply's first check are shown to the operator and still return 0.
LONG CTAPILine::ProcDevSpecificStationGroupInfo(const std::string& groupNumber) {
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD flag = status.DataFlag();
  const bool one = !groupNumber.empty();
  // A reply for one group is taken as a single record, without reading the header's count.
  const DWORD count = one ? 1 : status.HeaderDword(KSP_AS_STNGRP_COUNT);
  // The flag must also fit the request, so a full download is not accepted as the answer for one
  // group.
  if (flag != (one ? KDF_FLAG_SPECIFIC_STNGRP : KDF_FLAG_STNGRP_DOWNLOAD) ||
      !status.HasRecords(count, KSP_GROUP_RECORD)) {
    ShowFormatted(IDS_STNGRP_INFO_FAILED, groupNumber, MB_ICONEXCLAMATION);
    return 1;
  }
  TraceLog("[CTAPILine::ProcDevSpecificStationGroupInfo] station group info response delivered");
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_GROUP_RECORD);
    const std::string number = DigitsToString(record, 4);
    // The record must be for the group asked for, or its members would replace another group's
    // table.
    if (one && !EqualNoCase(number, groupNumber)) {
      ShowFormatted(IDS_STNGRP_INFO_FAILED, groupNumber, MB_ICONEXCLAMATION);
      return 0;
    }
    // False means the table could not be made, and the remaining groups are not tried.
    if (!StoreStationGroup(number, record)) return 0;
  }
  return 0;
}

// Rebuilds the table of one group, named "*" and its number, such as *204. Returns false when the
// table cannot be made; true lets the caller go on to the next group, even if this one was skipped
// or failed to fill.
bool CTAPILine::StoreStationGroup(const std::string& number, const BYTE* record) {
  CDBSession* blf = m_pBLF ? m_pBLF->pBLFSession : nullptr;
  const std::string table = "*" + number;
  const auto create =
      blf_support::WithTable("CREATE TABLE ", table, " (tel TEXT (20), [type] BYTE)");
  const auto drop = blf_support::WithTable("DROP TABLE ", table, "");
  const auto insert = blf_support::WithTable("INSERT INTO ", table, " (tel, [type]) VALUES (?, ?)");
  const auto createFailed = [&] {
    ShowFormatted(IDS_STNGRP_CREATE_FAILED, number, MB_ICONEXCLAMATION);
    return false;
  };
  // The table name becomes part of the SQL text and cannot be a bound value, so all three
  // statements must have been built before one is run.
  if (number.empty() || !create || !drop || !insert || !blf_support::IsOpen(blf))
    return createFailed();
  const DWORD members = record[kGroupMemberCount];
  // Checked before the transaction starts: an impossible count would read past the record, and the
  // present table stays.
  if (members > kGroupMemberMax) {
    TraceLog("[CTAPILine::ProcDevSpecificStationGroupInfo] group %s claims %u members; skipped",
             number.c_str(), members);
    return true;
  }
  // Dropped, made and filled together: a failure keeps the table as it was.
  db::Transaction transaction(blf->Connection());
  if (FAILED(transaction.Status())) return createFailed();
  // The result is ignored because a new group has no table to drop; if an old one is still there,
  // the create fails and reports it.
  blf->Execute(*drop);
  if (FAILED(blf->Execute(*create))) return createFailed();
  for (DWORD m = 0; m < members; ++m) {
    // Member 0 starts at 22 and member 2 at 22 + 4 * 2 = 30.
    const std::string member = DigitsToString(record + kGroupMembers + 4 * m, 4);
    // A number under three digits is left out, and the other members are still stored.
    if (member.size() < 3) {
      TraceLog("[CTAPILine::ProcDevSpecificStationGroupInfo] invalid group member %s",
               member.c_str());
      continue;
    }
    // Returning here skips the commit, so the group keeps its old members rather than half of the
    // new ones.
    if (FAILED(blf_support::Execute(blf, *insert, {member, std::int64_t{0}}, "[SQL] failed:"))) {
      ShowFormatted(IDS_STNGRP_INSERT_FAILED, number, MB_ICONEXCLAMATION);
      return true;
    }
  }
  // A failed commit is shown to the operator but does not stop the groups that follow.
  if (FAILED(transaction.Commit()))
    ShowFormatted(IDS_STNGRP_INSERT_FAILED, number, MB_ICONEXCLAMATION);
  return true;
}
