#pragma once
// Hand-made zip packages and a look inside written ones, for the workbook tests.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace excel_test {

using Parts = std::map<std::string, std::string>;  // part name -> content

void WriteZip(const std::filesystem::path& path, const Parts& parts);
// Every part of a zip file; nullopt when it is not one.
std::optional<Parts> ReadZip(const std::filesystem::path& path);

// The parts of a small workbook: one sheet "Data" whose sheet XML is given, with shared strings
// and styles as given (left out when empty).
Parts MinimalWorkbook(const std::string& sheetData, const std::string& sharedStrings = {},
                      const std::string& styles = {});

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace excel_test
