// A provider that offers the lines written in $HARBORLINE_ROOT/scripted-lines.txt, one a line:
//   provider info|line name|number of addresses|address|device type|options
// The device type is the one byte of the address capabilities' device-specific part. Options,
// separated by blanks:
//   open-fails      lineOpen fails with LINEERR_RESOURCEUNAVAIL
//   caps-grow       the first two capability reads ask for 400 bytes more than they were given
//   caps-too-small  the first capability read fails with LINEERR_STRUCTURETOOSMALL
//   caps-endless    every capability read asks for 400 bytes more than it was given
// (the caps options apply to the line and the address capabilities alike). Every capability
// read and open is appended to scripted-lines.log there ("devcaps <device> <total size>",
// "addresscaps <device> <total size>", "open <device>").
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tapi/tspi.h"

namespace {

struct ScriptedLine {
  std::string provider, name, address, options;
  DWORD numAddresses = 1;
  BYTE devType = 0;
  int devCapsReads = 0, addressCapsReads = 0;
  bool Has(const char* option) const {
    std::istringstream words(options);
    for (std::string word; words >> word;)
      if (word == option) return true;
    return false;
  }
};

std::mutex g_lock;
std::vector<ScriptedLine> g_lines;
DWORD g_base = 0;

std::filesystem::path RootFile(const char* name) {
  const char* root = std::getenv("HARBORLINE_ROOT");
  return std::filesystem::path(root ? root : ".") / name;
}

void Log(const std::string& line) { std::ofstream(RootFile("scripted-lines.log"), std::ios::app) << line << "\n"; }

std::vector<ScriptedLine> ReadScript() {
  std::vector<ScriptedLine> lines;
  std::ifstream in(RootFile("scripted-lines.txt"));
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream parts(text);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    fields.resize(6);
    ScriptedLine line;
    line.provider = fields[0];
    line.name = fields[1];
    line.numAddresses = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
    line.address = fields[3];
    line.devType = static_cast<BYTE>(std::strtoul(fields[4].c_str(), nullptr, 10));
    line.options = fields[5];
    lines.push_back(line);
  }
  return lines;
}

ScriptedLine* ByDevice(DWORD device) {
  return device >= g_base && device - g_base < g_lines.size() ? &g_lines[device - g_base] : nullptr;
}

// The structure's variable part as it is built: texts go in as UTF-16 with their zero.
class VariablePart {
 public:
  explicit VariablePart(DWORD fixedSize) : m_fixed(fixedSize) {}
  void AddText(const std::string& text, DWORD* size, DWORD* offset) {
    *offset = Offset();
    for (char c : text) Append({static_cast<BYTE>(c), 0});
    Append({0, 0});
    *size = Offset() - *offset;
  }
  void AddByte(BYTE value, DWORD* size, DWORD* offset) {
    *offset = Offset();
    Append({value});
    *size = 1;
  }
  DWORD Needed() const { return Offset(); }
  // Into the structure when it has room; its sizes are set either way.
  LONG Finish(void* structure, int reads, const ScriptedLine& line) const {
    auto* sizes = static_cast<DWORD*>(structure);  // total, needed, used
    const DWORD total = sizes[0];
    DWORD needed = Needed();
    if (line.Has("caps-too-small") && reads == 1) return LINEERR_STRUCTURETOOSMALL;
    if (line.Has("caps-endless") || (line.Has("caps-grow") && reads <= 2)) needed = std::max(needed, total + 400);
    sizes[1] = needed;
    if (total < needed) {
      sizes[2] = m_fixed;
      return 0;
    }
    std::memcpy(static_cast<BYTE*>(structure) + m_fixed, m_bytes.data(), m_bytes.size());
    sizes[2] = Needed();
    return 0;
  }

 private:
  DWORD Offset() const { return m_fixed + static_cast<DWORD>(m_bytes.size()); }
  void Append(std::initializer_list<BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes); }

  DWORD m_fixed;
  std::vector<BYTE> m_bytes;
};

// Offsets and sizes are written only when the variable part fits, so a first read into a
// small block leaves them zero.
template <class Caps>
LONG Fill(Caps* caps, VariablePart& part, int reads, const ScriptedLine& line, Caps filled) {
  const DWORD total = caps->dwTotalSize;
  const bool fits = total >= part.Needed();
  if (fits) {
    filled.dwTotalSize = total;
    *caps = filled;
  }
  return part.Finish(caps, reads, line);
}

}  // namespace

extern "C" {

LONG TSPI_lineNegotiateTSPIVersion(DWORD, DWORD, DWORD hi, LPDWORD lpdwTSPIVersion) {
  if (hi < TAPI_VERSION2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
  *lpdwTSPIVersion = TAPI_VERSION2_0;
  return 0;
}

LONG TSPI_providerEnumDevices(DWORD, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones, HPROVIDER, LINEEVENT, PHONEEVENT) {
  std::lock_guard lock(g_lock);
  g_lines = ReadScript();
  *lpdwNumLines = static_cast<DWORD>(g_lines.size());
  *lpdwNumPhones = 0;
  return 0;
}

LONG TSPI_providerInit(DWORD, DWORD, DWORD dwLineDeviceIDBase, DWORD, DWORD_PTR, DWORD_PTR, ASYNC_COMPLETION,
                       LPDWORD) {
  std::lock_guard lock(g_lock);
  g_base = dwLineDeviceIDBase;
  return 0;
}

LONG TSPI_providerShutdown(DWORD, DWORD) { return 0; }

LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD, DWORD, DWORD hi, LPDWORD lpdwExtVersion) {
  std::lock_guard lock(g_lock);
  if (!ByDevice(dwDeviceID)) return LINEERR_BADDEVICEID;
  *lpdwExtVersion = hi;
  return 0;
}

LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD, DWORD, LPLINEDEVCAPS caps) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  Log("devcaps " + std::to_string(dwDeviceID - g_base) + " " + std::to_string(caps->dwTotalSize));
  LINEDEVCAPS filled{};
  VariablePart part(sizeof(LINEDEVCAPS));
  part.AddText(line->provider, &filled.dwProviderInfoSize, &filled.dwProviderInfoOffset);
  part.AddText(line->name, &filled.dwLineNameSize, &filled.dwLineNameOffset);
  filled.dwStringFormat = STRINGFORMAT_UNICODE;
  filled.dwNumAddresses = line->numAddresses;
  filled.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
  filled.dwPermanentLineID = dwDeviceID - g_base;
  return Fill(caps, part, ++line->devCapsReads, *line, filled);
}

LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD, LPLINEADDRESSCAPS caps) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  if (dwAddressID >= line->numAddresses) return LINEERR_INVALADDRESSID;
  Log("addresscaps " + std::to_string(dwDeviceID - g_base) + " " + std::to_string(caps->dwTotalSize));
  LINEADDRESSCAPS filled{};
  VariablePart part(sizeof(LINEADDRESSCAPS));
  part.AddText(line->address, &filled.dwAddressSize, &filled.dwAddressOffset);
  part.AddByte(line->devType, &filled.dwDevSpecificSize, &filled.dwDevSpecificOffset);
  filled.dwLineDeviceID = dwDeviceID;
  return Fill(caps, part, ++line->addressCapsReads, *line, filled);
}

LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE, LPHDRVLINE lphdLine, DWORD, LINEEVENT) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  Log("open " + std::to_string(dwDeviceID - g_base));
  if (line->Has("open-fails")) return LINEERR_RESOURCEUNAVAIL;
  *lphdLine = dwDeviceID - g_base + 1;
  return 0;
}

LONG TSPI_lineClose(HDRVLINE) { return 0; }

LONG TSPI_lineSetStatusMessages(HDRVLINE, DWORD, DWORD) { return 0; }

}  // extern "C"
