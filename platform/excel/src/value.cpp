/*
 * Holds one cell value as a type tag with a number and a text, and a rectangular array of such
 * values. The factory functions set the tag together with the member that carries the content, and
 * the As functions hand that member back only when the tag fits. Numbers, dates and Booleans share
 * the number, texts and error codes share the text, so the tag alone tells them apart. ValueArray
 * counts rows and columns from 1, as the rest of the library does for cells.
 */
#include "excel/value.h"

#include <utility>

namespace excel {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Status. The line after it serves numbers outside the enumeration.
const char* StatusText(Status status) {
  switch (status) {
    case Status::Ok: return "done";
    case Status::FileNotFound: return "the file does not exist or cannot be read";
    case Status::NotWorkbook: return "the file is not a workbook";
    case Status::Damaged: return "the workbook is damaged";
    case Status::TooLarge: return "the workbook or value is too large";
    case Status::Protected: return "the workbook is protected by a password";
    case Status::NoSuchSheet: return "there is no such worksheet";
    case Status::BadAddress: return "the cell address is not valid";
    case Status::PastSheet: return "the range reaches past the end of the sheet";
    case Status::ShapeMismatch: return "the array does not have the range's rows and columns";
    case Status::WrongType: return "the cell holds another type of value";
    case Status::BadValue: return "a cell cannot hold this value";
    case Status::BadName: return "the worksheet name is not valid or is taken";
    case Status::NoFileName: return "the workbook has no file name yet";
    case Status::UnsupportedFormat: return "the file format cannot be written";
    case Status::WriteFailed: return "the file could not be written";
    case Status::Closed: return "the workbook is closed";
    case Status::ReaderFailed: return "the .xls reader (harborline-xlsread) could not be started";
  }
  return "unknown status";
}

Value Value::Number(double number) {
  Value v;
  v.m_type = ValueType::Number;
  v.m_number = number;
  return v;
}

Value Value::Text(std::string text) {
  Value v;
  v.m_type = ValueType::Text;
  v.m_text = std::move(text);
  return v;
}

Value Value::Boolean(bool flag) {
  Value v;
  v.m_type = ValueType::Boolean;
  v.m_number = flag ? 1 : 0;
  return v;
}

// A date is stored exactly like a number and only then gets its own tag, so AsNumber refuses it
// with WrongType.
Value Value::Date(double serial) {
  Value v = Number(serial);
  v.m_type = ValueType::Date;
  return v;
}

Value Value::Error(std::string code) {
  Value v = Text(std::move(code));
  v.m_type = ValueType::Error;
  return v;
}

namespace {

// On a mismatch the result carries a default T, such as 0 or false, so callers must look at the
// status before the value.
template <class T>
Result<T> Typed(ValueType have, ValueType want, T value) {
  if (have != want) return {Status::WrongType, {}};
  return {Status::Ok, std::move(value)};
}

}  // namespace

Result<double> Value::AsNumber() const { return Typed(m_type, ValueType::Number, m_number); }
Result<std::string> Value::AsText() const { return Typed(m_type, ValueType::Text, m_text); }
Result<bool> Value::AsBoolean() const { return Typed(m_type, ValueType::Boolean, m_number != 0); }
Result<double> Value::AsDate() const { return Typed(m_type, ValueType::Date, m_number); }
Result<std::string> Value::AsError() const { return Typed(m_type, ValueType::Error, m_text); }

ValueArray::ValueArray(std::size_t rows, std::size_t columns)
    : m_rows(rows), m_columns(columns), m_cells(rows * columns) {}

// Cells lie row after row: in an array of 3 columns, At(2, 1) reads index (2 - 1) * 3 + 0 = 3. The
// test for 0 comes first because subtracting 1 from an unsigned 0 would wrap. Positions outside
// give a shared empty value, which lives as long as the program, so the returned reference stays
// valid.
const Value& ValueArray::At(std::size_t row, std::size_t column) const {
  static const Value kEmpty;
  if (row < 1 || row > m_rows || column < 1 || column > m_columns) return kEmpty;
  return m_cells[(row - 1) * m_columns + (column - 1)];
}

Status ValueArray::Set(std::size_t row, std::size_t column, Value value) {
  if (row < 1 || row > m_rows || column < 1 || column > m_columns) return Status::PastSheet;
  m_cells[(row - 1) * m_columns + (column - 1)] = std::move(value);
  return Status::Ok;
}

}  // namespace excel
