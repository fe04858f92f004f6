#include "xls_reader.h"

namespace excel {

Result<BookData> ReadXls(const std::filesystem::path&, const ReadLimits&) {
  return {Status::NotWorkbook, {}};
}

}  // namespace excel
