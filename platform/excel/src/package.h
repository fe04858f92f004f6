#pragma once
// Reading the parts of an .xlsx package: each part is streamed through expat with a cap on its
// uncompressed size and on the whole package, so a zip bomb stops at the cap instead of filling
// memory.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "excel/excel.h"

struct zip;

namespace excel {

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Names come without their namespace; attributes are name, value pairs ending in nullptr.
  virtual void Start(std::string_view name, const char** attributes) {}
  virtual void End(std::string_view name) {}
  virtual void Text(std::string_view text) {}

  // Stops the parse; the first failure is kept.
  void Fail(Status status) {
    if (m_status == Status::Ok) m_status = status;
  }
  Status HandlerStatus() const { return m_status; }

  static std::optional<std::string_view> Attribute(const char** attributes, std::string_view name);

 private:
  Status m_status = Status::Ok;
};

class Package {
 public:
  // FileNotFound, or NotWorkbook for a file that is not a zip archive.
  static Result<std::unique_ptr<Package>> Open(const std::filesystem::path& path,
                                               const ReadLimits& limits);
  ~Package();

  bool Has(const std::string& part) const;
  // Uncompressed bytes of every part parsed or read so far.
  std::uint64_t BytesRead() const { return m_bytesRead; }
  Status Parse(const std::string& part, XmlHandler& handler);
  // The whole uncompressed part, within the same caps as Parse.
  Status Read(const std::string& part, std::string* bytes);
  // The size the directory gives for a part (0 when unknown); it may lie.
  std::uint64_t SizeOf(const std::string& part) const;
  // Parses pieces of text as one document, the pieces in order.
  static Status ParseText(std::initializer_list<std::string_view> pieces, XmlHandler& handler);

  // A relationship target relative to the folder of the part that names it ("xl/workbook.xml" +
  // "worksheets/sheet1.xml" = "xl/worksheets/sheet1.xml"); empty when it leaves the package.
  static std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
  // "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
  static std::string RelationshipsPart(std::string_view part);

 private:
  // Hands the part's bytes on as they are inflated; the last call has no bytes.
  Status ReadPart(const std::string& part,
                  const std::function<Status(const char*, std::size_t, bool last)>& take);

  Package(zip* archive, const ReadLimits& limits) : m_zip(archive), m_limits(limits) {}

  zip* m_zip;
  ReadLimits m_limits;
  std::uint64_t m_bytesRead = 0;
};

}  // namespace excel
