/*
 * Checks from the raw bytes of an .xls file that its structure holds together and that its sheets
 * do not claim more cells than allowed. CompoundFile treats the file as a container of linked
 * sectors: Load builds the table of links and must succeed before WorkbookStream uses it to gather
 * the workbook's bytes. CheckXlsCellCount then walks the records of that stream and adds up the
 * declared sheet areas. Sizes, offsets and links come from the file, so each is compared with the
 * bytes really present before it is followed.
 */
#include "xls_guard.h"

#include <cstring>
#include <string>
#include <vector>

namespace excel {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// These 4-byte entries start at 0x4C, so 109 of them end at 76 + 436 = 512, the size of the
// header.
constexpr std::size_t kHeaderFatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;

template <class T>
bool Read(std::string_view bytes, std::size_t offset, T& out) {
  // Comparing by subtraction cannot overflow, as offset + sizeof(T) could. With 10 bytes and
  // offset 8, a 4-byte read finds 2 left and fails. On failure out keeps its earlier value, which
  // callers that ignore the result rely on being initialized.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));  // little-endian, like the format
  return true;
}

class CompoundFile {
 public:
  explicit CompoundFile(std::string_view file) : m_file(file) {}

  Status Load() {
    std::uint16_t shift = 0, miniShift = 0;
    std::uint32_t fatCount = 0, difatCount = 0, difat = 0;
    if (!Read(m_file, 0x1E, shift) || !Read(m_file, 0x20, miniShift) ||
        !Read(m_file, 0x2C, fatCount) || !Read(m_file, 0x30, m_firstDirectory) ||
        !Read(m_file, 0x38, m_miniCutoff) || !Read(m_file, 0x3C, m_firstMiniFat) ||
        !Read(m_file, 0x44, difat) || !Read(m_file, 0x48, difatCount) ||
        (shift != 9 && shift != 12) || miniShift != 6) {
      return Status::Damaged;
    }
    // The shift is 9 or 12 by now, giving sectors of 512 or 4096 bytes.
    m_sectorSize = std::size_t{1} << shift;
    std::size_t sectors = m_file.size() / m_sectorSize;
    // A table cannot fill more sectors than the file has; this also bounds the lists built below.
    if (fatCount > sectors) return Status::Damaged;

    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < kHeaderFatEntries && fatSectors.size() < fatCount; ++i) {
      std::uint32_t id = 0;
      Read(m_file, 0x4C + 4 * i, id);
      fatSectors.push_back(id);
    }
    for (std::uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
      // Both limits end the walk: the declared number of list sectors, and the sectors in the file
      // in case the declared number is huge and the links form a loop.
      if (n >= difatCount || n > sectors) return Status::Damaged;
      std::string_view sector;
      if (!Sector(difat, sector)) return Status::Damaged;
      // The last word of each list sector links to the next one. A 512-byte sector thus holds 127
      // ids, with the link at byte 508.
      std::size_t perSector = m_sectorSize / 4 - 1;
      for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i) {
        std::uint32_t id = 0;
        Read(sector, 4 * i, id);
        fatSectors.push_back(id);
      }
      Read(sector, 4 * perSector, difat);
    }
    for (std::uint32_t id : fatSectors) {
      std::string_view sector;
      if (!Sector(id, sector)) return Status::Damaged;
      for (std::size_t i = 0; i < m_sectorSize / 4; ++i) {
        std::uint32_t next = 0;
        Read(sector, 4 * i, next);
        m_fat.push_back(next);
      }
    }
    return Status::Ok;
  }

  Status WorkbookStream(std::string& stream) const {
    std::string directory;
    if (!Chain(m_fat, m_firstDirectory, directory, UINT64_MAX)) return Status::Damaged;
    // libfreexl converts every entry's name with the length given there, whatever it is, so
    // all of them are checked before the workbook entry is looked for.
    for (std::size_t at = 0; at + kDirectoryEntrySize <= directory.size();
         at += kDirectoryEntrySize) {
      std::uint16_t nameLength = 0;
      Read(std::string_view(directory).substr(at), 0x40, nameLength);
      if (nameLength > 64 || nameLength % 2 != 0) return Status::Damaged;
    }
    std::string root;  // the mini stream
    bool rootRead = false;
    for (std::size_t at = 0; at + kDirectoryEntrySize <= directory.size();
         at += kDirectoryEntrySize) {
      std::string_view entry(directory.data() + at, kDirectoryEntrySize);
      std::uint8_t type = 0;
      std::uint32_t start = 0, size = 0, sizeHigh = 0;
      Read(entry, 0x42, type);
      Read(entry, 0x74, start);
      Read(entry, 0x78, size);
      Read(entry, 0x7C, sizeHigh);
      // The root entry's chain holds the small streams. Only the first root is taken, and it has
      // to come before the workbook entry if that one is stored there.
      if (type == 5 && !rootRead) {
        if (!Chain(m_fat, start, root, size)) return Status::Damaged;
        rootRead = true;
        continue;
      }
      // An encrypted .xlsx is a compound file too.
      if (type == 2 && NameIs(entry, u"EncryptedPackage")) return Status::Protected;
      if (type != 2 || !(NameIs(entry, u"Workbook") || NameIs(entry, u"Book"))) continue;
      // This is the upper half of a 64-bit size, so anything but 0 means at least 4 GiB.
      if (sizeHigh != 0) return Status::TooLarge;
      // Streams below the cutoff are stored in 64-byte pieces inside the root's stream and have
      // their own link table; larger ones use ordinary sectors.
      if (size >= m_miniCutoff)
        return Chain(m_fat, start, stream, size) ? Status::Ok : Status::Damaged;
      std::string miniFatBytes;
      if (!rootRead || !Chain(m_fat, m_firstMiniFat, miniFatBytes, UINT64_MAX)) {
        return Status::Damaged;
      }
      std::vector<std::uint32_t> miniFat(miniFatBytes.size() / 4);
      for (std::size_t i = 0; i < miniFat.size(); ++i) Read(miniFatBytes, 4 * i, miniFat[i]);
      return MiniChain(miniFat, root, start, stream, size) ? Status::Ok : Status::Damaged;
    }
    return Status::NotWorkbook;
  }

 private:
  static bool NameIs(std::string_view entry, std::u16string_view name) {
    std::uint16_t length = 0;
    Read(entry, 0x40, length);
    // The stored length is in bytes and includes the closing null: "Book" needs (4 + 1) * 2 = 10.
    // The comparison respects case.
    if (length != (name.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::uint16_t c = 0;
      Read(entry, 2 * i, c);
      if (c != name[i]) return false;
    }
    return true;
  }

  bool Sector(std::uint32_t id, std::string_view& sector) const {
    // The header takes up the first sector's place, so sector 0 starts one sector size into the
    // file and, with 512-byte sectors, sector 3 at byte 2048.
    std::size_t offset = (std::size_t{id} + 1) * m_sectorSize;
    if (offset > m_file.size() || m_file.size() - offset < m_sectorSize) return false;
    sector = m_file.substr(offset, m_sectorSize);
    return true;
  }

  // Follows a chain to its end or until size bytes are read; a loop or a bad link fails.
  bool Chain(const std::vector<std::uint32_t>& fat, std::uint32_t id, std::string& out,
             std::uint64_t size) const {
    out.clear();
    for (std::size_t steps = 0; id != kEndOfChain && out.size() < size; ++steps) {
      std::string_view sector;
      // A chain without repeats cannot have more links than the table has entries, so a higher
      // step count means a loop.
      if (steps > fat.size() || id >= fat.size() || !Sector(id, sector)) return false;
      out += sector;
      id = fat[id];
    }
    // UINT64_MAX asks for the whole chain, whatever its length. Any other size must be reached,
    // and the rest of the last sector is cut off: 5000 bytes take ten sectors of 512, or 5120
    // bytes, trimmed to 5000.
    if (size != UINT64_MAX && out.size() < size) return false;
    if (out.size() > size) out.resize(size);
    return true;
  }

  static bool MiniChain(const std::vector<std::uint32_t>& miniFat, std::string_view miniStream,
                        std::uint32_t id, std::string& out, std::uint64_t size) {
    constexpr std::size_t kMiniSector = 64;
    out.clear();
    for (std::size_t steps = 0; out.size() < size; ++steps) {
      std::size_t offset = std::size_t{id} * kMiniSector;
      // The end marker is far larger than any real table, so a chain that ends before size bytes
      // are gathered fails here too. A stream of 1000 bytes takes 16 pieces, 1024 bytes, and is
      // then trimmed.
      if (steps > miniFat.size() || id >= miniFat.size() ||
          offset + kMiniSector > miniStream.size()) {
        return false;
      }
      out += miniStream.substr(offset, kMiniSector);
      id = miniFat[id];
    }
    out.resize(size);
    return true;
  }

  std::string_view m_file;
  std::size_t m_sectorSize = 512;
  std::uint32_t m_firstDirectory = 0, m_miniCutoff = 4096, m_firstMiniFat = kEndOfChain;
  std::vector<std::uint32_t> m_fat;
};

}  // namespace

Status CheckXlsCellCount(std::string_view file, std::uint64_t maxCells) {
  CompoundFile compound(file);
  if (Status s = compound.Load(); s != Status::Ok) return s;
  std::string stream;
  if (Status s = compound.WorkbookStream(stream); s != Status::Ok) return s;

  constexpr std::uint16_t kDimension = 0x0200, kEof = 0x000A, kFilePass = 0x002F;
  constexpr std::size_t kMaxRecord = 8224;  // BIFF8's largest record body
  // The record type of a BOF differs between generations of the format, so all four are accepted.
  auto isBof = [](std::uint16_t type) {
    return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009;
  };
  if (stream.size() < 4) return Status::Damaged;
  std::uint64_t cells = 0;
  bool encrypted = false;  // the bodies after FILEPASS are, so their sizes mean nothing
  // Substreams run from a BOF to its EOF (charts nest inside sheets); between and after them
  // comes padding. A record inside a substream that does not fit in the stream is damage:
  // libfreexl reads past it.
  std::size_t depth = 0;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    std::uint16_t type = 0, length = 0;
    Read(stream, at, type);
    Read(stream, at + 2, length);
    if (at == 0 && !isBof(type)) return Status::Damaged;
    // The subtraction cannot wrap, because the loop condition guarantees 4 bytes for the record
    // header.
    if (length > kMaxRecord || stream.size() - at - 4 < length) {
      if (depth == 0) break;
      return Status::Damaged;
    }
    std::string_view data = std::string_view(stream).substr(at + 4, length);
    if (isBof(type)) {
      ++depth;
    } else if (type == kEof && depth > 0) {
      --depth;
    } else if (type == kFilePass) {
      // The walk goes on by the record lengths, so a protected file that is also cut off inside a
      // substream is reported as Damaged.
      encrypted = true;
    } else if (type == kDimension && !encrypted) {
      std::uint64_t rows = 0, columns = 0;
      // The record gives the row and column just past the last used ones, so they serve as counts
      // from the sheet's corner. A single cell in row 60,000 and column 200 therefore counts as
      // 12,000,000 cells.
      if (data.size() >= 14) {  // BIFF8: 32-bit rows
        std::uint32_t lastRow = 0;
        std::uint16_t lastColumn = 0;
        Read(data, 4, lastRow);
        Read(data, 10, lastColumn);
        rows = lastRow;
        columns = lastColumn;
      } else if (data.size() >= 10) {
        std::uint16_t lastRow = 0, lastColumn = 0;
        Read(data, 2, lastRow);
        Read(data, 6, lastColumn);
        rows = lastRow;
        columns = lastColumn;
      }
      // The sum runs over all sheets, so many middling sheets can pass the limit together. A
      // 32-bit row count times a 16-bit column count fits easily in 64 bits.
      cells += rows * columns;
      if (cells > maxCells) return Status::TooLarge;
    }
    // Each step moves at least the 4 header bytes, so even empty records cannot stall the loop.
    at += 4 + std::size_t{length};
  }
  return encrypted ? Status::Protected : Status::Ok;
}

}  // namespace excel
