#pragma once
// Excel's automation objects as the wizard drives them, over workbook files instead of a running
// Excel: Application -> Workbooks -> Workbook -> Worksheets -> Worksheet -> Range. Workbooks are
// read from .xlsx and .xls files and written as .xlsx; cells hold literal values, never formulas.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/value.h"

namespace excel {

class CellStore;
class Worksheet;
class Worksheets;

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;   // XFD
inline constexpr std::size_t kMaxTextLength = 32767;  // UTF-16 units in one cell

// What a file may make this layer read or hold; a file over a limit is refused with TooLarge.
struct ReadLimits {
  std::uint64_t maxPartBytes = 256ull << 20;      // one uncompressed part of an .xlsx package
  std::uint64_t maxPackageBytes = 1024ull << 20;  // all parts of one package together
  std::uint64_t maxXlsBytes = 64ull << 20;        // an .xls file
  std::uint64_t maxXlsCells = 8ull << 20;         // cells that an .xls file's sheets claim
  std::uint64_t maxRangeCells = 16ull << 20;      // cells of one Range.Value read
  // .xls files are read by a program of their own (harborline-xlsread), so that a fault of the
  // library it uses ends that program only: the memory it may take (also the most its answer may
  // be) and the time it is given. A reader over either counts as a damaged file.
  std::uint64_t xlsReaderMemory = 2ull << 30;
  std::uint32_t xlsReaderSeconds = 30;
};

// Workbook.SaveAs file formats. Both are written as an Office Open XML package: this layer has no
// writer for the 97-2003 binary form, and Open tells the two apart by content, not by name.
enum class FileFormat : std::int32_t {
  Excel9795 = 43,
  OpenXMLWorkbook = 51,
};

// A rectangle of one sheet. It keeps the sheet alive only weakly: once the workbook is closed,
// its ranges answer Closed.
class Range {
 public:
  Range() = default;

  Result<ValueArray> Value() const;
  // Writes literal values: a text that starts with '=' stays a text.
  Status SetValue(const ValueArray& values) const;

  std::uint32_t Row() const { return m_firstRow; }
  std::uint32_t Column() const { return m_firstColumn; }
  std::uint32_t RowCount() const { return m_lastRow - m_firstRow + 1; }
  std::uint32_t ColumnCount() const { return m_lastColumn - m_firstColumn + 1; }
  std::string Address() const;  // "A1:F10"

 private:
  friend class Worksheet;
  Range(std::weak_ptr<Worksheet> sheet, std::uint32_t firstRow, std::uint32_t firstColumn,
        std::uint32_t lastRow, std::uint32_t lastColumn, std::uint64_t maxCells);

  std::weak_ptr<Worksheet> m_sheet;
  std::uint32_t m_firstRow = 1;
  std::uint32_t m_firstColumn = 1;
  std::uint32_t m_lastRow = 1;
  std::uint32_t m_lastColumn = 1;
  std::uint64_t m_maxCells = 0;
};

class Worksheet : public std::enable_shared_from_this<Worksheet> {
 public:
  Worksheet(Worksheets* parent, std::string name, std::unique_ptr<CellStore> cells);
  ~Worksheet();

  const std::string& Name() const { return m_name; }
  bool IsAttached() const { return m_parent != nullptr; }
  // Excel's rules: 1 to 31 characters, none of : \ / ? * [ ], no apostrophe at either end, and
  // no other sheet of the workbook with the same name in any letter case.
  Status SetName(std::string name);

  // Corners as texts ("A1", "$Z$10"), in either order.
  Result<excel::Range> Range(std::string_view first, std::string_view last);
  // From the first to the last cell that holds a value; A1 on an empty sheet.
  excel::Range UsedRange();

  const CellStore& Cells() const { return *m_cells; }
  CellStore& Cells() { return *m_cells; }

 private:
  friend class Worksheets;
  Worksheets* m_parent;  // cleared when the workbook closes
  std::string m_name;
  std::unique_ptr<CellStore> m_cells;
};

class Worksheets {
 public:
  explicit Worksheets(std::uint64_t maxRangeCells);
  ~Worksheets();
  Worksheets(const Worksheets&) = delete;
  Worksheets& operator=(const Worksheets&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(m_sheets.size()); }
  // 1-based.
  Result<std::shared_ptr<Worksheet>> Item(std::int32_t index) const;
  // A new empty sheet named "SheetN", placed before the active sheet and made the active one;
  // Closed once the workbook is closed.
  Result<std::shared_ptr<Worksheet>> Add();

  std::size_t ActiveIndex() const { return m_active; }  // 0-based
  bool NameTaken(std::string_view name, const Worksheet* except) const;
  std::uint64_t MaxRangeCells() const { return m_maxRangeCells; }

 private:
  friend class Workbook;
  friend class Workbooks;
  void Append(std::string name, std::unique_ptr<CellStore> cells);
  void Detach();

  std::vector<std::shared_ptr<Worksheet>> m_sheets;
  std::size_t m_active = 0;
  std::uint64_t m_maxRangeCells;
  bool m_detached = false;
};

class Workbook {
 public:
  explicit Workbook(std::uint64_t maxRangeCells);
  ~Workbook();

  excel::Worksheets& Worksheets() { return m_worksheets; }
  const std::filesystem::path& FullName() const { return m_path; }
  bool IsClosed() const { return m_closed; }

  // Writes to the file it was opened from or last saved as.
  Status Save();
  Status SaveAs(const std::filesystem::path& path, FileFormat format);
  // Unsaved changes are dropped unless saveChanges is set. The workbook leaves its collection.
  Status Close(bool saveChanges = false);

 private:
  friend class Workbooks;
  Status Write(const std::filesystem::path& path);

  excel::Worksheets m_worksheets;
  std::filesystem::path m_path;
  class Workbooks* m_owner = nullptr;
  bool m_closed = false;
};

class Workbooks {
 public:
  explicit Workbooks(ReadLimits limits);
  ~Workbooks();
  Workbooks(const Workbooks&) = delete;
  Workbooks& operator=(const Workbooks&) = delete;

  // Reads an .xlsx or .xls file, told apart by its first bytes.
  Result<std::shared_ptr<Workbook>> Open(const std::filesystem::path& path);
  // A new workbook with one empty sheet, "Sheet1".
  std::shared_ptr<Workbook> Add();
  std::int32_t Count() const { return static_cast<std::int32_t>(m_books.size()); }

  void CloseAll();

 private:
  friend class Workbook;
  void Forget(const Workbook* book);

  ReadLimits m_limits;
  std::vector<std::shared_ptr<Workbook>> m_books;
};

class Application {
 public:
  explicit Application(ReadLimits limits = {});

  excel::Workbooks& Workbooks() { return m_workbooks; }
  // Closes every workbook without saving.
  void Quit();

 private:
  excel::Workbooks m_workbooks;
};

}  // namespace excel
