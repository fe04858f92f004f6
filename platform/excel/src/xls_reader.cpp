/*
 * Loads the whole file into memory, has its claimed cells counted, and only then hands the bytes
 * to RunXlsReader, whose reply is decoded into the workbook. A failure at one step ends the read
 * with that step's status and an empty BookData.
 */
#include "xls_reader.h"

#include <fstream>
#include <string>

#include "xls_child.h"
#include "xls_guard.h"
#include "xls_reply.h"

namespace excel {

Result<BookData> ReadXls(const std::filesystem::path& path, const ReadLimits& limits) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) return {Status::FileNotFound, {}};
  // The reader holds the whole file and every sheet's cells at once.
  if (size > limits.maxXlsBytes) return {Status::TooLarge, {}};
  std::ifstream file(path, std::ios::binary);
  std::string bytes(size, '\0');
  // A file that shrank after file_size was taken gives a short read, which fails here.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
    return {Status::FileNotFound, {}};
  }
  if (Status s = CheckXlsCellCount(bytes, limits.maxXlsCells); s != Status::Ok) return {s, {}};
  auto reply = RunXlsReader(bytes, limits);
  if (!reply) return {reply.status, {}};
  return DecodeXlsReply(reply.value, limits);
}

}  // namespace excel
