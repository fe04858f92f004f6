#include "xlsx_writer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <unordered_map>

#include "cell_address.h"
#include "text_form.h"

namespace excel {

namespace {

constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
constexpr int kDateStyle = 1;  // the second cellXfs entry of the styles below

struct Part {
  std::string name;
  std::string content;
};

std::string SheetPartName(std::size_t index) {
  return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml";
}

class SharedStrings {
 public:
  std::size_t IndexOf(const std::string& text) {
    auto [it, added] = m_index.try_emplace(text, m_texts.size());
    if (added) m_texts.push_back(&it->first);
    return it->second;
  }

  std::string Xml(std::size_t references) const {
    std::string xml = kXmlDeclaration;
    xml += "<sst xmlns=\"" + std::string(kMainNamespace) + "\" count=\"" +
           std::to_string(references) + "\" uniqueCount=\"" + std::to_string(m_texts.size()) +
           "\">";
    for (const std::string* text : m_texts) {
      xml += "<si><t xml:space=\"preserve\">";
      AppendXmlText(xml, *text);
      xml += "</t></si>";
    }
    xml += "</sst>";
    return xml;
  }

 private:
  std::unordered_map<std::string, std::size_t> m_index;
  std::vector<const std::string*> m_texts;
};

void AppendCell(std::string& xml, std::uint32_t row, std::uint32_t column, const Value& value,
                SharedStrings& strings, std::size_t& stringReferences) {
  xml += "<c r=\"" + CellName(row, column) + "\"";
  switch (value.Type()) {
    case ValueType::Text:
      ++stringReferences;
      xml += " t=\"s\"><v>" + std::to_string(strings.IndexOf(value.AsText().value)) + "</v></c>";
      return;
    case ValueType::Number: xml += "><v>" + FormatNumber(value.AsNumber().value); break;
    case ValueType::Date:
      xml += " s=\"" + std::to_string(kDateStyle) + "\"><v>" + FormatNumber(value.AsDate().value);
      break;
    case ValueType::Boolean:
      xml += std::string(" t=\"b\"><v>") + (value.AsBoolean().value ? "1" : "0");
      break;
    case ValueType::Error:
      xml += " t=\"e\"><v>";
      AppendXmlText(xml, value.AsError().value);
      break;
    case ValueType::Empty: xml += "/>"; return;
  }
  xml += "</v></c>";
}

std::string SheetXml(const CellStore& cells, bool active, SharedStrings& strings,
                     std::size_t& stringReferences) {
  std::string xml = kXmlDeclaration;
  xml += "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\">";
  if (auto b = cells.UsedBounds()) {
    xml += "<dimension ref=\"" + CellName(b->firstRow, b->firstColumn) + ":" +
           CellName(b->lastRow, b->lastColumn) + "\"/>";
  }
  xml += std::string("<sheetViews><sheetView workbookViewId=\"0\"") +
         (active ? " tabSelected=\"1\"" : "") + "/></sheetViews><sheetData>";
  for (const auto& row : cells.Rows()) {
    xml += "<row r=\"" + std::to_string(row.index) + "\">";
    for (const auto& cell : row.cells) {
      AppendCell(xml, row.index, cell.column, cell.value, strings, stringReferences);
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

std::string Relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipType + type + "\" Target=\"" +
         target + "\"/>";
}

std::string Override(const std::string& part, const std::string& type) {
  return "<Override PartName=\"/" + part + "\" ContentType=\"" + kContentType + type + "+xml\"/>";
}

std::vector<Part> BuildParts(const std::vector<SheetView>& sheets, std::size_t active) {
  std::vector<Part> parts;
  SharedStrings strings;
  std::size_t stringReferences = 0;
  std::string types = std::string(kXmlDeclaration) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                      "ContentType=\"application/xml\"/>" +
                      Override("xl/workbook.xml", "sheet.main") +
                      Override("xl/styles.xml", "styles") +
                      Override("xl/sharedStrings.xml", "sharedStrings");
  std::string workbook = std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace +
                         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships\"><bookViews><workbookView activeTab=\"" +
                         std::to_string(active) + "\"/></bookViews><sheets>";
  std::string workbookRels = std::string(kXmlDeclaration) +
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                             "2006/relationships\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string id = "rId" + std::to_string(i + 1);
    parts.push_back(
        {SheetPartName(i), SheetXml(*sheets[i].cells, i == active, strings, stringReferences)});
    types += Override(SheetPartName(i), "worksheet");
    workbook += "<sheet name=\"";
    AppendXmlText(workbook, sheets[i].name);
    workbook += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    workbookRels +=
        Relationship(id, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
  }
  std::size_t next = sheets.size() + 1;
  workbookRels += Relationship("rId" + std::to_string(next), "styles", "styles.xml");
  workbookRels +=
      Relationship("rId" + std::to_string(next + 1), "sharedStrings", "sharedStrings.xml");
  parts.push_back({"[Content_Types].xml", types + "</Types>"});
  parts.push_back({"_rels/.rels", std::string(kXmlDeclaration) +
                                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                                      "package/2006/relationships\">" +
                                      Relationship("rId1", "officeDocument", "xl/workbook.xml") +
                                      "</Relationships>"});
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", workbookRels + "</Relationships>"});
  parts.push_back({"xl/sharedStrings.xml", strings.Xml(stringReferences)});
  parts.push_back(
      {"xl/styles.xml",
       std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
           "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
           "<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs "
           "count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs><cellStyles "
           "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>"});
  return parts;
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  return temporary;
}

Status WriteArchive(const std::filesystem::path& path, const std::vector<Part>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (archive == nullptr) return Status::WriteFailed;
  for (const Part& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
    if (source == nullptr ||
        zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return Status::WriteFailed;
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return Status::WriteFailed;
  }
  return Status::Ok;
}

}  // namespace

Status WriteXlsx(const std::filesystem::path& path, const std::vector<SheetView>& sheets,
                 std::size_t active) {
  if (sheets.empty()) return Status::WriteFailed;  // a workbook needs one sheet at least
  std::vector<Part> parts = BuildParts(sheets, active < sheets.size() ? active : 0);
  std::filesystem::path temporary = TemporaryBeside(path);
  if (Status s = WriteArchive(temporary, parts); s != Status::Ok) {
    ::unlink(temporary.c_str());
    return s;
  }
  // A file written over keeps its permissions.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::chmod(temporary.c_str(), old.st_mode & 07777);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Status::WriteFailed;
  }
  return Status::Ok;
}

}  // namespace excel
