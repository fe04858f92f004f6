/*
 * Turns a map of part names and contents into a zip file and back, using libzip. MinimalWorkbook
 * builds such a map for a one-sheet workbook, WriteZip stores a map on disk, and ReadZip loads one
 * from a finished file. WriteFile and ReadFileBytes handle raw bytes, for files that need not be a
 * zip at all.
 */
#include "zip_fixture.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace excel_test {

void WriteZip(const std::filesystem::path& path, const Parts& parts) {
  int error = 0;
  // ZIP_TRUNCATE drops what an existing file held, so the archive contains just the given parts.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : parts) {
    // The final 0 tells libzip not to free the buffer. It reads the data when the archive is
    // closed, so parts must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // The file is written here, so this is where a disk error shows up.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

std::optional<Parts> ReadZip(const std::filesystem::path& path) {
  int error = 0;
  // ZIP_CHECKCONS adds stricter consistency checks, and an archive that fails them gives nullopt
  // too.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return std::nullopt;
  Parts parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    std::string content;
    std::vector<char> buffer(8192);
    // Content arrives in pieces of at most 8192 bytes, so a part of 10000 bytes takes at least two
    // reads.
    for (zip_int64_t got; file && (got = zip_fread(file, buffer.data(), buffer.size())) > 0;) {
      content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (file) zip_fclose(file);
    parts[zip_get_name(archive, index, 0)] = content;
  }
  // Closes the archive without writing anything back.
  zip_discard(archive);
  return parts;
}

// The given XML is inserted as it stands, so callers must pass well-formed, already escaped
// fragments.
Parts MinimalWorkbook(const std::string& sheetData, const std::string& sharedStrings,
                      const std::string& styles) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Parts parts;
  parts["[Content_Types].xml"] =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  parts["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      rel +
      "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  parts["xl/workbook.xml"] = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                             "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "</sheets></workbook>";
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  // The part and its relationship are added together, so neither exists without the other. The ids
  // are fixed: styles keep rId3 even when there are no shared strings.
  if (!sharedStrings.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + rel +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts["xl/sharedStrings.xml"] = "<sst xmlns=\"" + main + "\">" + sharedStrings + "</sst>";
  }
  if (!styles.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
    parts["xl/styles.xml"] = "<styleSheet xmlns=\"" + main + "\">" + styles + "</styleSheet>";
  }
  parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
  parts["xl/worksheets/sheet1.xml"] =
      "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
  return parts;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace excel_test
