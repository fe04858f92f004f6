/*
 * Runs a small dialog through DoModal and checks the result, the text it collected and that its
 * window is gone afterwards. DoModal blocks, so the user's part is queued beforehand with
 * PostToGuiThread and runs inside the dialog's loop. Alternatively a handler set for modal dialogs
 * supplies the result.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "testing/gui_app.h"
#include "ui/dialog.h"

namespace {

using ui_test::GuiApp;

constexpr int IDC_NAME = 1114;

class NameDialog : public CDialog {
 public:
  NameDialog() : CDialog(342) {}
  std::string m_name;
  bool initialised = false;

 protected:
  QDialog* CreateDialogWidget() override {
    auto* dialog = new QDialog;
    auto* edit = new QLineEdit(dialog);
    // GetDlgItem(IDC_NAME) finds the edit by this name, the decimal text of its id.
    edit->setObjectName(QString::number(IDC_NAME));
    ui::MakeCommandButton(dialog, "OK", IDOK, GetSafeHwnd());
    return dialog;
  }
  BOOL OnInitDialog() override {
    initialised = GetDlgItem(IDC_NAME) != nullptr;
    return TRUE;
  }
  void OnOK() override {
    // Read before the base call ends the dialog, while the edit still exists.
    m_name = static_cast<QLineEdit*>(GetDlgItem(IDC_NAME))->text().toStdString();
    CDialog::OnOK();
  }
};

TEST(Dialogs, ModalLoopRunsUntilTheDialogEnds) {
  GuiApp();
  NameDialog dialog;
  // The user types a name and presses OK while the dialog's own loop runs.
  ui::PostToGuiThread([&] {
    static_cast<QLineEdit*>(dialog.GetDlgItem(IDC_NAME))->setText("Reception");
    static_cast<QPushButton*>(dialog.GetDlgItem(IDOK))->click();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(dialog.m_name, "Reception");
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window is gone after DoModal";
}

TEST(Dialogs, EscapeCancelsAndATestHandlerAnswersInPlaceOfTheUser) {
  GuiApp();
  {
    NameDialog dialog;
    ui::PostToGuiThread([&] { static_cast<QDialog*>(dialog.GetWidget())->reject(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_name, "");
  }
  UINT seenTemplate = 0;
  ui::SetModalDialogHandler([&](CDialog& shown) -> INT_PTR {
    seenTemplate = shown.GetTemplateId();
    // IDOK from DoModal therefore also proves that the controls were built before the handler was
    // asked.
    return shown.GetDlgItem(IDC_NAME) ? IDOK : -1;
  });
  NameDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seenTemplate, 342u);
  // The handler refers to seenTemplate, a local, so it is removed before the test returns.
  ui::SetModalDialogHandler(nullptr);
}

}  // namespace
