#pragma once
// Tests against the real tapisrv with the scripted provider, whose lines a test writes down and
// whose calls it announces and moves through their states while the test dispatches events.
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "console/tapi_line.h"
#include "testing/processes.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace console_test {

inline constexpr const char* kKestrelInfo = "Korvane VRX Service Provider";

// The lines as "provider|name|addresses|address|type|options"; registers the provider and
// starts tapisrv.
inline void StartScriptedService(testing_support::ServiceProcess& service,
                                 const std::vector<std::string>& lines) {
  std::ofstream script(testing_support::TempRoot() / "scripted-lines.txt");
  for (const std::string& line : lines) script << line << "\n";
  script.close();
  setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
  DWORD id = 0;
  ASSERT_EQ(lineAddProvider("SCRIPTED_LINES.TSP", nullptr, &id), 0);
  ASSERT_TRUE(service.Start());
}

// Appends a command to the calls script ("call id=1 line=0 ...", "state id=1 state=2").
inline void Script(const std::string& command) {
  std::ofstream(testing_support::TempRoot() / "scripted-calls.txt", std::ios::app)
      << command << "\n";
}

// What the provider was asked, the entries that begin with prefix.
inline std::vector<std::string> ProviderLog(const std::string& prefix) {
  std::vector<std::string> entries;
  std::ifstream in(testing_support::TempRoot() / "scripted-lines.log");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) entries.push_back(line);
  return entries;
}

// Dispatches the session's events until done, for at most five seconds.
inline bool DispatchUntil(CTAPILine& tapi, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    lineWaitForEvents(tapi.m_hLineApp, 50);
    tapi.DispatchEvents();
  }
  return true;
}

inline void SetOption(const char* name, const char* value) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, name, value));
}

}  // namespace console_test
