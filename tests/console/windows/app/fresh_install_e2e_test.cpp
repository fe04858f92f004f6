// Console's first start on a fresh installation, as its program builds it against the test
// exchange: it makes the settings its pages edit, the pages' OK stores what the operator chose,
// the windows take it at once, and a restart keeps it.
#include <gtest/gtest.h>

#include "console/option_names.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "win/protect.h"
#include "windows/app/install_defaults.h"
#include "windows/buttons/button_faces.h"
#include "windows/buttons/view_buttons.h"
#include "windows/frame/button_ids.h"
#include "windows/incoming/view_incoming.h"
#include "windows/options/list_pages.h"
#include "windows/options/settings_pages.h"

namespace {

bool ButtonShown(CMainFrame& frame, UINT id) {
  auto* buttons = dynamic_cast<CViewButtons*>(frame.GetPane(ConsoleView::Buttons));
  const CPictureButton* button = buttons ? buttons->GetButton(id) : nullptr;
  return button && !button->isHidden();
}

DWORD Stored(const char* key, const char* name) {
  DWORD value = 0xFFFF;
  win::RegReadDword(HKEY_LOCAL_MACHINE, key, name, &value);
  return value;
}

class FreshInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only what the installation of the telephony side and the databases leave.
    console_test::PrepareConsoleRootWithPasscode("200");
    if (HasFatalFailure()) return;
    ASSERT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_TOOLBAR_KEY));
    ASSERT_TRUE(m_chain.StartDemo(console_test::kPasscode));
  }
  void TearDown() override {
    m_console.reset();
    m_chain.Stop();
  }
  void StartConsole() {
    m_console.reset();
    m_console = std::make_unique<console_test::ConsoleProgram>();
    ASSERT_TRUE(m_console->Start());
    auto* incoming = dynamic_cast<CViewIncoming*>(Frame().GetPane(ConsoleView::Incoming));
    ASSERT_TRUE(ui_test::PumpUntil([&] { return incoming->GetList().GetColumnCount() > 0; }));
    ui_test::PumpUntil([] { return false; }, 300);
  }
  CMainFrame& Frame() { return *m_console->Frame(); }
  int IncomingColumns() {
    return dynamic_cast<CViewIncoming*>(Frame().GetPane(ConsoleView::Incoming))
        ->GetList()
        .GetColumnCount();
  }
  // What the Options command does after OK for a page: the pane told to read its values again.
  void TellPane(UINT pageId) {
    Frame().PostMessage(WMUSER_SETUP_OPTION, pageId, 0);
    ui_test::PumpUntil([] { return false; }, 300);
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console;
};

TEST_F(FreshInstall, TheFirstStartMakesTheSettingsAndTheChoicesOfThePagesLast) {
  ASSERT_NO_FATAL_FAILURE(StartConsole());
  // The buttons an installation shows, and the keys the pages open.
  EXPECT_EQ(Stored(ORLEN_TOOLBAR_KEY, "Dial"), 1u);
  EXPECT_EQ(Stored(ORLEN_TOOLBAR_KEY, "Conference"), 0u);
  EXPECT_TRUE(ButtonShown(Frame(), IDC_BTN_DIAL));
  EXPECT_TRUE(ButtonShown(Frame(), IDC_BTN_ANS));
  EXPECT_FALSE(ButtonShown(Frame(), ID_BTN_CONF));
  EXPECT_EQ(Stored(ORLEN_WINPOS_KEY, "cx"), 1024u);
  EXPECT_EQ(Stored(ORLEN_FLEXKEY_KEY, "F7"), 0u);
  EXPECT_EQ(Stored(ORLEN_INCOMING_KEY, "Duration"), 1u);
  std::string path;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, PATH_INSTALL, &path));
  EXPECT_EQ(path, RunningProgramFolder().string()) << "the folder Console runs from";
  const int columns = IncomingColumns();

  // The Toolbar page: Conference ticked, OK.
  CDlgOptionToolbarModel toolbar;
  toolbar.LoadSettings();
  int conference = 0;
  while (TOOLBAR_ROWS[conference].value != std::string("Conference")) ++conference;
  toolbar.m_checks[conference] = 1;
  ASSERT_TRUE(toolbar.IsChanged());
  std::vector<std::string> boxes;
  const OptionBoxes record = [&](const OptionBox& box) {
    boxes.push_back(box.text);
    return IDOK;
  };
  toolbar.SaveSettings(record);
  TellPane(IDD_BUTTONS);
  EXPECT_EQ(Stored(ORLEN_TOOLBAR_KEY, "Conference"), 1u);
  EXPECT_TRUE(ButtonShown(Frame(), ID_BTN_CONF));

  // A function key and a column.
  CDlgOptionFunctionKeyModel keys;
  keys.LoadSettings();
  keys.m_ids[0] = ID_INFO_PAGE_365;
  ASSERT_TRUE(keys.IsChanged());
  keys.SaveSettings(record);
  TellPane(IDD_OPTION_FUNCTION_KEY);
  EXPECT_EQ(Frame().GetFlexKeys().ids[0], ID_INFO_PAGE_365);
  CDlgOptionColumnsModel page;
  page.LoadSettings();
  page.m_values.incoming[2] = 0;  // Duration
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(record);
  TellPane(IDD_INCOMING);
  EXPECT_EQ(IncomingColumns(), columns - 1);
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  // The next start keeps them all.
  ASSERT_NO_FATAL_FAILURE(StartConsole());
  EXPECT_TRUE(ButtonShown(Frame(), ID_BTN_CONF));
  EXPECT_TRUE(ButtonShown(Frame(), IDC_BTN_DIAL));
  EXPECT_EQ(Frame().GetFlexKeys().ids[0], ID_INFO_PAGE_365);
  EXPECT_EQ(IncomingColumns(), columns - 1);
}

}  // namespace
