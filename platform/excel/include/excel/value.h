#pragma once
// Cell values and the results of the workbook layer. Nothing throws across this boundary: every
// operation gives a Status that the caller checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

enum class Status {
  Ok,
  FileNotFound,       // the file does not exist or cannot be read
  NotWorkbook,        // neither an .xlsx package nor an .xls file
  Damaged,            // a workbook whose parts are missing or malformed
  TooLarge,           // over a read limit, or a text longer than a cell holds
  Protected,          // a password-protected .xls
  NoSuchSheet,        // a sheet index outside the collection
  BadAddress,         // a cell address that is not one ("A0", "1A", "")
  PastSheet,          // a cell beyond the last row or column of a sheet
  ShapeMismatch,      // an array whose rows and columns differ from the range's
  WrongType,          // a value read as a type it does not hold
  BadValue,           // a value that a cell cannot hold (NaN, invalid UTF-8)
  BadName,            // a sheet name that Excel refuses
  NoFileName,         // Save of a workbook that was never saved
  UnsupportedFormat,  // SaveAs with a file format this layer does not write
  WriteFailed,        // the file could not be written
  Closed,             // the workbook or sheet behind the object is gone
  ReaderFailed,       // the program that reads .xls files is missing or could not be started
};

const char* StatusText(Status status);

template <class T>
struct Result {
  Status status = Status::Ok;
  T value{};

  bool ok() const { return status == Status::Ok; }
  explicit operator bool() const { return ok(); }
};

enum class ValueType { Empty, Number, Text, Boolean, Date, Error };

// One cell. Text is UTF-8; a date is its serial number in the 1900 date system (1 = 1 Jan 1900,
// the fraction is the time of day); an error keeps its code ("#N/A").
class Value {
 public:
  Value() = default;
  static Value Number(double number);
  static Value Text(std::string text);
  static Value Boolean(bool flag);
  static Value Date(double serial);
  static Value Error(std::string code);

  ValueType Type() const { return m_type; }
  bool IsEmpty() const { return m_type == ValueType::Empty; }

  Result<double> AsNumber() const;
  Result<std::string> AsText() const;
  Result<bool> AsBoolean() const;
  Result<double> AsDate() const;
  Result<std::string> AsError() const;
  // The text of a Text or Error value without a copy; empty for the other types.
  std::string_view TextView() const { return m_text; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  ValueType m_type = ValueType::Empty;
  double m_number = 0;
  std::string m_text;
};

// The two-dimensional array of Range.Value: rows and columns both counted from 1.
class ValueArray {
 public:
  ValueArray() = default;
  ValueArray(std::size_t rows, std::size_t columns);

  std::size_t Rows() const { return m_rows; }
  std::size_t Columns() const { return m_columns; }

  // Outside the array reads as an empty cell.
  const Value& At(std::size_t row, std::size_t column) const;
  Status Set(std::size_t row, std::size_t column, Value value);

  friend bool operator==(const ValueArray&, const ValueArray&) = default;

 private:
  std::size_t m_rows = 0;
  std::size_t m_columns = 0;
  std::vector<Value> m_cells;
};

}  // namespace excel
