#pragma once
// A call-log database as Console leaves it: [Log] with the columns Console writes, the lookup
// tables [Status] and InOut, and the "OrlenDesk Call Log" data source pointing at it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"

namespace rostrum_test {

struct Call {
  std::string start;  // "YYYY-MM-DD HH:MM:SS"
  std::string end;
  std::string telNo;
  std::string telName;
  std::string didTel;
  std::string didName;
  std::int32_t status = 2;
  bool inbound = true;
  bool external = true;
  std::int32_t inQTime = 0;
  std::int32_t holdQTime = 0;
  std::int32_t talkTime = 0;
  std::string xferTo;
  std::string note;
};

// Creates the database file with its three tables and the shipped [Status] and InOut rows.
void CreateCallLog(const std::filesystem::path& file);
// Registers the call-log data source for the file, as Console does at its start.
void RegisterCallLog(const std::filesystem::path& file);
// Writes the rows with the statement Console uses (times as #YYYY-Mon-DD HH:MM:SS# literals).
void InsertCalls(const std::filesystem::path& file, const std::vector<Call>& calls);
// Runs one statement on the file.
void Execute(const std::filesystem::path& file, const std::string& sql);

// The file of a fresh, registered call log in the test root, with the calls in it.
std::filesystem::path MakeCallLog(const std::vector<Call>& calls);

}  // namespace rostrum_test
