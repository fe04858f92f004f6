// The BLF view end to end: the demo office's stations through KESTREL and tapisrv into the
// view of Console's frame, and a call's lamp following the exchange.
#include <gtest/gtest.h>

#include <QListView>

#include "testing/blf_chain.h"
#include "testing/temp_root.h"
#include "windows/calllist/call_list_ctrl.h"

namespace {

using blf_chain::BLFChain;

std::vector<std::string> Numbers(const CViewBLF& view) {
  std::vector<std::string> numbers;
  for (int row = 0; row < view.GetLamps().RowCount(); ++row)
    numbers.push_back(view.GetLamps().FieldOfRow(row, IDC_FIND_NUMBER));
  return numbers;
}

TEST(BLFEndToEnd, TheDemoStationsShowAndACallLightsItsLampUntilItEnds) {
  BLFChain chain(testing_support::TempRoot());
  ASSERT_TRUE(chain.Start());
  CViewBLF& view = *chain.View();
  // "*Total Station": the demo office's stations of both tenants, neither voice mail nor trunks.
  EXPECT_EQ(Numbers(view),
            (std::vector<std::string>{"200", "201", "202", "203", "204", "205", "300", "301"}));
  EXPECT_EQ(view.GetMode().nViewMode, BLF_MODE_TOTAL);
  const int line = chain.Document()->m_tapi.FindLineByTel("201");
  const int row = view.GetLamps().FindRowOfLine(line);
  ASSERT_GE(row, 0);
  const auto state = [&] { return view.GetLamps().Rows()[static_cast<std::size_t>(row)].state; };
  EXPECT_EQ(state(), LAMP_IDLE);

  ASSERT_EQ(chain.Exchange().Command("call 202 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_OFFERING; })) << state();
  ASSERT_EQ(chain.Exchange().Command("answer 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_CONN; })) << state();
  // A station's call between two stations is drawn in "Busy Bk".
  const QModelIndex index = view.GetList().GetListView()->model()->index(row, 0);
  EXPECT_EQ(index.data(Qt::BackgroundRole).value<QBrush>().color(),
            ColourOf(chain.Document()->GetColour(ConsoleColour::BusyBk)));
  ASSERT_EQ(chain.Exchange().Command("hangup 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_IDLE; })) << state();
  // The caller hears the far end gone until it hangs up too.
  const int callerRow =
      view.GetLamps().FindRowOfLine(chain.Document()->m_tapi.FindLineByTel("202"));
  const auto caller = [&] {
    return view.GetLamps().Rows()[static_cast<std::size_t>(callerRow)].state;
  };
  EXPECT_TRUE(ui_test::PumpUntil([&] { return caller() == LAMP_DISCONN; })) << caller();
  ASSERT_EQ(chain.Exchange().Command("hangup 202"), "");
  EXPECT_TRUE(ui_test::PumpUntil([&] { return caller() == LAMP_IDLE; })) << caller();
}

}  // namespace
