#pragma once
// Runs harborline-xlsread on a file's bytes and gathers what it answers.
#include <filesystem>
#include <string>
#include <string_view>

#include "excel/excel.h"

namespace excel {

// harborline-xlsread beside the running program, or beside it in bin/ when the program lives in a
// sibling folder (the build's tests/); HARBORLINE_XLSREAD names another. Empty when none is found.
std::filesystem::path XlsReaderProgram();

// The reader's whole answer. The file reaches it as its standard input, so it reads the very bytes
// that were checked here. ReaderFailed when it cannot be started, TooLarge when its answer passes
// the memory limit, Damaged when it ends abnormally or runs out of time.
Result<std::string> RunXlsReader(std::string_view file, const ReadLimits& limits);

}  // namespace excel
