/*
 * Reads the TAPI address status of a line and carries it into the line records, the status bar and
 * the views. Address events and refreshes lead to ReadAddressStatus, which fetches the whole
 * structure through ReadLineStatus and hands the wanted parts to the update methods. For the
 * operator line the device-specific part also fills the status panes and applies station-group,
 * speed-dial and orbit changes. The methods meet in m_pLines and m_nOperatorLine, so the operator
 * index has to be set before that line is read. Line-device events, changed names or numbers and
 * the move to another operator line are handled here too.
 */
#include <algorithm>
#include <cstring>

#include "console/blf_devices.h"
#include "console/blf_groups.h"
#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "console/trace_log.h"
#include "read_growing.h"
#include "win/registry.h"

namespace {

// The questions of the station-group changes, by sub-type.
constexpr UINT IDS_STNGRP_CHANGED[] = {10139, 10140, 10141, 10142, 10143};

constexpr DWORD kForwardEntrySize = sizeof(LINEFORWARD);
// A longer destination is cut to this many characters when the entry is read.
constexpr DWORD kForwardDestMax = 31;

// ReadAddressStatus returns for these types before it asks TAPI, so their records get no
// forwarding or device-specific data from it.
bool IsUnreadType(BYTE devType) { return devType == 3 || devType == 4 || devType == 5; }

// The forward type of a mode with a destination; 0 for a mode Console does not show.
BYTE ForwardTypeOf(DWORD mode) {
  // Internal and external variants fall in with their general mode, except UNCONDEXTERNAL, which
  // has its own type 5. Type 7 is stored like the others, but UpdateForwardStatus keeps no
  // destination for it.
  switch (mode) {
    case LINEFORWARDMODE_UNCOND:
    case LINEFORWARDMODE_UNCONDINTERNAL: return 1;
    case LINEFORWARDMODE_BUSY:
    case LINEFORWARDMODE_BUSYINTERNAL:
    case LINEFORWARDMODE_BUSYEXTERNAL: return 2;
    case LINEFORWARDMODE_NOANSW:
    case LINEFORWARDMODE_NOANSWINTERNAL:
    case LINEFORWARDMODE_NOANSWEXTERNAL: return 3;
    case LINEFORWARDMODE_BUSYNA:
    case LINEFORWARDMODE_BUSYNAINTERNAL:
    case LINEFORWARDMODE_BUSYNAEXTERNAL: return 4;
    case LINEFORWARDMODE_UNCONDEXTERNAL: return 5;
    case 0x80000002u: return 6;
    case 0x80000001u: return 7;
    default: return 0;
  }
}

// Asked about entries without a destination: ReadForwardRecord takes such an unconditional entry
// as do-not-disturb.
bool IsUnconditional(DWORD mode) {
  return mode == LINEFORWARDMODE_UNCOND || mode == LINEFORWARDMODE_UNCONDINTERNAL ||
         mode == LINEFORWARDMODE_UNCONDEXTERNAL;
}

}  // namespace

// Returns 0 only when the whole structure is in the buffer and parsed. Otherwise the TAPI error or
// LINEERR_NOMEM comes back, and the caller must not use the status.
LONG CTAPILine::ReadLineStatus(int line, CAddressStatus& status) {
  const HLINE hLine = LineHandle(line);
  CTapiBuffer& buffer = status.Buffer();
  for (int read = 0; read < KTR_MAX_STRUCT_READS; ++read) {
    const LONG result = lineGetAddressStatus(hLine, 0, buffer.As<LINEADDRESSSTATUS>());
    if (result != 0) {
      ReportLineError("lineGetDevStatus", result);
      return result;
    }
    // TAPI reports success even when the buffer is too small and then fills in just what fits. The
    // needed size, not the result, tells whether the status is complete.
    const DWORD needed = buffer.As<LINEADDRESSSTATUS>()->dwNeededSize;
    if (needed <= buffer.Size()) {
      status.Parse();
      return 0;
    }
    // The enlarged buffer holds no usable status yet, so the loop asks TAPI again.
    if (!ResizeTapiStruct(buffer, needed, "lineGetDevStatus")) return LINEERR_NOMEM;
  }
  // The status can grow between two calls, so the number of reads is bounded rather than looping
  // until it fits.
  TraceLog("lineGetDevStatus: the status still grew after %d reads; given up",
           KTR_MAX_STRUCT_READS);
  return LINEERR_NOMEM;
}

// The part chooses which updates run on the one status read. A result of 0 does not prove that
// anything was read: an invalid line, an unread type and a line without a handle return it too.
LONG CTAPILine::ReadAddressStatus(int line, int part) {
  if (!IsValidLine(line)) return 0;
  const LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  if (IsUnreadType(record.devType)) {
    TraceLog("[%s] type %d", record.strAddress.c_str(), record.devType);
    return 0;
  }
  if (!record.hLine) return 0;
  CAddressStatus status;
  // On failure the record keeps what the last good read put there.
  if (const LONG result = ReadLineStatus(line, status); result != 0) return result;
  // VRX_READ_ALL covers forwarding and the device-specific part; the VRX_READ_IM step below runs
  // only when it is asked for by name.
  if (part == VRX_READ_ALL || part == VRX_READ_FORWARD)
    UpdateForwardStatus(line, ReadForwardRecord(status));
  if ((part == VRX_READ_ALL || part == VRX_READ_DEVSPECIFIC) && status.HasHeader())
    UpdateDevSpecificStatus(line, status);
  if (part == VRX_READ_IM) ProcDevSpecificIMRcvd(&status);
  return 0;
}

// An index that is not a valid line means all lines, from m_nFirstLine up to the first invalid
// index. One line's failure does not stop the others.
void CTAPILine::RefreshAddressStatus(int line) {
  if (IsValidLine(line)) {
    ReadAddressStatus(line, VRX_READ_ALL);
    return;
  }
  for (int each = m_nFirstLine; IsValidLine(each); ++each) ReadAddressStatus(each, VRX_READ_ALL);
}

FORWARDRECORD CTAPILine::ReadForwardRecord(CAddressStatus& status) {
  FORWARDRECORD forward;
  CTapiBuffer& buffer = status.Buffer();
  const LINEADDRESSSTATUS& header = status.Status();
  // The used size comes from the provider, so it is held to what the buffer really has.
  const DWORD used = std::min(header.dwUsedSize, buffer.Size());
  // The sum is made in 64 bits because both numbers come from the provider. With entries of 24
  // bytes, 178956971 of them take 4294967304 bytes, which 32 bits would wrap to 8 and let through
  // the check below.
  const std::uint64_t listEnd = std::uint64_t{header.dwForwardOffset} +
                                std::uint64_t{header.dwForwardNumEntries} * kForwardEntrySize;
  if (header.dwForwardNumEntries == 0) return forward;
  if (listEnd > used) {
    TraceLog("[CTAPILine] %u forward entries at %u lie outside the status; not read",
             header.dwForwardNumEntries, header.dwForwardOffset);
    return forward;
  }
  for (DWORD i = 0; i < header.dwForwardNumEntries; ++i) {
    // The entry is copied out because the provider's offset need not be aligned for a LINEFORWARD.
    LINEFORWARD entry;
    std::memcpy(&entry, buffer.As<BYTE>() + header.dwForwardOffset + i * kForwardEntrySize,
                sizeof entry);
    // An entry without a destination sets do-not-disturb if it is unconditional and is otherwise
    // passed over. It does not touch the type or destination found so far.
    if (entry.dwDestAddressSize == 0) {
      if (IsUnconditional(entry.dwForwardMode)) forward.bDND = 1;
      continue;
    }
    const BYTE type = ForwardTypeOf(entry.dwForwardMode);
    if (type == 0) continue;
    // The last entry with a known mode wins: busy to 200 followed by no-answer to 300 leaves type
    // 3 and 300. A do-not-disturb mark from another entry stays beside it.
    forward.type = type;
    forward.strDest =
        buffer.Text(entry.dwDestAddressOffset, std::min(entry.dwDestAddressSize, kForwardDestMax));
  }
  return forward;
}

// Takes the whole forwarding state at once, so a record without entries also clears what the line
// showed before.
void CTAPILine::UpdateForwardStatus(int line, const FORWARDRECORD& forward) {
  if (!IsValidLine(line)) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  record.dwForwardState = forward.bDND;
  // The do-not-disturb pane shows the operator's own line, so other lines must not change it.
  if (line == m_nOperatorLine)
    PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_DND, forward.bDND ? IDS_DND_ON : IDS_DND_OFF);
  record.forwardType = forward.type;
  // Types 1 to 6 keep a destination. If such a type arrives with an empty text, the earlier
  // destination stays.
  if (forward.type == 0 || forward.type > 6)
    record.strForwardDest.clear();
  else if (!forward.strDest.empty())
    record.strForwardDest = TrimBlanks(forward.strDest);
  PostToFrame(WMUSER_DEVICE_INFO, 0, line);
}

// Copies the header fields into the line record first, then deals with the change flag if this is
// the operator line. The status must have a header.
void CTAPILine::UpdateDevSpecificStatus(int line, CAddressStatus& status) {
  if (!IsValidLine(line) || !status.HasHeader()) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];

  // One byte less than the field is read, which leaves out its last byte.
  const std::string name =
      TrimBlanks(status.HeaderText(KSP_AS_STATION_NAME, KSP_AS_STATION_NAME_SIZE - 1));
  TraceLog("Station Name : (%s)", name.c_str());
  // A name the operator gave the lamp stays: the exchange's name only fills an unnamed line.
  if (!name.empty() && !record.bNamedFromTable && name != record.strLineName) {
    TraceLog("BLF DB Updated");
    // The database goes first: EditDeviceName compares the new name with the one the line still
    // holds and writes nothing if they match. Setting strLineName before this call would lose the
    // update.
    if (m_pBLFDevices) m_pBLFDevices->EditDeviceName(line, name, record.strNote);
    record.strLineName = name;
  }
  // 0 unlocks, 1 and 2 both lock; any other value is traced and the stored state stays.
  const BYTE lock = status.HeaderByte(KSP_AS_LOCK_STATE);
  if (lock == 0)
    record.bLocked = 0;
  else if (lock == 1 || lock == 2)
    record.bLocked = 1;
  else
    TraceLog("[Device %d] Invalid Station Option %d ", line, lock);
  // Zero means no message and clears the text. Otherwise the low byte alone is kept as the number,
  // so 0x0103 is stored as 3.
  if (const DWORD vacant = status.HeaderDword(KSP_AS_VACANT_NUMBER); vacant != 0) {
    record.vacantMsgNumber = static_cast<BYTE>(vacant & 0xFF);
    record.strVacantMsg =
        TrimBlanks(status.HeaderText(KSP_AS_VACANT_TEXT, KSP_AS_VACANT_TEXT_SIZE));
  } else {
    record.strVacantMsg.clear();
  }
  // Has to be stored before UpdateOperatorPanes runs, which takes the voice-mail count from the
  // record and not from the status.
  record.dwVoiceMailCount = status.HeaderDword(KSP_AS_VM_COUNT);

  // The flag says which kind of change the data block carries, and it is looked at for the
  // operator line alone.
  if (line == m_nOperatorLine) {
    const DWORD flag = status.DataFlag();
    switch (flag) {
      case KDF_FLAG_STNGRP_UPDATE:
        if (m_bRealTimeUpdate) ApplyStationGroupUpdate(status);
        break;
      case KDF_FLAG_SPDDIAL_UPDATE:
        if (m_bRealTimeUpdate) ApplySpeedDialUpdate(status);
        break;
      case KDF_FLAG_DID_UPDATE:
        // The setting is tested first, so with real-time updates off the operator is not asked at
        // all.
        if (m_bRealTimeUpdate &&
            MessageBoxFromIds(m_ui, GetMainFrame(), IDS_DID_CHANGED, MB_YESNO) == IDYES)
          PostToView(ConsoleView::Queue, WMUSER_DID_RELOAD, 0, 0);
        break;
      case KDF_FLAG_CLI_UPDATE:
        if (m_bRealTimeUpdate &&
            MessageBoxFromIds(m_ui, GetMainFrame(), IDS_CLI_CHANGED, MB_YESNO) == IDYES)
          ReloadCLITable();
        break;
      case KDF_FLAG_ORBIT_PARK:
        if (m_bHeldPark) ApplyOrbitPark(status);
        break;
      default:
        // These values are just traced; the panes below are still brought up to date.
        if ((flag > 8 && flag < KDF_FLAG_STN_INFO_V2) || flag > KDF_FLAG_KEYPROG_V2)
          TraceLog("[CTAPILine::UpdateDevSpecificStatus] undefined device specific flag");
        break;
    }
    UpdateOperatorPanes(status);
  }
  PostToFrame(WMUSER_DEVICE_INFO, 0, line);
}

// Relies on m_nOperatorLine being a valid index, which UpdateDevSpecificStatus has checked before
// it calls.
void CTAPILine::UpdateOperatorPanes(const CAddressStatus& status) {
  const LINERECORD& record = m_pLines[static_cast<std::size_t>(m_nOperatorLine)];
  PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_VOICE_MAIL, record.dwVoiceMailCount);

  // The counts are the exchange's; the lists have room for so many only.
  m_nMsgWaitingCount = std::min<DWORD>(status.HeaderDword(KSP_AS_MW_COUNT), KTR_MSG_WAITING);
  // The loop runs over the whole list and not just the count, so that senders from an earlier,
  // longer list are emptied. If the count falls from 3 to 1, slots 1 and 2 become empty strings.
  for (DWORD i = 0; i < KTR_MSG_WAITING; ++i)
    m_strMsgWaiting[i] =
        i < m_nMsgWaitingCount
            ? status.HeaderText(KSP_AS_MW_SENDERS + KSP_AS_NUMBER_SLOT * static_cast<int>(i),
                                KSP_AS_NUMBER_SLOT)
            : std::string();
  PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_MSG_WAITING, m_nMsgWaitingCount);

  // Bounded and emptied in the same way as the waiting messages.
  m_nCallbackCount = std::min<DWORD>(status.HeaderDword(KSP_AS_CALLBACK_COUNT), KTR_CALLBACKS);
  for (DWORD i = 0; i < KTR_CALLBACKS; ++i)
    m_strCallback[i] =
        i < m_nCallbackCount
            ? status.HeaderText(KSP_AS_CALLBACKS + KSP_AS_NUMBER_SLOT * static_cast<int>(i),
                                KSP_AS_NUMBER_SLOT)
            : std::string();
  PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_CALLBACKS, m_nCallbackCount);

  // The caption is posted just when the value changes, while the pane below is posted on each
  // update.
  if (const DWORD recording = status.HeaderDword(KSP_AS_VM_RECORD); recording != m_nRecording) {
    m_nRecording = recording;
    if (recording)
      PostToFrame(WMUSER_RECORD_CAPTION, IDS_STOP_RECORDING, IDB_STOP_RECORDING);
    else
      PostToFrame(WMUSER_RECORD_CAPTION, IDS_RECORD, IDB_RECORD);
  }
  PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_RECORDING, m_nRecording);

  m_nRingPlan = status.HeaderDword(KSP_AS_DAY_NIGHT);
  PostToFrame(WMUSER_UPDATE_STATUSBAR, VRX_PANE_RING_PLAN, m_nRingPlan);
}

// The count field of the header carries the sub-type here. It picks the question and tells which
// fields of the block are filled.
void CTAPILine::ApplyStationGroupUpdate(CAddressStatus& status) {
  const DWORD subType = status.HeaderDword(KSP_AS_STNGRP_COUNT);
  // Guards the index into the question table: its five entries allow 0 to 4.
  if (subType >= std::size(IDS_STNGRP_CHANGED)) return;
  // The fields below are read at fixed offsets, so the block must hold one full record first.
  if (!status.HasRecords(1, KSP_GROUP_UPDATE_BLOCK)) {
    TraceLog("[CTAPILine::UpdateDevSpecificStatus] station group update of %u bytes ignored",
             status.BlockSize());
    return;
  }
  const BYTE* block = status.Block();
  const std::string group = DigitsToString(block, 4);
  // The group number takes bytes 0 to 3, the name 4 to 14 and the member 16 to 19. A field the
  // sub-type does not carry is passed on empty.
  const std::string name = subType == STNGRP_RENAMED ? VRXFieldText(block, 4, 11) : std::string();
  const std::string member = subType == STNGRP_MEMBER_REMOVED || subType == STNGRP_MEMBER_ADDED
                                 ? DigitsToString(block + 16, 4)
                                 : std::string();
  // The question comes first, so it is shown even when there is no group object to take the
  // change.
  if (MessageBoxFromIds(m_ui, GetMainFrame(), IDS_STNGRP_CHANGED[subType], MB_YESNO) == IDYES &&
      m_pBLFGroups)
    m_pBLFGroups->AddToStationGroup(static_cast<int>(subType), group, name, member);
}

// The name lies in bytes 4 to 14 and the number in 15 to 42. The number is the key to the lamp, so
// a record without one is dropped.
void CTAPILine::ApplySpeedDialUpdate(CAddressStatus& status) {
  if (!status.HasRecords(1, KSP_SPDDIAL_RECORD)) {
    TraceLog("[CTAPILine::UpdateDevSpecificStatus] speed dial update of %u bytes ignored",
             status.BlockSize());
    return;
  }
  const BYTE* block = status.Block();
  std::string name = VRXFieldText(block, 4, 11);
  const std::string number = VRXFieldText(block, 15, 28);
  if (number.empty() || !m_pSpeedDials || !m_pBLFDevices) return;
  CSpeedDialRecord* found = m_pSpeedDials->FindByTel(number);
  // The count chooses the action: 0 touches only a lamp already kept as a system speed dial, 1
  // adds or renames one, and other values do nothing.
  switch (status.HeaderDword(KSP_AS_SPDDIAL_COUNT)) {
    case 0:
      if (found && found->kind == BLF_LAMP_SYSTEM_SPEED)
        m_pBLFDevices->EditSpeedDial(found, number, name, found->strNote, BLF_LAMP_LINE, TRUE);
      break;
    case 1:
      if (!found) {
        // IsBLFGroup decides whether the new lamp is marked as a group member and the view
        // reloaded.
        const BOOL toSpeed = m_pBLFGroups && m_pBLFGroups->IsBLFGroup(BLF_SPEED);
        m_pBLFDevices->AddNewSpeedDial(nullptr, number, name, std::string(), BLF_LAMP_SYSTEM_SPEED,
                                       toSpeed);
        break;
      }
      // The operator's own name for the lamp stays.
      if (!found->strName.empty()) name = found->strName;
      // A group member has to go through EditSpeedDial, because AddNewSpeedDial refuses it with
      // BLF_ALREADY_IN_GROUP.
      if (found->bGroupMember)
        m_pBLFDevices->EditSpeedDial(found, number, name, found->strNote, BLF_LAMP_SYSTEM_SPEED,
                                     TRUE);
      else
        m_pBLFDevices->AddNewSpeedDial(found, number, name, found->strNote, BLF_LAMP_SYSTEM_SPEED,
                                       FALSE);
      break;
    default: break;
  }
}

void CTAPILine::ApplyOrbitPark(CAddressStatus& status) {
  const DWORD count = status.HeaderDword(KSP_AS_DCONFGRP_COUNT);
  // No records means one message for all slots instead of one for each.
  if (count == 0) {
    PostToView(ConsoleView::Held, WMUSER_ORBIT_PARK, KTR_ORBIT_ALL_FREE, 2);
    return;
  }
  // All the records must fit before the first is used, so a short block changes no slot.
  if (!status.HasRecords(count, KSP_ORBIT_RECORD)) {
    TraceLog("[CTAPILine::UpdateDevSpecificStatus] %u orbit records do not fit %u bytes", count,
             status.BlockSize());
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_ORBIT_RECORD);
    const BYTE slot = record[0];
    // The slot number indexes m_OrbitSlots; a record outside it is skipped and the rest still
    // count.
    if (slot >= KTR_ORBIT_SLOTS) continue;
    ORBITSLOT& orbit = m_OrbitSlots[slot];
    // The link turns the record's small values into digits, the mode among them.
    const BYTE mode = record[1];
    // Both forms end as the same number: the character '1' is 49 and becomes 49 - 48 = 1, while a
    // plain 1 stays 1.
    orbit.mode = mode >= '0' && mode <= '9' ? static_cast<BYTE>(mode - '0') : mode;
    // Only mode 1 carries texts; any other mode empties them so that the last parked call does not
    // linger.
    const bool parked = orbit.mode == 1;
    orbit.strFirst = parked ? VRXFieldText(record, 2, 4) : std::string();
    orbit.strSecond = parked ? VRXFieldText(record, 6, 20) : std::string();
    orbit.strThird = parked ? VRXFieldText(record, 26, 20) : std::string();
    // Posted after the slot is filled, so a handler that looks at m_OrbitSlots finds the new
    // contents.
    PostToView(ConsoleView::Held, WMUSER_ORBIT_PARK, slot, orbit.mode);
  }
}

// The states are bits and several can be set in one event. Each wanted part then gets its own
// read.
void CTAPILine::HandleAddressState(HLINE hLine, DWORD, DWORD states) {
  const int line = FindLineByHandle(hLine);
  if (!IsValidLine(line)) return;
  // The provider hands each reply out once: a read now would take it from the request.
  if (IsDevSpecificBusy(line)) {
    TraceLog(
        "[CTAPILine::HandleAddressState] ignored while processing device specific config "
        "requests");
    return;
  }
  // OTHER can come for any line, but the VRX_READ_IM part is read for the operator line alone.
  if ((states & LINEADDRESSSTATE_OTHER) && line == m_nOperatorLine)
    ReadAddressStatus(line, VRX_READ_IM);
  if (states & LINEADDRESSSTATE_DEVSPECIFIC) ReadAddressStatus(line, VRX_READ_DEVSPECIFIC);
  if (states & LINEADDRESSSTATE_FORWARD) ReadAddressStatus(line, VRX_READ_FORWARD);
  if (states & LINEADDRESSSTATE_CAPSCHANGE) UpdateTotalTel(line);
}

// The handle may belong to no known line. REINIT does not need one, CAPSCHANGE does, and a service
// change without one is just traced.
void CTAPILine::HandleLineDevState(HLINE hLine, DWORD states) {
  IConsoleFrame* frame = GetMainFrame();
  const int line = FindLineByHandle(hLine);
  const bool known = IsValidLine(line);
  if ((states & LINEDEVSTATE_REINIT) && frame &&
      MessageBoxFromIds(m_ui, frame, IDS_TELEPHONY_CHANGED, MB_YESNO) == IDYES)
    frame->PostMessage(WMUSER_START_HELPER, 1, 0);
  if ((states & LINEDEVSTATE_CAPSCHANGE) && known && frame) {
    // Yes posts WMUSER_START_HELPER, no takes over the new line name in place, and any other
    // answer does neither.
    const int answer = ShowFormatted(IDS_LINE_CHANGED,
                                     m_pLines[static_cast<std::size_t>(line)].strAddress, MB_YESNO);
    if (answer == IDYES)
      frame->PostMessage(WMUSER_START_HELPER, 1, 0);
    else if (answer == IDNO)
      UpdateTotalName(line);
  }
  const auto serviceChange = [&](bool inService) {
    const char* state = inService ? "LINEDEVSTATE_INSERVICE" : "LINEDEVSTATE_OUTOFSERVICE";
    if (!known) {
      TraceLog("[Line State Alert:%s] on invalid line(%u)", state, hLine);
      return;
    }
    LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
    TraceLog("[Line State Alert:%s] %s", state, record.strAddress.c_str());
    const bool outOfService = record.dwLampState == LINE_LAMP_OUT_OF_SERVICE;
    // Leaves when the line is already in the reported state. A repeated out-of-service event gives
    // false == false and returns, so m_nLinesInService moves once for each real change.
    if (inService == !outOfService) return;
    // The reset comes before the lamp state is set, so that it cannot wipe out the new state.
    ResetLineRecord(record, TRUE);
    record.dwLampState = inService ? LINECALLSTATE_IDLE : LINE_LAMP_OUT_OF_SERVICE;
    PostToFrame(WMUSER_CALL_STATE, 0, line);
    if (inService) {
      ++m_nLinesInService;
      return;
    }
    // When the last line goes, the operator is told first and the helper message follows once the
    // box is closed.
    if (--m_nLinesInService == 0) {
      MessageBoxFromIds(m_ui, frame, IDS_NO_LINE_LEFT, MB_ICONHAND);
      PostToFrame(WMUSER_START_HELPER, 1, 0);
    }
  };
  // If both bits are set, out of service is handled last and decides the final state.
  if (states & LINEDEVSTATE_INSERVICE) serviceChange(true);
  if (states & LINEDEVSTATE_OUTOFSERVICE) serviceChange(false);
}

// The line keeps its name if the capabilities cannot be read, if they hold no name, or if the name
// came from the table.
void CTAPILine::UpdateTotalName(int line) {
  if (!IsValidLine(line)) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  CTapiBuffer devCaps(KTR_FIRST_DEVCAPS_SIZE);
  if (GetDevCaps(static_cast<DWORD>(line), devCaps) != 0) return;
  const auto* caps = devCaps.As<LINEDEVCAPS>();
  if (!record.bNamedFromTable && caps->dwLineNameSize != 0) {
    record.strLineName = TrimBlanks(devCaps.Text(caps->dwLineNameOffset, caps->dwLineNameSize));
    CBLFDevices::StoreTotalName(m_pBLF, record);
  }
  if (record.bGroupMember) PostToFrame(WMUSER_BLF_GROUP_CHANGED, 0, 0);
}

void CTAPILine::UpdateTotalTel(int line) {
  if (!IsValidLine(line)) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  CTapiBuffer addressCaps(KTR_FIRST_ADDRESSCAPS_SIZE);
  if (GetAddressCaps(static_cast<DWORD>(line), addressCaps, 0) != 0) return;
  const auto* caps = addressCaps.As<LINEADDRESSCAPS>();
  if (caps->dwAddressSize == 0) return;
  // The table row is still filed under the old number, so it is kept for StoreTotalTel to find the
  // row.
  const std::string old = record.strAddress;
  record.strAddress = TrimBlanks(addressCaps.Text(caps->dwAddressOffset, caps->dwAddressSize));
  // The device type is read before the store below, which writes it together with the number.
  // Without device-specific data the old type stays.
  if (caps->dwDevSpecificSize != 0)
    addressCaps.Byte(caps->dwDevSpecificOffset, caps->dwDevSpecificSize, &record.devType);
  CBLFDevices::StoreTotalTel(m_pBLF, record, old);
  // The saved operator number and the document follow just the operator's own line.
  if (line != m_nOperatorLine) return;
  SaveOperatorTel(line);
  if (m_pDoc) m_pDoc->OnOperatorNumberChanged();
}

// Saving comes first: if it fails, the old operator line, its calls and its login all stay as they
// were.
LONG CTAPILine::ChangeOperatorLine(int line) {
  if (const LONG result = SaveOperatorTel(line); result != ERROR_SUCCESS) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_SAVE_OPERATOR_LINE_FAILED, MB_ICONHAND);
    return result;
  }
  ClearCallTable();
  // Has to be set before the read below, which fills the status panes only for the line that
  // equals m_nOperatorLine.
  m_nOperatorLine = line;
  // The programming-service login belonged to the old station.
  m_bLoggedIn = 0;
  // A failed read does not undo the change; the method still returns 0.
  ReadAddressStatus(line, VRX_READ_ALL);
  if (IConsoleFrame* frame = GetMainFrame())
    if (IConsoleView* queue = frame->FindView(ConsoleView::Queue))
      queue->SendMessage(WMUSER_DID_RELOAD, 0, 0);
  return 0;
}
