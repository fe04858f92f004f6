// Arbitrary bytes as the address status a line read answered: its header fields, the forward
// entries and the device-specific header and block, read the way Console reads them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/dev_specific.h"
#include "console/tapi_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(LINEADDRESSSTATUS) || size > 65536) return 0;
  CAddressStatus status(static_cast<DWORD>(size));
  CTapiBuffer& buffer = status.Buffer();
  std::memcpy(buffer.As<BYTE>(), data, size);
  status.Parse();
  (void)CTAPILine::ReadForwardRecord(status);
  if (!status.HasHeader()) return 0;
  (void)status.HeaderText(KSP_AS_VACANT_TEXT, KSP_AS_VACANT_TEXT_SIZE);
  (void)status.HeaderText(KSP_AS_STATION_NAME, KSP_AS_STATION_NAME_SIZE);
  // Every record kind, as many as its count in the header claims and the block holds.
  const std::pair<DWORD, int> kinds[] = {{KSP_KEYPROG_RECORD, KSP_AS_KEYPROG_COUNT},
                                         {KSP_KEYPROG_V2_RECORD, KSP_AS_KEYPROG_COUNT},
                                         {KSP_STN_SPDDIAL_RECORD, KSP_AS_STN_SPDDIAL_COUNT},
                                         {KSP_STN_SPDDIAL_V2_RECORD, KSP_AS_STN_SPDDIAL_COUNT},
                                         {KSP_SPDDIAL_RECORD, KSP_AS_SPDDIAL_COUNT},
                                         {KSP_DID_RECORD, KSP_AS_DID_COUNT},
                                         {KSP_CLI_RECORD, KSP_AS_CLI_COUNT},
                                         {KSP_GROUP_LIST_RECORD, KSP_AS_STNGRP_COUNT},
                                         {KSP_GROUP_RECORD, KSP_AS_STNGRP_COUNT},
                                         {KSP_ORBIT_RECORD, KSP_AS_DCONFGRP_COUNT},
                                         {KSP_STN_INFO_V2_BLOCK, KSP_AS_MW_COUNT},
                                         {KSP_IM_BLOCK, KSP_AS_MW_COUNT}};
  for (const auto& [recordSize, countOffset] : kinds) {
    const DWORD count = status.HeaderDword(countOffset);
    if (!status.HasRecords(count, recordSize)) continue;
    for (DWORD i = 0; i < count; ++i) {
      (void)VRXFieldText(status.Record(i, recordSize), 0, static_cast<int>(recordSize));
    }
  }
  return 0;
}
