// The TAPI session's events reach the engine through the Qt event loop alone.
#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "testing/gui_app.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "windows/app/tapi_events.h"

namespace {

TEST(TapiEventPump, LineClosesArriveThroughTheEventLoop) {
  ui_test::GuiApp();
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the provider is added and the service started.
  std::ofstream(testing_support::TempRoot() / "scripted-lines.txt")
      << "Korvane VRX Service Provider|VRX Line 201|1|201|2|\n"
      << "Korvane VRX Service Provider|VRX Line 202|1|202|2|\n";
  setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
  DWORD id = 0;
  ASSERT_EQ(lineAddProvider("SCRIPTED_LINES.TSP", nullptr, &id), 0);
  testing_support::ServiceProcess service;
  ASSERT_TRUE(service.Start());

  console_test::ConsoleWindows windows;
  CTAPILine tapi(&windows.document, windows.ui);
  // The engine and the document point at each other; windows is declared first and so outlives
  // tapi.
  windows.document.m_pTapi = &tapi;
  CTapiEventPump before(tapi);
  EXPECT_FALSE(before.IsWatching()) << "nothing to watch before TAPI is initialised";
  ASSERT_EQ(tapi.Initialize(), 0);
  std::string operatorTel;
  ASSERT_EQ(tapi.OpenLines(&operatorTel), 0);
  // A second pump, built now that TAPI is initialised and the lines are open.
  CTapiEventPump pump(tapi);
  ASSERT_TRUE(pump.IsWatching());

  EXPECT_EQ(service.Stop(), 0);
  // The test fetches no event itself: the count can reach 0 only while PumpUntil runs the event
  // loop.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return tapi.m_nLinesInService == 0; }));
  EXPECT_EQ(windows.ui.m_shown.back(), "box 10137");
  tapi.ShutDown(1);
}

}  // namespace
