// A call dropped on a lamp end to end: the test exchange rings the operator, the call is dragged
// from the incoming list onto a station's lamp, and the exchange moves it to that station.
#include <gtest/gtest.h>

#include <QMimeData>

#include "console/messages.h"
#include "testing/blf_chain.h"
#include "testing/temp_root.h"

namespace {

using blf_chain::BLFChain;

TEST(LampDropEndToEnd, ACallDroppedFromTheIncomingListOnAStationsLampRingsThereAtTheExchange) {
  BLFChain chain(testing_support::TempRoot());
  ASSERT_TRUE(chain.Start());
  CViewBLF& view = *chain.View();
  CTAPILine& tapi = chain.Document()->m_tapi;
  const auto lampState = [&](const char* tel) {
    const int row = view.GetLamps().FindRowOfLine(tapi.FindLineByTel(tel));
    return row < 0 ? LAMP_STATE_COUNT : view.GetLamps().Rows()[static_cast<std::size_t>(row)].state;
  };
  const auto offeredCall = [&] {
    for (std::size_t i = 0; i < tapi.m_Calls.size(); ++i)
      if (tapi.m_Calls[i].hCall > 1 && tapi.m_Calls[i].dwState == LINECALLSTATE_OFFERING)
        return static_cast<int>(i);
    return -1;
  };

  ASSERT_EQ(chain.Exchange().Command("call 202 200"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return offeredCall() >= 0; }));
  const int call = offeredCall();
  ASSERT_EQ(lampState("201"), LAMP_IDLE);

  const int row = view.GetLamps().FindRowOfLine(tapi.FindLineByTel("201"));
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_INCOMING, call));
  view.OnDragOver({});
  ASSERT_TRUE(view.OnDrop(data.get(), true, view.GetList().GetItemRect(row).center()));

  // The caller now rings station 201, which answers it; the operator has no call left.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return lampState("201") == LAMP_OFFERING; }))
      << lampState("201");
  ASSERT_EQ(chain.Exchange().Command("answer 201"), "");
  EXPECT_TRUE(ui_test::PumpUntil([&] { return lampState("201") == LAMP_CONN; }))
      << lampState("201");
  EXPECT_TRUE(ui_test::PumpUntil([&] { return lampState("202") == LAMP_CONN; }))
      << lampState("202");
  EXPECT_TRUE(ui_test::PumpUntil([&] { return offeredCall() < 0; }));
  EXPECT_EQ(lampState("200"), LAMP_IDLE);
}

}  // namespace
