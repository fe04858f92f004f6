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
  (void)status.HeaderText(VRX_VACANT_TEXT, VRX_VACANT_TEXT_SIZE);
  (void)status.HeaderText(VRX_STATION_NAME, VRX_STATION_NAME_SIZE);
  // Every record kind, as many as its count in the header claims and the block holds.
  const std::pair<DWORD, int> kinds[] = {{VRX_KEYPROG_RECORD, VRX_KEYPROG_COUNT},
                                         {VRX_KEYPROG_V2_RECORD, VRX_KEYPROG_COUNT},
                                         {VRX_STN_SPDDIAL_RECORD, VRX_STN_SPDDIAL_COUNT},
                                         {VRX_STN_SPDDIAL_V2_RECORD, VRX_STN_SPDDIAL_COUNT},
                                         {VRX_SPDDIAL_RECORD, VRX_SPDDIAL_COUNT},
                                         {VRX_DID_RECORD, VRX_DID_COUNT},
                                         {VRX_CLI_RECORD, VRX_CLI_COUNT},
                                         {VRX_GROUP_LIST_RECORD, VRX_STNGRP_COUNT},
                                         {VRX_GROUP_RECORD, VRX_STNGRP_COUNT},
                                         {VRX_ORBIT_RECORD, VRX_ORBIT_COUNT},
                                         {VRX_STN_INFO_V2_BLOCK, VRX_MW_COUNT},
                                         {VRX_IM_BLOCK, VRX_MW_COUNT}};
  for (const auto& [recordSize, countOffset] : kinds) {
    const DWORD count = status.HeaderDword(countOffset);
    if (!status.HasRecords(count, recordSize)) continue;
    for (DWORD i = 0; i < count; ++i) {
      (void)VRXFieldText(status.Record(i, recordSize), 0, static_cast<int>(recordSize));
    }
  }
  return 0;
}
