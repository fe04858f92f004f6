/*
 * Drives the main window through its menu actions and checks what the user would see: menu texts,
 * child windows, the About box, exit and resizing. The fixture opens a new main window for each of
 * these tests and records message boxes, so nothing waits for input. Actions and child windows are
 * looked up by object name, which makes those names part of what the tests depend on. The last
 * test stands apart from the window and looks up the string tables of six languages.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <QMdiSubWindow>
#include <QMenuBar>

#include "rostrum/string_ids.h"
#include "rostrum_fixture.h"
#include "ui/dialog.h"
#include "ui/strings.h"

namespace rostrum_test {
namespace {

using Strings = std::vector<std::string>;

class MainWindowTest : public RostrumTest {};

TEST_F(MainWindowTest, MenusInTheirOrder) {
  EXPECT_EQ(m_main->windowTitle().toStdString(), "Harborline Operator - Rostrum");
  EXPECT_TRUE(m_main->MdiArea()->subWindowList().empty());
  Strings menus;
  for (QAction* menu : m_main->menuBar()->actions()) {
    std::string line = menu->text().toStdString() + ":";
    // Each menu becomes one line with a space before each item, and the mnemonic ampersands are
    // kept in the comparison. The loop relies on each top-level action having a submenu.
    for (QAction* item : menu->menu()->actions()) line += " " + item->text().toStdString();
    menus.push_back(line);
  }
  EXPECT_EQ(
      menus,
      (Strings{"&File: E&xit",
               "&Run: Statistics Total Log Inbound Calls Log Outbound Calls Log Trunk Calls Log "
               "Station Calls Log DID Log CID Log Transfered Destination Log",
               "&Help: &About..."}));
}

TEST_F(MainWindowTest, RunItemOpensOnceAndBringsItToTheFront) {
  MakeCallLog({{"2024-03-05 09:00:00", "2024-03-05 09:05:00", "201", "Alice", "", "", 2, true, true,
                0, 0, 300, "", ""}});
  m_main->findChild<QAction*>("mnuRunTotal")->trigger();
  auto* total = dynamic_cast<rostrum::frmReport*>(m_main->Child("frmTotal"));
  ASSERT_NE(total, nullptr);
  Run(total, At(9, 0), At(10, 0));
  ASSERT_EQ(total->DataGrid1()->model()->rowCount(), 1);
  // Another child has to come to the front first; otherwise the later check that frmTotal is
  // active would pass even if choosing it again did nothing.
  m_main->findChild<QAction*>("mnuRunStat")->trigger();
  EXPECT_EQ(m_main->MdiArea()->activeSubWindow()->widget()->objectName(), "frmStat");

  m_main->findChild<QAction*>("mnuRunTotal")->trigger();
  // The same pointer shows that the window was reused, and the kept period and row below show that
  // it was not reset either.
  EXPECT_EQ(m_main->Child("frmTotal"), total);
  EXPECT_EQ(m_main->MdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(m_main->MdiArea()->activeSubWindow()->widget(), total);
  EXPECT_EQ(total->DTPicker1()->dateTime(), At(9, 0));
  EXPECT_EQ(total->DataGrid1()->model()->rowCount(), 1);

  // Closed and chosen again: a fresh window with today's period and no rows.
  total->parentWidget()->close();
  // Closing leaves the deletion as a posted event, and no event loop runs here to deliver it.
  // Without this call Child could still find the closed window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(m_main->Child("frmTotal"), nullptr);
  // The new window is recognised by its default values and not by its address, since the allocator
  // may hand out the old address again.
  auto* again = dynamic_cast<rostrum::frmReport*>(m_main->ShowChild("frmTotal"));
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(again->DTPicker1()->dateTime(), QDateTime(now.date(), QTime(0, 0)));
  // To defaults to the moment of opening, so a few seconds of difference from the clock read
  // afterwards are allowed.
  EXPECT_LE(std::abs(again->DTPicker2()->dateTime().secsTo(now)), 5);
  EXPECT_EQ(again->DataGrid1()->model()->rowCount(), 0);
  EXPECT_EQ(again->LastSortField(), "");
}

TEST_F(MainWindowTest, AboutShowsItsTexts) {
  Strings seen;
  // The handler stands in for the modal loop: it examines the dialog while it exists and returns
  // IDOK to end it. It captures seen by reference, so it is removed again before seen goes out of
  // scope.
  ui::SetModalDialogHandler([&](CDialog& dialog) -> INT_PTR {
    QWidget* widget = dialog.GetWidget();
    seen.push_back(widget->windowTitle().toStdString());
    for (const char* name : {"Label1", "Label2", "Label3", "OKButton"})
      seen.push_back(widget->findChild<QWidget*>(name)->property("text").toString().toStdString());
    // Every line whole, left of OK, inside the box.
    const QRect ok = widget->findChild<QWidget*>("OKButton")->geometry();
    EXPECT_TRUE(widget->rect().contains(ok));
    for (const char* name : {"Label1", "Label2", "Label3"}) {
      const auto* label = widget->findChild<QLabel*>(name);
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
      // QRect::right() is the last pixel column inside the rectangle, so the strict comparison
      // already rules out a shared column.
      EXPECT_LT(label->geometry().right(), ok.left()) << name;
    }
    return IDOK;
  });
  m_main->findChild<QAction*>("mnuHelpInfo")->trigger();
  ui::SetModalDialogHandler({});
  EXPECT_EQ(seen, (Strings{"Rostrum Information", ui::LoadString(151), ui::LoadString(152),
                           ui::LoadString(153), "OK"}));
}

TEST_F(MainWindowTest, ExitClosesEveryChildFirst) {
  MakeCallLog({});
  // A QPointer becomes null when its object is destroyed, so the checks below prove that the
  // children were deleted and not merely hidden.
  QPointer<QWidget> stat = m_main->ShowChild("frmStat");
  QPointer<QWidget> tel = m_main->ShowChild("frmTel");
  m_main->findChild<QAction*>("mnuFileExit")->trigger();
  EXPECT_FALSE(m_main->isVisible());
  EXPECT_TRUE(stat.isNull());
  EXPECT_TRUE(tel.isNull());
}

// The report grid keeps its distances to all four edges; the period controls stay where they are.
TEST_F(MainWindowTest, ReportGridGrowsWithItsWindow) {
  rostrum::frmReport* form = OpenReport("frmDID");
  QWidget* sub = form->parentWidget();
  const QRect grid = form->DataGrid1()->geometry();
  const QRect filter = form->txtTel()->geometry();
  const QRect run = form->cmdLookup()->geometry();
  EXPECT_EQ(grid.topLeft(), QPoint(rostrum::PixelsX(240), rostrum::PixelsY(1680)));
  ASSERT_EQ(form->Layout().LaidOutControls().size(), 1u);
  // 0x4F is the four edge bits plus the W bit 0x40, and W changes nothing beside L and R.
  EXPECT_EQ(form->Layout().LaidOutControls()[0].style, 0x4F);
  const QSize start = sub->size();
  sub->resize(start + QSize(150, 90));
  EXPECT_EQ(form->DataGrid1()->geometry().topLeft(), grid.topLeft());
  // With both distances fixed the grid takes up the whole 150 pixels. One pixel of tolerance
  // covers rounding, as the layout works in fractional twips and widgets sit on whole pixels.
  EXPECT_NEAR(form->DataGrid1()->width(), grid.width() + 150, 1);
  EXPECT_NEAR(form->DataGrid1()->height(), grid.height() + 90, 1);
  EXPECT_EQ(form->txtTel()->geometry(), filter);
  EXPECT_EQ(form->cmdLookup()->geometry(), run);
  // Smaller than at opening: laid out as at that size.
  sub->resize(start - QSize(60, 40));
  EXPECT_NEAR(form->DataGrid1()->width(), grid.width(), 1);
  EXPECT_NEAR(form->DataGrid1()->height(), grid.height(), 1);
  // The statistics window registers nothing.
  EXPECT_TRUE(m_main->ShowChild("frmStat")->Layout().LaidOutControls().empty());
}

TEST(StringTables, EveryLanguageHasEveryString) {
  // A plain TEST has no fixture to create the application object, so it is requested here.
  ui_test::GuiApp();
  std::vector<UINT> ids{101, 102, 130, 131, 132, 150, 151, 152, 153, 1040, 1041};
  for (UINT id = 110; id <= 119; ++id) ids.push_back(id);
  for (UINT id = 1015; id <= 1036; ++id) ids.push_back(id);
  for (const char* language : {"de", "en", "fi", "it", "ko", "ru"}) {
    ASSERT_TRUE(ui::SetStringLanguage(language)) << language;
    // 11 single ids and the ranges of 10 and 22 make 43 lookups for each language. A missing
    // string is reported with its language and id, and the loop goes on, so one run lists all the
    // gaps.
    for (const UINT id : ids) {
      std::string text;
      EXPECT_TRUE(ui::LoadString(id, &text) && !text.empty()) << language << " " << id;
    }
  }
  // The chosen language outlives this test, and other tests compare English texts.
  ASSERT_TRUE(ui::SetStringLanguage("en"));
}

}  // namespace
}  // namespace rostrum_test
