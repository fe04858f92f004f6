/*
 * Installs handlers in place of the real modal windows, so each box or dialog that CWidgetUi asks
 * for is recorded and answered at once. The first test needs a started application, because the
 * owner it expects is the main window's handle; the second runs without an application object.
 * Both handlers refer to locals of their test, so each test sets its handler back to null before
 * those locals go.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/init_msg.h"
#include "testing/console_fixture.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/app/castrel_app.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/about_dlg.h"

namespace {

using console_test::ConsoleClasses;
using ui_test::GuiApp;

TEST(WidgetUi, BoxesAreCaptionedWithTheTitleOverTheMainWindow) {
  GuiApp();
  CCastrelApp app(ConsoleClasses());
  ASSERT_TRUE(app.InitInstance());
  std::vector<ui::MessageBoxRequest> shown;
  ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& request) {
    shown.push_back(request);
    // Two different answers show that MessageBox hands back the handler's result: MB_YESNO gives
    // IDNO, MB_OK gives IDOK.
    return request.type == MB_YESNO ? IDNO : IDOK;
  });
  CWidgetUi widgets;
  EXPECT_EQ(widgets.MessageBox(IDS_INITIALIZING, MB_OK), IDOK);
  EXPECT_EQ(widgets.MessageBox("Close the line?", MB_YESNO), IDNO);
  ui::SetMessageBoxHandler(nullptr);

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Initializing...");
  EXPECT_EQ(shown[1].text, "Close the line?");
  for (const ui::MessageBoxRequest& request : shown) {
    EXPECT_EQ(request.caption, "Harborline Operator");
    EXPECT_EQ(request.owner, app.m_pMainWnd->GetSafeHwnd());
  }
  app.CloseAllDocuments();
  app.ExitInstance();
}

TEST(WidgetUi, ShowsTheDialogsItKnowsAndRefusesOthers) {
  GuiApp();
  std::vector<UINT> shown;
  std::string title;
  ui::SetModalDialogHandler([&](CDialog& dialog) -> INT_PTR {
    shown.push_back(dialog.GetTemplateId());
    title = dialog.GetWidget()->windowTitle().toStdString();
    return IDCANCEL;
  });
  CWidgetUi widgets;
  EXPECT_EQ(widgets.ShowDialog(IDD_ABOUTBOX), IDCANCEL);
  EXPECT_EQ(title, "About Harborline Operator") << "the title survives the widget's creation";
  // An unknown template id gives -1 without reaching the handler, so shown still holds one entry.
  EXPECT_EQ(widgets.ShowDialog(9999), -1);
  ui::SetModalDialogHandler(nullptr);
  EXPECT_EQ(shown, std::vector<UINT>{IDD_ABOUTBOX});
}

}  // namespace
