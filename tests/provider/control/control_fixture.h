#pragma once
// Stations 200, 201 and 202 and trunk 700 in the line handler, open, with no link: every command
// their steps send stays in the output queue, completions are recorded, and replies are handed
// to the line handler as the call events would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/command.h"
#include "provider/line_handler.h"

namespace control_test {

using Bytes = std::vector<BYTE>;

struct Completion {
  DRV_REQUESTID requestID;
  LONG result;
  bool operator==(const Completion&) const = default;
};

// The payload a command type builds for station 200 (line byte 1).
Bytes Cmd(const KSPVRXCommand& command);

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }
  static KSPTapiLineDevicePtr Line(const std::string& number) {
    return Handler().FindLineDeviceByNumber(number);
  }
  HDRVLINE LineHandle(const std::string& number) const;
  // A call of line number in state with the party, as the call events leave it.
  static KSPTapiCallPtr AddCall(const std::string& number, DWORD state, const std::string& party,
                                DWORD mode = 0, const std::string& trunk = {});
  // Commands sent since the last Take, oldest first.
  static std::vector<Bytes> TakeCommands();
  static std::vector<Completion> TakeCompletions();
  // The reply code an event would give line 200, with the event's other device.
  static void Reply(KSPReplyCode code, const std::string& other = {}) {
    Handler().CompleteRequest(code, "200", other);
  }
  static void SetSwitchVersion(int systemID, int major, int minor);

  HDRVLINE m_hdLine[4] = {};
};

}  // namespace control_test
