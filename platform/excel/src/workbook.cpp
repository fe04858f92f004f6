/*
 * Opens, creates, saves and closes workbooks. Workbooks::Open looks at the first bytes of a file
 * to choose a reader, then moves the sheets it returns into a new Workbook. The collection and its
 * callers share ownership of each book, while the book keeps only a plain pointer back to the
 * collection. Closing a book cuts that pointer and detaches its sheets, after which saving or
 * closing it again gives Closed.
 */
#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

#include "book_data.h"
#include "excel/excel.h"
#include "xls_reader.h"
#include "xlsx_reader.h"
#include "xlsx_writer.h"

namespace excel {

Workbook::Workbook(std::uint64_t maxRangeCells) : m_worksheets(maxRangeCells) {}

Workbook::~Workbook() = default;

Status Workbook::Save() {
  if (m_closed) return Status::Closed;
  if (m_path.empty()) return Status::NoFileName;
  return Write(m_path);
}

Status Workbook::SaveAs(const std::filesystem::path& path, FileFormat format) {
  if (m_closed) return Status::Closed;
  if (format != FileFormat::Excel9795 && format != FileFormat::OpenXMLWorkbook) {
    return Status::UnsupportedFormat;
  }
  if (path.empty()) return Status::NoFileName;
  Status s = Write(path);
  // The path changes only after a successful write, so a failed SaveAs leaves later calls of Save
  // with the earlier file.
  if (s == Status::Ok) m_path = path;
  return s;
}

Status Workbook::Write(const std::filesystem::path& path) {
  std::vector<SheetView> sheets;
  // Item counts from 1. The views point into the live cell stores, so the worksheets must stay in
  // place until WriteXlsx returns.
  for (std::int32_t i = 1; i <= m_worksheets.Count(); ++i) {
    auto sheet = m_worksheets.Item(i).value;
    sheets.push_back({sheet->Name(), &sheet->Cells()});
  }
  return WriteXlsx(path, sheets, m_worksheets.ActiveIndex());
}

Status Workbook::Close(bool saveChanges) {
  if (m_closed) return Status::Closed;
  if (saveChanges) {
    // A workbook that cannot be written stays open, so nothing is lost.
    if (Status s = Save(); s != Status::Ok) return s;
  }
  m_closed = true;
  m_worksheets.Detach();
  // Forget may release the last shared pointer to this workbook, so it comes last and no member is
  // touched after it.
  if (m_owner != nullptr) std::exchange(m_owner, nullptr)->Forget(this);
  return Status::Ok;
}

Workbooks::Workbooks(ReadLimits limits) : m_limits(limits) {}

Workbooks::~Workbooks() { CloseAll(); }

namespace {

enum class FileKind { Missing, Xlsx, Xls, Other };

FileKind Sniff(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return FileKind::Missing;
  std::array<unsigned char, 8> head{};
  file.read(reinterpret_cast<char*>(head.data()), head.size());
  static constexpr std::array<unsigned char, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                                 0xA1, 0xB1, 0x1A, 0xE1};
  // A shorter file leaves zeros in head, so the byte count is tested as well as the bytes.
  if (file.gcount() == 8 && head == kCompoundFile) return FileKind::Xls;
  if (file.gcount() >= 4 && head[0] == 'P' && head[1] == 'K') return FileKind::Xlsx;
  return FileKind::Other;
}

}  // namespace

Result<std::shared_ptr<Workbook>> Workbooks::Open(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code does not throw; a missing path gives false here and is
  // reported as FileNotFound by way of Sniff.
  if (std::filesystem::is_directory(path, error)) return {Status::NotWorkbook, nullptr};
  Result<BookData> read;
  switch (Sniff(path)) {
    case FileKind::Missing: return {Status::FileNotFound, nullptr};
    case FileKind::Other: return {Status::NotWorkbook, nullptr};
    case FileKind::Xlsx: read = ReadXlsx(path, m_limits); break;
    case FileKind::Xls: read = ReadXls(path, m_limits); break;
  }
  if (!read) return {read.status, nullptr};
  auto book = std::make_shared<Workbook>(m_limits.maxRangeCells);
  for (auto& sheet : read.value.sheets) {
    book->m_worksheets.Append(std::move(sheet.name), std::move(sheet.cells));
  }
  // m_active counts from 0 and must name an existing sheet: with 3 sheets and a stored 7, min(7,
  // 2) selects the last one.
  book->m_worksheets.m_active = std::min(read.value.active, read.value.sheets.size() - 1);
  // The absolute path keeps Save on the same file if the working directory changes later.
  book->m_path = std::filesystem::absolute(path, error);
  book->m_owner = this;
  m_books.push_back(book);
  return {Status::Ok, book};
}

std::shared_ptr<Workbook> Workbooks::Add() {
  auto book = std::make_shared<Workbook>(m_limits.maxRangeCells);
  book->m_worksheets.Add();
  book->m_owner = this;
  m_books.push_back(book);
  return book;
}

void Workbooks::CloseAll() {
  // The list is moved out first, so the loop walks a container that nothing else changes and that
  // keeps each book alive until the end.
  auto books = std::move(m_books);
  m_books.clear();
  for (auto& book : books) {
    // Without an owner, Close skips its call to Forget. Passing false drops unsaved changes.
    book->m_owner = nullptr;
    book->Close(false);
  }
}

void Workbooks::Forget(const Workbook* book) {
  std::erase_if(m_books, [&](const auto& held) { return held.get() == book; });
}

Application::Application(ReadLimits limits) : m_workbooks(limits) {}

void Application::Quit() { m_workbooks.CloseAll(); }

}  // namespace excel
