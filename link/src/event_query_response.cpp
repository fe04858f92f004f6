/*
 * Parses query responses, whose layout depends on the sub code in byte 8. Parse works in two
 * passes over that code: the first switch finds the least length, which Start checks, and the
 * second fills the members that belong to the code, leaving the rest as Start set them. Larger
 * records are copied into m_vecBlock, where speed dial and orbit records are also made readable in
 * place. The two switches must be changed together, since the length found in the first covers the
 * fixed offsets used in the second.
 */
#include "event_reader.h"
#include "link/event.h"
#include "link/trace.h"

namespace {

// Ends right behind the name in bytes 123 to 133. What a snapshot holds beyond that is optional.
constexpr int kSnapshotLength = 134;

// Up to count entries from offset, as many as the payload holds whole.
std::vector<std::string> Entries(const KSPEventReader& reader, int offset, int count) {
  // The division drops an entry that is cut off: 10 bytes left give 2 entries.
  count = reader.Present(offset, count * 4) / 4;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    // A 4-byte number entry: digits, '*' and '#', other bytes left out.
    texts.push_back(reader.Digits(offset + 4 * i, 4, KSPDigitForm::Entry));
  }
  return texts;
}

// Digits cut at the first character that is not '0'..'9'.
std::string PlainDigits(const KSPEventReader& reader, int offset, int count) {
  std::string digits = reader.Digits(offset, count);
  // "12*4" becomes "12"; if all characters are digits, npos is brought down to the full size.
  digits.resize(std::min(digits.find_first_not_of("0123456789"), digits.size()));
  return digits;
}

// Characters up to the first zero byte.
std::string Characters(const KSPEventReader& reader, int offset, int count) {
  std::string text;
  for (int i = 0; i < count && reader.Byte(offset + i) != 0; ++i) {
    text += static_cast<char>(reader.Byte(offset + i));
  }
  return text;
}

// Counts of 1..limit are kept, anything else means none.
int ListCount(const KSPEventReader& reader, int offset, int limit) {
  const int count = reader.Byte(offset);
  // Too large a count is not cut to the limit: 6 with a limit of 5 gives 0.
  return count >= 1 && count <= limit ? count : 0;
}

void ParseSnapshot(const KSPEventReader& reader, KSPVRXStatusSnapshot& snapshot) {
  snapshot.m_nStatus9 = reader.Byte(9);
  snapshot.m_nValue10 = reader.Word(10);
  for (int i = 0; i < 4; ++i) snapshot.m_anStatus12[i] = reader.Byte(12 + i);
  snapshot.m_device16 = reader.Device(16);
  snapshot.m_byByte20 = static_cast<BYTE>(reader.Byte(20) + 1);
  snapshot.m_strDigits21 = reader.Digits(21, 16);
  snapshot.m_nStatus37 = reader.Byte(37);
  // The cap of 22 ends the digits at byte 60, just before the sender count in byte 61.
  snapshot.m_strDigits39 = PlainDigits(reader, 39, std::min<int>(reader.Byte(38), 22));
  // Five senders of 4 bytes fill 62 to 81 and ten callbacks fill 83 to 122. These places are
  // fixed, however few entries are in use.
  snapshot.m_vecSenders = Entries(reader, 62, ListCount(reader, 61, 5));
  snapshot.m_vecCallbacks = Entries(reader, 83, ListCount(reader, 82, 10));
  // A zero in either of the first two name bytes is taken as no name, and the text then becomes
  // eleven spaces rather than empty.
  if (reader.Byte(123) == 0 || reader.Byte(124) == 0) {
    KSPTrace(0,
             ">>> ERROR REPORT : the current system doesn't support the station name query "
             "response");
    snapshot.m_strName.assign(11, ' ');
  } else {
    snapshot.m_strName = Characters(reader, 123, 11);
  }
  snapshot.m_bLockStatePresent = reader.Length() > 134;
  if (snapshot.m_bLockStatePresent) snapshot.m_nLockState = reader.Byte(134);
  // Without the extra block these bytes all read 0xFF; m_bExtraPresent tells that apart from a
  // block that was sent. The block is bytes 135 to 230, and the copy needs room for all 96.
  snapshot.m_abyExtra.fill(0xFF);
  snapshot.m_bExtraPresent = reader.Has(231);
  if (snapshot.m_bExtraPresent) {
    const std::vector<BYTE> extra = reader.Block(135, 96);
    std::copy(extra.begin(), extra.end(), snapshot.m_abyExtra.begin());
  }
}

}  // namespace

int KSPVRXQueryResponseEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  // Read ahead of Start because the least length depends on it. The default of 9 refuses a payload
  // that has no sub code.
  const BYTE subCode = reader.Byte(8);
  int minimum = 9;
  switch (subCode) {
    case 'B':
    case 'M':
    case 'D':
    case 'Q':
    case 'N':
    case 'w':
    case 'G': minimum = 10; break;
    case 'Z':
    case 'O':
    case 'T':
    case 'E':
    case 'p': minimum = 11; break;
    case 'W': minimum = 13; break;
    case 'F': minimum = 15; break;
    case 'Y': minimum = 17; break;
    case 'i': minimum = 20; break;
    case 'k': minimum = 29; break;
    case 'g': minimum = 30; break;
    case 'o': minimum = 55; break;
    case 'h': minimum = 72; break;
    case 'c': minimum = 102; break;
    case 'z': minimum = kSnapshotLength; break;
    default: break;
  }
  // Records that only a non-zero index or marker brings.
  if (subCode == 'G' && reader.Byte(9) != 0) minimum = 72;
  // With index 0 there is no record and 11 bytes are enough. Otherwise 55 covers the 43-byte
  // record from byte 12.
  if (subCode == 'O' && reader.Word(9) != 0) minimum = 55;
  // 39 covers the fixed 28 bytes from byte 11 and with them the item count in byte 38, which the
  // second switch needs.
  if (subCode == 'T' && reader.Word(9) != 0) minimum = 39;
  if (subCode == 'E' && reader.Word(9) != 0) minimum = 41;
  if (subCode == 'p' && (reader.Byte(9) != 0 || reader.Byte(10) != 0)) minimum = 57;
  if (!Start(*this, reader, minimum)) return 0;
  m_nSubCode = subCode;
  switch (subCode) {
    case 'B': {
      const int count = reader.Signed(9);
      // A negative count gives no entries, and one above 30 is cut to 30.
      m_vecTexts = Entries(reader, 10, std::clamp(count, 0, 30));
      break;
    }
    case 'M': m_vecTexts = Entries(reader, 10, std::min<int>(reader.Byte(9), 5)); break;
    case 'D':
    case 'Q':
    case 'N':
    case 'w': m_nState = reader.Byte(9); break;
    case 'F': {
      m_nForwardType = reader.Byte(9);
      m_strDestination = reader.Device(10).m_strText;
      const int count = std::min(StringLength(reader, 14), KSPEventReader::kStringCap);
      const std::string digits = PlainDigits(reader, 15, count);
      // Device "201" with digits "5551" gives "201-5551"; without digits there is no dash.
      if (!digits.empty()) m_strDestination += "-" + digits;
      break;
    }
    case 'W': m_strDestination = reader.Device(9).m_strText; break;
    case 'Z': m_nCount = reader.Word(9); break;
    case 'Y':
      m_nCalls = reader.Byte(10);
      m_nCallState = reader.Byte(12);
      m_strDestination = reader.Device(13).m_strText;
      break;
    case 'i': m_strName = Characters(reader, 9, 11); break;
    case 'k': m_vecBlock = reader.Block(9, 20); break;
    case 'G':
      m_nIndex = reader.Byte(9);
      if (m_nIndex != 0) {
        // Bytes 30 and 31 are also part of the block, at its index 20 and 21.
        m_nMemberCount = reader.Byte(30);
        m_nMoreSegments = reader.Byte(31);
        m_vecBlock = reader.Block(10, 62);
      }
      break;
    case 'h':
      m_nMemberCount = reader.Byte(30);
      m_nMoreSegments = reader.Byte(31);
      m_vecBlock = reader.Block(10, 62);
      break;
    case 'g':
      m_nUpdateKind = reader.Byte(9);
      m_vecBlock = reader.Block(10, 20);
      break;
    case 'c':
      m_nSubType = reader.Byte(9);
      m_nMemberCount = reader.Byte(10);
      m_nMoreSegments = reader.Byte(11);
      m_vecBlock = reader.Block(12, 90);
      break;
    case 'O':
    case 'o':
      m_nIndex = reader.Word(9);
      if (subCode == 'o') m_nUpdateKind = reader.Byte(11);
      // 'o' has a record even with index 0, whereas 'O' has one only with another index.
      if (subCode == 'o' || m_nIndex != 0) {
        m_vecBlock = reader.Block(12, 43);
        ConvertSpeedDialRecord(m_vecBlock);
      }
      break;
    case 'T':
      m_nIndex = reader.Word(9);
      // Byte 38 counts the 4-byte items behind the fixed 28 bytes: 3 items give 40 bytes, up to
      // byte 50.
      if (m_nIndex != 0) m_vecBlock = reader.Block(11, 4 * reader.Byte(38) + 28);
      break;
    case 'E':
      m_nIndex = reader.Word(9);
      if (m_nIndex != 0) m_vecBlock = reader.Block(11, 30);
      break;
    case 'p':
      m_nRecordPresent = reader.Byte(9);
      m_nMoreRecords = reader.Byte(10);
      // Either marker alone is enough for a record to follow.
      if (m_nRecordPresent != 0 || m_nMoreRecords != 0) {
        m_vecBlock = reader.Block(11, 46);
        ConvertOrbitRecord(m_vecBlock);
      }
      break;
    case 'z': ParseSnapshot(reader, m_snapshot); break;
    default: break;
  }
  return 1;
}

// Makes the record readable in place: 5 becomes '5', while 0x0A to 0x1D and 0xFF become spaces.
// The digit test must come first, because the range for spaces includes 0 to 9 as well.
void ConvertSpeedDialRecord(std::vector<BYTE>& record) {
  for (std::size_t i = 0; i < record.size(); ++i) {
    BYTE& b = record[i];
    if (i >= 4 && i <= 14) continue;  // kept as they are
    if (b <= 0x09) {
      b = static_cast<BYTE>('0' + b);
    } else if (b == 0xFF || b <= 0x1D) {
      b = ' ';
    }
  }
}

// Changes bytes 1 to 44 by position and leaves byte 0 and byte 45 raw; a shorter record ends the
// loop early. Run it once only: bytes 1 to 4 accept just 0 to 9, so a second pass would blank the
// characters made by the first.
void ConvertOrbitRecord(std::vector<BYTE>& record) {
  const std::size_t last = std::min<std::size_t>(record.size(), 45);
  for (std::size_t i = 1; i < last; ++i) {
    BYTE& b = record[i];
    if (b <= 0x09) {
      b = static_cast<BYTE>('0' + b);
    } else if (i <= 4) {
      b = ' ';
    } else if (i <= 24) {
      // From byte 5 to byte 24 digits may already be characters, so these stay, as do '*' and '#'.
      const bool kept = (b >= '0' && b <= '9') || b == '*' || b == '#';
      if (!kept) b = ' ';
    } else if (b <= 0x1D) {
      b = ' ';
    }
  }
}
