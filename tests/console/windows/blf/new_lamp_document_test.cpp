// The lamp menu's New Device, New Speed Dial and Edit commands in Console's own document, on the
// test exchange's demo office: the New Lamp dialog the operator fills stores the lamp and the BLF
// view shows it.
#include <gtest/gtest.h>
#include <QComboBox>

#include <algorithm>
#include <functional>
#include <sstream>

#include "exchange/device_list.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "ui/strings.h"
#include "windows/blf/lamp_commands.h"
#include "windows/blf/view_blf.h"
#include "windows/dialogs/dlg_group_new.h"
#include "windows/dialogs/dlg_new_lamp.h"

namespace {

std::string DemoTable() {
  std::ostringstream table;
  for (const exchange::Device& device : exchange::DemoDevices())
    table << device.number << ' ' << device.type << ' ' << int{device.tenant} << '\n';
  return table.str();
}

class NewLampInConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRoot("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_chain.Start(DemoTable()));
    m_console = std::make_unique<console_test::ConsoleProgram>();
    ASSERT_TRUE(m_console->Start());
    m_view = dynamic_cast<CViewBLF*>(m_console->Frame()->GetPane(ConsoleView::BLF));
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(ui_test::PumpUntil([&] { return m_view->IsInitialised(); }));
    // From here the operator fills the dialog the test waits for as its script says and presses
    // OK; any other (the station passcode the call processing asks for) is cancelled.
    ui::SetModalDialogHandler([this](CDialog& dialog) -> INT_PTR {
      auto* console = dynamic_cast<CConsoleDialog*>(&dialog);
      if (!console || dialog.GetTemplateId() != m_awaited) return IDCANCEL;
      m_script(*console);
      console->SendMessage(WM_COMMAND, IDOK, 0);
      return console->EndedWith().value_or(IDCANCEL);
    });
  }
  void TearDown() override {
    m_console.reset();
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  // A group of the operator's own, empty and shown.
  void ShowNewGroup(const std::string& name) {
    m_awaited = IDD_GROUP_NEW;
    m_script = [name](CConsoleDialog& dialog) { dialog.SetItemText(IDC_GROUP_NAME, name); };
    Document().m_BLFGroups.OnNewGroup();
    ASSERT_EQ(Document().m_BLFGroups.LastSelectedGroup(), name);
    m_view->SendMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);
    ASSERT_EQ(m_view->GetLamps().RowCount(), 0);
  }

  // Answers the New Lamp dialog: the number chosen from the list (or typed), the name and note.
  void AnswerNewLamp(const std::string& number, const std::string& name, const std::string& note,
                     int* mode) {
    m_awaited = IDD_NEW_LAMP;
    m_script = [=](CConsoleDialog& dialog) {
      auto& lamp = dynamic_cast<CDlgNewLamp&>(dialog);
      *mode = lamp.Model().GetMode();
      auto* box = qobject_cast<QComboBox*>(lamp.GetDlgItem(IDC_NEWLAMP_NUMBER));
      ASSERT_NE(box, nullptr);
      if (!number.empty()) {
        const int listed = box->findText(QString::fromStdString(number));
        if (listed >= 0)
          box->setCurrentIndex(listed);
        else
          box->setEditText(QString::fromStdString(number));
      }
      lamp.SetItemText(IDC_NEWLAMP_NAME, name);
      lamp.SetItemText(IDC_NEWLAMP_NOTE, note);
    };
  }

  // The number and name of each row the view shows.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    const CBLFLamps& lamps = m_view->GetLamps();
    for (int row = 0; row < lamps.RowCount(); ++row)
      rows.push_back(lamps.FieldOfRow(row, IDC_FIND_NUMBER) + " " +
                     lamps.FieldOfRow(row, IDC_FIND_NAME));
    return rows;
  }

  CCastrelDocument& Document() const { return *m_console->Document(); }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console;
  CViewBLF* m_view = nullptr;
  UINT m_awaited = 0;
  std::function<void(CConsoleDialog&)> m_script;
};

TEST_F(NewLampInConsole, TheLampCommandsAddAndEditLampsOfTheShownGroup) {
  ShowNewGroup("Desk");
  int mode = -1;

  AnswerNewLamp("202", "Reception", "front door", &mode);
  m_view->SendMessage(WM_COMMAND, ID_BLF_NEW_DEVICE, 0);
  EXPECT_EQ(mode, NEWLAMP_ADD_DEVICE);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows().size() == 1; }));
  EXPECT_EQ(Rows(), std::vector<std::string>{"202 Reception"});
  const int line = Document().GetTapiLine()->FindLineByTel("202");
  ASSERT_GE(line, 0);
  EXPECT_EQ(Document().GetTapiLine()->m_pLines[static_cast<std::size_t>(line)].strNote,
            "front door");

  AnswerNewLamp("5551234", "Courier", "", &mode);
  m_view->SendMessage(WM_COMMAND, ID_BLF_NEW_SPEED_DIAL, 0);
  EXPECT_EQ(mode, NEWLAMP_ADD_LISTED_SPEED_DIAL);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows().size() == 2; }));
  const CSpeedDialRecord* dial = Document().GetSpeedDials().FindByTel("5551234");
  ASSERT_NE(dial, nullptr);
  EXPECT_TRUE(dial->bGroupMember);
  EXPECT_EQ(dial->strName, "Courier");

  // The edits keep the number and change the name; the view renames the lamps.
  AnswerNewLamp("", "Front desk", "", &mode);
  EXPECT_EQ(Document().NewLamp(NEWLAMP_EDIT_DEVICE, line, "202"), IDOK);
  EXPECT_EQ(mode, NEWLAMP_EDIT_DEVICE);
  AnswerNewLamp("", "Courier desk", "", &mode);
  EXPECT_EQ(Document().NewLamp(NEWLAMP_EDIT_SPEED_DIAL, 0, "5551234"), IDOK);
  EXPECT_EQ(mode, NEWLAMP_EDIT_SPEED_DIAL);
  ASSERT_TRUE(ui_test::PumpUntil([&] {
    const auto rows = Rows();
    return std::count(rows.begin(), rows.end(), "202 Front desk") == 1 &&
           std::count(rows.begin(), rows.end(), "5551234 Courier desk") == 1;
  })) << testing::PrintToString(Rows());
  // None of the dialog's refusals or failure reports (the passcode the start asked for aside).
  for (UINT id = IDS_SELECT_DEVICE; id <= IDS_EDIT_SPEED_DIAL_FAILED; ++id)
    EXPECT_EQ(std::count(m_console->boxes.begin(), m_console->boxes.end(), ui::LoadString(id)), 0)
        << ui::LoadString(id);
}

}  // namespace
