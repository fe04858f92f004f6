// The options the call control takes again after the options dialog: where blocked callers go,
// whether they are dropped there, and the park mode.
#include <gtest/gtest.h>

#include "console/helpers.h"
#include "console/tapi_line.h"
#include "scripted_calls.h"
#include "testing/recording_windows.h"
#include "win/registry.h"

namespace {

// The operator's line 200 and stations 201 and 202, with no TAPI session behind them.
class CallControlOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* addresses[] = {"200", "201", "202"};
    m_tapi.m_pLines = std::vector<LINERECORD>(3);
    for (std::size_t i = 0; i < 3; ++i) m_tapi.m_pLines[i].strAddress = addresses[i];
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = 3;
    m_tapi.m_nOperatorLine = 0;
  }

  console_test::ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

TEST_F(CallControlOptions, BlockedCallsGoToAValidLineOnly) {
  const struct {
    const char* blkCallsTo;
    int line;
    const char* kept;
    std::vector<std::string> shown;
  } cases[] = {
      {"202", 2, "202", {}},
      {"299", -1, "", {"box 10151"}},
      {"200", -1, "", {}},  // the operator's own line: blocked calls stay
      {"", -1, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blkCallsTo);
    m_tapi.m_strBlkCallsTo = "201";
    m_tapi.m_nBlkLine = 1;
    m_windows.ui.m_shown.clear();
    m_tapi.ApplyBlockedCallOptions(c.blkCallsTo, 0);
    EXPECT_EQ(m_tapi.m_nBlkLine, c.line);
    EXPECT_EQ(m_tapi.m_strBlkCallsTo, c.kept);
    EXPECT_EQ(m_windows.ui.m_shown, c.shown);
  }
}

TEST_F(CallControlOptions, AutoDropIsSwitchedOffForALineThatServesOtherRedirects) {
  // The page has saved the drop before the engine is told.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Blk Calls Auto Drop", 1));
  m_tapi.ApplyBlockedCallOptions("202", 1);
  EXPECT_EQ(m_tapi.m_bBlkAutoDrop, 1u);
  EXPECT_TRUE(m_windows.ui.m_shown.empty());

  m_tapi.m_strDIDRedirect = "202";
  m_tapi.ApplyBlockedCallOptions("202", 1);
  EXPECT_EQ(m_tapi.m_bBlkAutoDrop, 0u);
  EXPECT_EQ(ReadOptionDword("Blk Calls Auto Drop"), 0u) << "written back";
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10157"});
}

TEST_F(CallControlOptions, TurningParkModeOffEmptiesTheOrbitSlots) {
  m_tapi.m_bHeldPark = 0;
  m_tapi.ApplyParkMode(1);
  EXPECT_EQ(m_tapi.m_bHeldPark, 1u);
  m_tapi.m_OrbitSlots[2] = {"005", "5550123", "Caller", 1};
  m_tapi.ApplyParkMode(1);
  EXPECT_EQ(m_tapi.m_OrbitSlots[2].mode, 1) << "unchanged: nothing happens";

  m_tapi.ApplyParkMode(0);
  EXPECT_EQ(m_tapi.m_bHeldPark, 0u);
  EXPECT_EQ(m_tapi.m_OrbitSlots[2].mode, 0);
  EXPECT_EQ(m_tapi.m_OrbitSlots[2].strFirst, "");
  EXPECT_EQ(m_tapi.m_OrbitSlots[2].strSecond, "");
}

}  // namespace
