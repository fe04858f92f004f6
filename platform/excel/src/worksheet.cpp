/*
 * Reads and writes rectangles of cells and keeps the ordered list of sheets in a workbook. A Range
 * holds its sheet weakly, so each read or write first locks the sheet and checks that it is still
 * attached. Worksheets owns the sheets and gives each a plain pointer to itself, which Detach
 * clears; the sheet methods that need the workbook take a null parent as closed. Sheet names pass
 * through NameTaken, both when a sheet is renamed and when Add looks for a free one.
 */
#include <algorithm>
#include <cmath>

#include "cell_address.h"
#include "cell_store.h"
#include "excel/excel.h"
#include "text_form.h"

namespace excel {

namespace {

// Numbers and dates must be finite, so NaN and the infinities are refused. Texts and error codes
// must be valid UTF-8 and fit the length limit, which counts UTF-16 units rather than bytes: an
// emoji takes 4 bytes in UTF-8 but counts as 2.
Status CheckWritable(const Value& value) {
  if (value.Type() == ValueType::Number || value.Type() == ValueType::Date) {
    double number =
        value.Type() == ValueType::Number ? value.AsNumber().value : value.AsDate().value;
    return std::isfinite(number) ? Status::Ok : Status::BadValue;
  }
  // Values of the remaining types carry no text, so they go through the same checks with a default
  // Result.
  auto text = value.Type() == ValueType::Text    ? value.AsText()
              : value.Type() == ValueType::Error ? value.AsError()
                                                 : Result<std::string>{};
  if (!IsValidUtf8(text.value)) return Status::BadValue;
  return Utf16Length(text.value) > kMaxTextLength ? Status::TooLarge : Status::Ok;
}

}  // namespace

Range::Range(std::weak_ptr<Worksheet> sheet, std::uint32_t firstRow, std::uint32_t firstColumn,
             std::uint32_t lastRow, std::uint32_t lastColumn, std::uint64_t maxCells)
    : m_sheet(std::move(sheet)),
      m_firstRow(firstRow),
      m_firstColumn(firstColumn),
      m_lastRow(lastRow),
      m_lastColumn(lastColumn),
      m_maxCells(maxCells) {}

Result<ValueArray> Range::Value() const {
  auto sheet = m_sheet.lock();
  if (!sheet || !sheet->IsAttached()) return {Status::Closed, {}};
  // The product is taken in 64 bits, because a whole sheet of 1,048,576 rows and 16,384 columns
  // has 17,179,869,184 cells, more than 32 bits hold. The test comes before the array is
  // allocated.
  if (std::uint64_t{RowCount()} * ColumnCount() > m_maxCells) return {Status::TooLarge, {}};
  ValueArray values(RowCount(), ColumnCount());
  sheet->Cells().ForEachIn({m_firstRow, m_firstColumn, m_lastRow, m_lastColumn},
                           [&](std::uint32_t row, std::uint32_t column, const excel::Value& value) {
                             // Sheet positions become positions in the array, which start at 1: in
                             // B3:C4, cell C4 goes to row 4 - 3 + 1 = 2 and column 3 - 2 + 1 = 2.
                             // Places that are not visited keep their default value.
                             values.Set(row - m_firstRow + 1, column - m_firstColumn + 1, value);
                           });
  return {Status::Ok, std::move(values)};
}

Status Range::SetValue(const ValueArray& values) const {
  auto sheet = m_sheet.lock();
  if (!sheet || !sheet->IsAttached()) return Status::Closed;
  if (values.Rows() != RowCount() || values.Columns() != ColumnCount()) {
    return Status::ShapeMismatch;
  }
  // Every value is checked before the first is written, so a refused array changes nothing.
  for (std::size_t r = 1; r <= values.Rows(); ++r) {
    for (std::size_t c = 1; c <= values.Columns(); ++c) {
      if (Status s = CheckWritable(values.At(r, c)); s != Status::Ok) return s;
    }
  }
  CellStore& cells = sheet->Cells();
  for (std::uint32_t r = 1; r <= RowCount(); ++r) {
    for (std::uint32_t c = 1; c <= ColumnCount(); ++c) {
      cells.Set(m_firstRow + r - 1, m_firstColumn + c - 1, values.At(r, c));
    }
  }
  return Status::Ok;
}

std::string Range::Address() const {
  return CellName(m_firstRow, m_firstColumn) + ":" + CellName(m_lastRow, m_lastColumn);
}

Worksheet::Worksheet(Worksheets* parent, std::string name, std::unique_ptr<CellStore> cells)
    : m_parent(parent), m_name(std::move(name)), m_cells(std::move(cells)) {}

Worksheet::~Worksheet() = default;

Status Worksheet::SetName(std::string name) {
  if (m_parent == nullptr) return Status::Closed;
  std::size_t length = Utf16Length(name);
  // The scan goes byte by byte, which works because the bytes of a multi-byte UTF-8 character are
  // all 0x80 or above. The cast keeps those bytes from looking negative and so falling below 0x20.
  bool badCharacter = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view(":\\/?*[]").find(c) != std::string_view::npos;
  });
  // The length test must stand before front and back, which may not be called on an empty string.
  // Passing this to NameTaken lets a sheet change only the case of its own name, as from "Sheet1"
  // to "SHEET1".
  if (!IsValidUtf8(name) || length < 1 || length > 31 || badCharacter || name.front() == '\'' ||
      name.back() == '\'' || m_parent->NameTaken(name, this)) {
    return Status::BadName;
  }
  m_name = std::move(name);
  return Status::Ok;
}

Result<excel::Range> Worksheet::Range(std::string_view first, std::string_view last) {
  if (m_parent == nullptr) return {Status::Closed, {}};
  auto a = ParseCellAddress(first);
  if (!a) return {a.status, {}};
  auto b = ParseCellAddress(last);
  if (!b) return {b.status, {}};
  // The two corners may come in any order: "C5" and "A2" give rows 2 to 5 and columns 1 to 3, that
  // is A2:C5. Range relies on first never being greater than last.
  return {Status::Ok,
          excel::Range(weak_from_this(), std::min(a.value.row, b.value.row),
                       std::min(a.value.column, b.value.column), std::max(a.value.row, b.value.row),
                       std::max(a.value.column, b.value.column), m_parent->MaxRangeCells())};
}

excel::Range Worksheet::UsedRange() {
  // A sheet without used bounds gives A1, so the result is still a range of one cell.
  Bounds b = m_cells->UsedBounds().value_or(Bounds{1, 1, 1, 1});
  std::uint64_t maxCells = m_parent ? m_parent->MaxRangeCells() : 0;
  return excel::Range(weak_from_this(), b.firstRow, b.firstColumn, b.lastRow, b.lastColumn,
                      maxCells);
}

Worksheets::Worksheets(std::uint64_t maxRangeCells) : m_maxRangeCells(maxRangeCells) {}

Worksheets::~Worksheets() { Detach(); }

Result<std::shared_ptr<Worksheet>> Worksheets::Item(std::int32_t index) const {
  if (index < 1 || index > Count()) return {Status::NoSuchSheet, nullptr};
  return {Status::Ok, m_sheets[static_cast<std::size_t>(index - 1)]};
}

Result<std::shared_ptr<Worksheet>> Worksheets::Add() {
  if (m_detached) return {Status::Closed, nullptr};
  std::string name;
  // The search starts at the count plus one: with "Sheet1" and "Sheet3" present it tries "Sheet3",
  // finds it taken and settles on "Sheet4".
  for (std::size_t n = m_sheets.size() + 1;; ++n) {
    name = "Sheet" + std::to_string(n);
    if (!NameTaken(name, nullptr)) break;
  }
  auto sheet = std::make_shared<Worksheet>(this, name, std::make_unique<CellStore>());
  // The new sheet goes in front of the active one and becomes active itself. With three sheets and
  // m_active 1, it lands at index 1 and the former active sheet moves to 2.
  std::size_t at = std::min(m_active, m_sheets.size());
  m_sheets.insert(m_sheets.begin() + static_cast<std::ptrdiff_t>(at), sheet);
  m_active = at;
  return {Status::Ok, sheet};
}

bool Worksheets::NameTaken(std::string_view name, const Worksheet* except) const {
  // Excel compares sheet names without regard to case; here for the Latin letters.
  auto sameIgnoringCase = [](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      return lower(x) == lower(y);
    });
  };
  return std::any_of(m_sheets.begin(), m_sheets.end(), [&](const auto& sheet) {
    return sheet.get() != except && sameIgnoringCase(sheet->Name(), name);
  });
}

void Worksheets::Append(std::string name, std::unique_ptr<CellStore> cells) {
  m_sheets.push_back(std::make_shared<Worksheet>(this, std::move(name), std::move(cells)));
}

void Worksheets::Detach() {
  // Callers may still hold these sheets. Clearing the parent first keeps them from reaching a
  // destroyed Worksheets and makes their methods answer Closed.
  for (auto& sheet : m_sheets) sheet->m_parent = nullptr;
  m_sheets.clear();
  m_active = 0;
  m_detached = true;
}

}  // namespace excel
