/*
 * Turns a workbook result into one flat byte string and back. Encoding writes a magic, a status
 * and, for a good result, the active sheet, the sheet count and the cells of each sheet; decoding
 * takes the same fields in the same order, so the two must change together. Decoding checks
 * lengths, counts and positions before it uses them and gives up at the first that does not hold.
 */
#include "xls_reply.h"

#include <cstdint>
#include <cstring>

namespace excel {

namespace {

constexpr std::string_view kMagic = "HXL1";
// UTF-8 takes at most three bytes for each UTF-16 unit.
constexpr std::size_t kMaxTextBytes = kMaxTextLength * 3;

// Copies the value as it lies in memory, so both ends must agree on byte order and on the size of
// T.
template <class T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The length counts bytes, not characters, and no terminator follows the text.
void PutText(std::string& out, std::string_view text) {
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// A cursor over bytes it does not own: each successful read takes its bytes off the front of the
// view.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

  template <class T>
  bool Get(T& out) {
    if (m_bytes.size() < sizeof(T)) return false;
    std::memcpy(&out, m_bytes.data(), sizeof(T));
    m_bytes.remove_prefix(sizeof(T));
    return true;
  }
  bool GetText(std::string& out) {
    std::uint32_t size = 0;
    // The length is held against the cap and the bytes left before anything is copied, so a false
    // length cannot cause a large allocation.
    if (!Get(size) || size > kMaxTextBytes || m_bytes.size() < size) return false;
    out.assign(m_bytes.substr(0, size));
    m_bytes.remove_prefix(size);
    return true;
  }
  bool AtEnd() const { return m_bytes.empty(); }

 private:
  std::string_view m_bytes;
};

}  // namespace

std::string EncodeXlsReply(const Result<BookData>& book) {
  std::string out(kMagic);
  Put<std::uint8_t>(out, static_cast<std::uint8_t>(book.status));
  // A failed result ends here, at five bytes: four of magic and one of status.
  if (!book) return out;
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(book.value.active));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(book.value.sheets.size()));
  for (const SheetData& sheet : book.value.sheets) {
    PutText(out, sheet.name);
    Put<std::uint64_t>(out, sheet.cells->CellCount());
    for (const auto& row : sheet.cells->Rows()) {
      for (const auto& cell : row.cells) {
        Put<std::uint32_t>(out, row.index);
        Put<std::uint32_t>(out, cell.column);
        const Value& value = cell.value;
        // The numeric values of ValueType are part of the format, so renumbering the enum changes
        // it.
        Put<std::uint8_t>(out, static_cast<std::uint8_t>(value.Type()));
        switch (value.Type()) {
          case ValueType::Number: Put<double>(out, value.AsNumber().value); break;
          case ValueType::Date: Put<double>(out, value.AsDate().value); break;
          case ValueType::Boolean: Put<std::uint8_t>(out, value.AsBoolean().value ? 1 : 0); break;
          case ValueType::Text:
          case ValueType::Error: PutText(out, value.TextView()); break;
          case ValueType::Empty: break;
        }
      }
    }
  }
  return out;
}

Result<BookData> DecodeXlsReply(std::string_view reply, const ReadLimits& limits) {
  auto damaged = [] { return Result<BookData>{Status::Damaged, {}}; };
  if (reply.substr(0, kMagic.size()) != kMagic) return damaged();
  Reader in(reply.substr(kMagic.size()));
  std::uint8_t status = 0;
  // ReaderFailed is taken as the highest status; one added after it would be refused here.
  if (!in.Get(status) || status > static_cast<std::uint8_t>(Status::ReaderFailed)) return damaged();
  if (status != static_cast<std::uint8_t>(Status::Ok)) {
    if (!in.AtEnd()) return damaged();
    return {static_cast<Status>(status), {}};
  }
  std::uint32_t active = 0, sheetCount = 0;
  if (!in.Get(active) || !in.Get(sheetCount) || sheetCount == 0 || active >= sheetCount) {
    return damaged();
  }
  BookData book;
  book.active = active;
  std::uint64_t cellsLeft = limits.maxXlsCells;
  for (std::uint32_t s = 0; s < sheetCount; ++s) {
    SheetData sheet{{}, std::make_unique<CellStore>()};
    std::uint64_t count = 0;
    if (!in.GetText(sheet.name) || !in.Get(count)) return damaged();
    // The allowance is shared by all sheets: with a limit of 100 and 70 cells in the first sheet,
    // a second that claims 31 is too large.
    if (count > cellsLeft) return {Status::TooLarge, {}};
    cellsLeft -= count;
    std::uint64_t last = 0;  // row and column of the cell before, which each cell must follow
    for (std::uint64_t c = 0; c < count; ++c) {
      std::uint32_t row = 0, column = 0;
      std::uint8_t type = 0;
      if (!in.Get(row) || !in.Get(column) || !in.Get(type)) return damaged();
      // With the row in the upper half, one comparison orders by row and then column: row 2 column
      // 1 gives 8589934593, above 4294967301 for row 1 column 5. An equal value is a repeated cell
      // and is refused too.
      const std::uint64_t at = (std::uint64_t{row} << 32) | column;
      if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns || at <= last) {
        return damaged();
      }
      last = at;
      Value value;
      double number = 0;
      std::uint8_t flag = 0;
      std::string text;
      switch (static_cast<ValueType>(type)) {
        case ValueType::Number:
          if (!in.Get(number)) return damaged();
          value = Value::Number(number);
          break;
        case ValueType::Date:
          if (!in.Get(number)) return damaged();
          value = Value::Date(number);
          break;
        case ValueType::Boolean:
          if (!in.Get(flag) || flag > 1) return damaged();
          value = Value::Boolean(flag == 1);
          break;
        case ValueType::Text:
          if (!in.GetText(text)) return damaged();
          value = Value::Text(std::move(text));
          break;
        case ValueType::Error:
          if (!in.GetText(text)) return damaged();
          value = Value::Error(std::move(text));
          break;
        default: return damaged();  // an empty cell is never sent
      }
      sheet.cells->Set(row, column, std::move(value));
    }
    book.sheets.push_back(std::move(sheet));
  }
  if (!in.AtEnd()) return damaged();
  return {Status::Ok, std::move(book)};
}

}  // namespace excel
