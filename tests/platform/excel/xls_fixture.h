#pragma once
// A tiny BIFF8 workbook inside a compound file, built byte by byte for the .xls reader's tests.
#include <cstdint>
#include <string>
#include <vector>

namespace excel_test {

struct XlsCell {
  enum class Kind { SharedString, Number, Integer } kind;
  std::uint16_t row, column;  // 0-based
  double number = 0;          // the value, or the shared-string index
  std::uint16_t xf = 0;       // 0: general, 1: a date and time format
};

struct XlsSheet {
  std::u16string name;
  std::vector<XlsCell> cells;
};

// The Workbook stream: globals (code page, two formats, shared strings, sheet list) and sheets.
// A protected workbook carries a password record after the first BOF.
std::string BiffWorkbook(const std::vector<std::u16string>& strings,
                         const std::vector<XlsSheet>& sheets, bool protectedByPassword = false);
// Where a compound file keeps a stream shorter than 4096 bytes: padded to a regular stream, or
// in the mini stream as writers do.
enum class StreamPlace { Regular, MiniStream };

// A version 3 compound file holding one stream.
std::string CompoundFile(std::string stream, const std::u16string& streamName = u"Workbook",
                         StreamPlace place = StreamPlace::Regular);

}  // namespace excel_test
