/*
 * Builds an .xls file in memory in two independent layers. BiffWorkbook turns strings and sheets
 * into one stream of records, each made of a type, a length and data; CompoundFile wraps a stream
 * in a header, an allocation table and a directory. Both grow std::string buffers through Put, so
 * the order of the calls is the file layout, and a changed field width moves whatever follows it.
 * Nothing is kept between calls. A test passes the first function's result to the second, or hands
 * the second other bytes to get a file that should be refused.
 */
#include "xls_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace excel_test {

namespace {

// T sets the field width whatever the argument's type is, so callers name it:
// Put<std::uint16_t>(out, 1) appends 01 00.
template <class T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, like the format
  out.append(bytes, sizeof(T));
}

void PutUtf16(std::string& out, const std::u16string& text) {
  for (char16_t c : text) Put<std::uint16_t>(out, c);
}

// The length field has 16 bits and long data is not split over further records, so data must stay
// below 65536 bytes.
void Record(std::string& out, std::uint16_t type, const std::string& data) {
  Put<std::uint16_t>(out, type);
  Put<std::uint16_t>(out, static_cast<std::uint16_t>(data.size()));
  out += data;
}

std::string Bof(std::uint16_t kind) {
  std::string data;
  Put<std::uint16_t>(data, 0x0600);  // BIFF8
  Put<std::uint16_t>(data, kind);
  Put<std::uint16_t>(data, 0x0DBB);
  Put<std::uint16_t>(data, 0x07CC);
  Put<std::uint32_t>(data, 0);
  Put<std::uint32_t>(data, 0x06);
  return data;
}

std::string Xf(std::uint16_t format) {
  std::string data;
  Put<std::uint16_t>(data, 0);  // font
  Put<std::uint16_t>(data, format);
  data.append(16, '\0');
  return data;
}

// The kind decides whether 4 or 8 bytes of value follow the common 6. This switch has to agree
// with CellRecordType, because the record type tells a reader how to take those bytes.
std::string Cell(const XlsCell& cell) {
  std::string data;
  Put<std::uint16_t>(data, cell.row);
  Put<std::uint16_t>(data, cell.column);
  Put<std::uint16_t>(data, cell.xf);
  switch (cell.kind) {
    case XlsCell::Kind::SharedString:
      Put<std::uint32_t>(data, static_cast<std::uint32_t>(cell.number));
      break;
    case XlsCell::Kind::Number: Put<double>(data, cell.number); break;
    case XlsCell::Kind::Integer:
      // An RK value keeps two flags in its low bits, and 0x2 marks an integer: 42 becomes 42 * 4 +
      // 2 = 170. The number must be whole and between 0 and 2^29 - 1 to come through the cast and
      // the shift unchanged.
      Put<std::uint32_t>(data, (static_cast<std::uint32_t>(cell.number) << 2) | 0x2);
      break;
  }
  return data;
}

std::uint16_t CellRecordType(XlsCell::Kind kind) {
  switch (kind) {
    case XlsCell::Kind::SharedString: return 0x00FD;  // LABELSST
    case XlsCell::Kind::Number: return 0x0203;        // NUMBER
    case XlsCell::Kind::Integer: return 0x027E;       // RK
  }
  return 0;
}

std::string Sheet(const XlsSheet& sheet) {
  std::string out;
  Record(out, 0x0809, Bof(0x0010));
  std::uint32_t rows = 0;
  std::uint16_t columns = 0;
  for (const auto& cell : sheet.cells) {
    // The bounds are one past the last used index: row 65535 gives 65536, which needs the 32-bit
    // field. A sheet without cells keeps 0 and 0.
    rows = std::max<std::uint32_t>(rows, cell.row + 1u);
    columns = std::max<std::uint16_t>(columns, static_cast<std::uint16_t>(cell.column + 1));
  }
  std::string dimension;
  Put<std::uint32_t>(dimension, 0);
  Put<std::uint32_t>(dimension, rows);
  Put<std::uint16_t>(dimension, 0);
  Put<std::uint16_t>(dimension, columns);
  Put<std::uint16_t>(dimension, 0);
  Record(out, 0x0200, dimension);
  for (const auto& cell : sheet.cells) Record(out, CellRecordType(cell.kind), Cell(cell));
  Record(out, 0x000A, {});
  return out;
}

}  // namespace

std::string BiffWorkbook(const std::vector<std::u16string>& strings,
                         const std::vector<XlsSheet>& sheets, bool protectedByPassword) {
  std::string codePage, dateMode, sst;
  Put<std::uint16_t>(codePage, 1200);
  Put<std::uint16_t>(dateMode, 0);
  Put<std::uint32_t>(sst, static_cast<std::uint32_t>(strings.size()));
  Put<std::uint32_t>(sst, static_cast<std::uint32_t>(strings.size()));
  for (const auto& text : strings) {
    Put<std::uint16_t>(sst, static_cast<std::uint16_t>(text.size()));
    Put<std::uint8_t>(sst, 1);  // UTF-16
    PutUtf16(sst, text);
  }

  // The sheet list holds each sheet's offset in the stream, so the globals are sized first.
  auto globals = [&](const std::vector<std::uint32_t>& offsets) {
    std::string out;
    Record(out, 0x0809, Bof(0x0005));
    // The explicit length keeps the leading zero bytes, where a plain C string would end. The
    // records after this one are not encrypted; its presence alone marks the workbook as
    // protected.
    if (protectedByPassword) Record(out, 0x002F, std::string("\x00\x00\x12\x34\x56\x78", 6));
    Record(out, 0x0042, codePage);
    Record(out, 0x0022, dateMode);
    // Cells refer to these records by position, so their order gives XlsCell::xf its meaning.
    Record(out, 0x00E0, Xf(0));
    Record(out, 0x00E0, Xf(22));  // m/d/yyyy h:mm
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      std::string entry;
      Put<std::uint32_t>(entry, offsets[i]);
      Put<std::uint8_t>(entry, 0);  // visible
      Put<std::uint8_t>(entry, 0);  // worksheet
      Put<std::uint8_t>(entry, static_cast<std::uint8_t>(sheets[i].name.size()));
      Put<std::uint8_t>(entry, 1);
      PutUtf16(entry, sheets[i].name);
      Record(out, 0x0085, entry);
    }
    Record(out, 0x00FC, sst);
    Record(out, 0x000A, {});
    return out;
  };
  // An offset takes four bytes whatever its value, so globals built with zeros already have their
  // final size. With globals of G bytes and a first sheet of L bytes, the offsets become G and G +
  // L. The globals are then built again with the real offsets and put in front of the unchanged
  // sheets.
  std::vector<std::uint32_t> offsets(sheets.size(), 0);
  std::string stream = globals(offsets);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    offsets[i] = static_cast<std::uint32_t>(stream.size());
    stream += Sheet(sheets[i]);
  }
  std::string body = stream.substr(globals(offsets).size());
  return globals(offsets) + body;
}

// Sector n starts at byte (n + 1) * 512, after the header. The single FAT sector has room for 128
// entries, two of them taken by the FAT and the directory, so a regular stream may have at most
// 126 sectors, or 64512 bytes.
std::string CompoundFile(std::string stream, const std::u16string& streamName, StreamPlace place) {
  constexpr std::size_t kSector = 512, kMiniSector = 64;
  constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
  const bool mini = place == StreamPlace::MiniStream;
  if (mini && stream.size() >= 4096) throw std::invalid_argument("too long for the mini stream");
  // A regular stream is at least the mini-stream cut-off long; the padding follows the last EOF.
  const auto streamSize =
      static_cast<std::uint32_t>(mini ? stream.size() : std::max<std::size_t>(stream.size(), 4096));
  // Rounds up: 130 bytes need (130 + 63) / 64 = 3 mini sectors, whose mini FAT chain is 1, 2, end.
  const std::size_t miniSectors = (stream.size() + kMiniSector - 1) / kMiniSector;
  std::string miniFat;
  if (mini) {
    stream.resize(miniSectors * kMiniSector, '\0');
    for (std::uint32_t i = 0; i < miniSectors; ++i) {
      Put<std::uint32_t>(miniFat, i + 1 == miniSectors ? kEnd : i + 1);
    }
    miniFat.resize(kSector, '\xFF');
  }
  // Taken after the padding to mini sectors and before the padding to whole sectors, so 130 bytes
  // are listed as 192.
  const auto payloadSize = static_cast<std::uint32_t>(stream.size());
  stream.resize(
      (std::max<std::size_t>(stream.size(), streamSize) + kSector - 1) / kSector * kSector, '\0');
  const auto streamSectors = static_cast<std::uint32_t>(stream.size() / kSector);
  // Sector 0 is the FAT, 1 the directory, then the mini FAT when there is one, then the data.
  const std::uint32_t firstData = mini ? 3 : 2;

  std::string header;
  header += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header.append(16, '\0');
  Put<std::uint16_t>(header, 0x003E);
  Put<std::uint16_t>(header, 0x0003);
  Put<std::uint16_t>(header, 0xFFFE);
  Put<std::uint16_t>(header, 9);  // 512-byte sectors
  Put<std::uint16_t>(header, 6);
  header.append(6, '\0');
  Put<std::uint32_t>(header, 0);  // directory sectors (always 0 in version 3)
  Put<std::uint32_t>(header, 1);  // FAT sectors
  Put<std::uint32_t>(header, 1);  // first directory sector
  Put<std::uint32_t>(header, 0);
  Put<std::uint32_t>(header, 4096);  // mini stream cut-off
  Put<std::uint32_t>(header, mini ? 2 : kEnd);
  Put<std::uint32_t>(header, mini ? 1 : 0);
  Put<std::uint32_t>(header, kEnd);  // no DIFAT sectors
  Put<std::uint32_t>(header, 0);
  Put<std::uint32_t>(header, 0);  // the FAT is sector 0
  while (header.size() < kSector) Put<std::uint32_t>(header, kFree);

  std::string fat;
  Put<std::uint32_t>(fat, kFatSector);
  Put<std::uint32_t>(fat, kEnd);  // directory
  if (mini) Put<std::uint32_t>(fat, kEnd);
  for (std::uint32_t i = 0; i < streamSectors; ++i) {
    // Each entry names the sector that follows it: eight data sectors from sector 2 on give 3, 4
    // and so on up to 9, then the end mark.
    Put<std::uint32_t>(fat, i + 1 == streamSectors ? kEnd : firstData + i + 1);
  }
  while (fat.size() < kSector) Put<std::uint32_t>(fat, kFree);

  // An entry is 128 bytes, so the four below fill the directory sector exactly. The name may have
  // at most 31 units, as its length counts the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
  auto entry = [](const std::u16string& name, std::uint8_t type, std::uint32_t child,
                  std::uint32_t start, std::uint32_t size) {
    std::string e;
    PutUtf16(e, name);
    e.resize(64, '\0');
    Put<std::uint16_t>(e, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    Put<std::uint8_t>(e, type);
    Put<std::uint8_t>(e, 1);  // black
    Put<std::uint32_t>(e, kFree);
    Put<std::uint32_t>(e, kFree);
    Put<std::uint32_t>(e, child);
    e.append(16 + 4 + 16, '\0');
    Put<std::uint32_t>(e, start);
    Put<std::uint32_t>(e, size);
    Put<std::uint32_t>(e, 0);
    return e;
  };
  // In the mini layout the root entry owns the data sectors (the mini stream) and the workbook
  // stream starts at mini sector 0.
  std::string directory =
      entry(u"Root Entry", 5, 1, mini ? firstData : kEnd,
            mini ? static_cast<std::uint32_t>(miniSectors * kMiniSector) : 0) +
      entry(streamName, 2, kFree, mini ? 0 : firstData, mini ? payloadSize : streamSize) +
      entry(u"", 0, kFree, 0, 0) + entry(u"", 0, kFree, 0, 0);
  // This order must match the sector numbers used above. miniFat is empty in the regular layout,
  // which moves the data up to sector 2.
  return header + fat + directory + miniFat + stream;
}

}  // namespace excel_test
