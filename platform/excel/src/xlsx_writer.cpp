/*
 * Builds the parts of a workbook as XML text in memory, packs them into a zip file beside the
 * target and renames that over it, so a failed write leaves an existing file as it was. The sheets
 * are built first because they fill the shared string table and count its uses, which the shared
 * strings part then writes out. Parts refer to each other by name, relationship id and style
 * position, so a change in one often needs a matching change in another.
 */
#include "xlsx_writer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cctype>
#include <charconv>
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

// One file of the archive: its path inside the zip and its bytes.
struct Part {
  std::string name;
  std::string content;
};

// Sheets count from 0 in the code and from 1 in the package, so index 0 is sheet1.xml. BuildParts
// spells out the same numbers in its relationship targets.
std::string SheetPartName(std::size_t index) {
  return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml";
}

// Numbers distinct texts in the order they are first met. A number is final once given, so a sheet
// can write it before the table is complete.
class SharedStrings {
 public:
  void Reserve(std::size_t count) { m_index.reserve(count); }

  // The texts "a", "b", "a" give 0, 1, 0. A text seen before is found without making a string.
  std::size_t IndexOf(std::string_view text) {
    if (auto it = m_index.find(text); it != m_index.end()) return it->second;
    auto [it, added] = m_index.emplace(std::string(text), m_texts.size());
    // Points at the key inside the map, which spares a second copy. The keys of an unordered_map
    // stay in place when it grows, so the pointers remain good.
    m_texts.push_back(&it->first);
    return it->second;
  }

  // references is the number of cells that use a text, not of distinct texts: "a", "b", "a" give a
  // count of 3 and a uniqueCount of 2.
  std::string Xml(std::size_t references) const {
    std::string xml = kXmlDeclaration;
    xml += "<sst xmlns=\"" + std::string(kMainNamespace) + "\" count=\"" +
           std::to_string(references) + "\" uniqueCount=\"" + std::to_string(m_texts.size()) +
           "\">";
    for (const std::string* text : m_texts) {
      // Readers drop blanks at either end and may fold line breaks unless told to keep them.
      bool keep = !text->empty() && (std::isspace(static_cast<unsigned char>(text->front())) ||
                                     std::isspace(static_cast<unsigned char>(text->back())) ||
                                     text->find_first_of("\t\n\r") != std::string::npos);
      xml += keep ? "<si><t xml:space=\"preserve\">" : "<si><t>";
      AppendXmlText(xml, *text);
      xml += "</t></si>";
    }
    xml += "</sst>";
    return xml;
  }

 private:
  // Together with equal_to<>, is_transparent lets find take a string_view directly.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_index;
  std::vector<const std::string*> m_texts;
};

void AppendUnsigned(std::string& xml, std::uint64_t number) {
  // A 64-bit number has at most 20 digits, so the conversion cannot run out of room and ec needs
  // no test.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  xml.append(buffer, end);
}

// Sheets hold millions of cells: each is appended in place, without temporaries.
void AppendCell(std::string& xml, std::uint32_t row, std::uint32_t column, const Value& value,
                SharedStrings& strings, std::size_t& stringReferences) {
  // Leaves the start tag open: each type adds its attributes, closes the tag and opens <v>, and
  // the last line closes both. A text with index 5 in B3 becomes <c r="B3" t="s"><v>5</v></c>. An
  // empty cell closes its own tag and returns early.
  xml += "<c r=\"";
  xml += ColumnName(column);
  AppendUnsigned(xml, row);
  xml += '"';
  switch (value.Type()) {
    case ValueType::Text:
      ++stringReferences;
      xml += " t=\"s\"><v>";
      AppendUnsigned(xml, strings.IndexOf(value.TextView()));
      break;
    case ValueType::Number:
      xml += "><v>";
      xml += FormatNumber(value.AsNumber().value);
      break;
    case ValueType::Date:
      xml += " s=\"";
      AppendUnsigned(xml, kDateStyle);
      xml += "\"><v>";
      xml += FormatNumber(value.AsDate().value);
      break;
    case ValueType::Boolean:
      xml += value.AsBoolean().value ? " t=\"b\"><v>1" : " t=\"b\"><v>0";
      break;
    case ValueType::Error:
      xml += " t=\"e\"><v>";
      AppendXmlText(xml, value.TextView());
      break;
    case ValueType::Empty: xml += "/>"; return;
  }
  xml += "</v></c>";
}

// The string table and the reference count run on from sheet to sheet, so a text used on two
// sheets is stored once and counted twice.
std::string SheetXml(const CellStore& cells, bool active, SharedStrings& strings,
                     std::size_t& stringReferences) {
  std::string xml = kXmlDeclaration;
  xml += "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\">";
  // A sheet without used cells has no bounds and gets no dimension element.
  if (auto b = cells.UsedBounds()) {
    xml += "<dimension ref=\"" + CellName(b->firstRow, b->firstColumn) + ":" +
           CellName(b->lastRow, b->lastColumn) + "\"/>";
  }
  xml += std::string("<sheetViews><sheetView workbookViewId=\"0\"") +
         (active ? " tabSelected=\"1\"" : "") + "/></sheetViews><sheetData>";
  for (const auto& row : cells.Rows()) {
    xml += "<row r=\"";
    AppendUnsigned(xml, row.index);
    xml += "\">";
    for (const auto& cell : row.cells) {
      AppendCell(xml, row.index, cell.column, cell.value, strings, stringReferences);
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

// The arguments go in without escaping, so only fixed or generated text may be passed.
std::string Relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipType + type + "\" Target=\"" +
         target + "\"/>";
}

// Takes the part name as the archive has it; the leading slash that content types require is added
// here.
std::string Override(const std::string& part, const std::string& type) {
  return "<Override PartName=\"/" + part + "\" ContentType=\"" + kContentType + type + "+xml\"/>";
}

// Makes the complete set of parts. Each sheet has to be entered in four places that must agree:
// its own part, the content types, the sheet list and the workbook's relationships.
std::vector<Part> BuildParts(const std::vector<SheetView>& sheets, std::size_t active) {
  std::vector<Part> parts;
  SharedStrings strings;
  std::size_t stringReferences = 0;
  std::uint64_t cellCount = 0;
  for (const auto& sheet : sheets) cellCount += sheet.cells->CellCount();
  // There cannot be more distinct texts than cells, so the table never has to grow while the
  // sheets are built.
  strings.Reserve(static_cast<std::size_t>(cellCount));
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
    // The same id goes into the sheet list and the relationships, which is how a reader gets from
    // a sheet's name to its part.
    std::string id = "rId" + std::to_string(i + 1);
    parts.push_back(
        {SheetPartName(i), SheetXml(*sheets[i].cells, i == active, strings, stringReferences)});
    types += Override(SheetPartName(i), "worksheet");
    workbook += "<sheet name=\"";
    // Sheet names are the only text from the caller in this part, and the only text here that
    // needs escaping.
    AppendXmlText(workbook, sheets[i].name);
    workbook += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    workbookRels +=
        Relationship(id, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
  }
  // Ids go on after those of the sheets: with three sheets, styles is rId4 and sharedStrings rId5.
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
  // Has to come after the loop, since building the sheets is what fills the table and the count.
  parts.push_back({"xl/sharedStrings.xml", strings.Xml(stringReferences)});
  // Cells name their style by position in cellXfs: entry 0 is the general format and entry 1,
  // kDateStyle, has format 22 for date and time. The two fills are the pair that Excel expects in
  // the first places.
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

// The name stays in the target's directory because a rename works only within one file system. The
// process id keeps processes apart and the counter keeps calls apart, as in
// "book.xlsx.tmp-4711-0".
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  return temporary;
}

Status WriteArchive(const std::filesystem::path& path, const std::vector<Part>& parts) {
  int error = 0;
  // ZIP_EXCL makes the open fail if a file of that name is already there.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (archive == nullptr) return Status::WriteFailed;
  for (const Part& part : parts) {
    // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and reads
    // it only in zip_close, so parts must live until then.
    zip_source_t* source = zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
    zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when zip_file_add succeeds; after a failure it is
      // still ours to free.
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return Status::WriteFailed;
    }
    // The sheets are large and repetitive: the fastest level packs them almost as well.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // The compression and writing happen here, so a full disk shows up at this point. A failed close
  // leaves the archive open, and zip_discard then releases it.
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
  // An active index past the last sheet falls back to the first one.
  std::vector<Part> parts = BuildParts(sheets, active < sheets.size() ? active : 0);
  std::filesystem::path temporary = TemporaryBeside(path);
  if (Status s = WriteArchive(temporary, parts); s != Status::Ok) {
    ::unlink(temporary.c_str());
    return s;
  }
  // A file written over keeps its permissions.
  struct stat old {};
  // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. For a new
  // file stat fails and the temporary file's mode stays.
  if (::stat(path.c_str(), &old) == 0) ::chmod(temporary.c_str(), old.st_mode & 07777);
  // The rename swaps the files in one step, so the path holds either the old workbook or the
  // complete new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Status::WriteFailed;
  }
  return Status::Ok;
}

}  // namespace excel
