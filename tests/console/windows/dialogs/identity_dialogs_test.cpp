/*
 * Covers the dialogs that settle who the operator is (extension, passcode and log-in) and the
 * warning that can be switched off. Models and store functions are called directly where no window
 * is needed; the rest runs through CWidgetUi with a DialogAnswers handler acting as the user. Much
 * of the outcome lies in the registry, so the tests write keys before a dialog opens and read them
 * back after it closes. A debug capture started before the dialogs shows that passcodes and
 * passwords stay out of the log.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "console/helpers.h"
#include "testing/dialog_answers.h"
#include "testing/recording_windows.h"
#include "win/debug.h"
#include "win/registry.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/identity_dialogs.h"

namespace {

using dialog_test::DialogAnswers;
using dialog_test::Press;
using dialog_test::Type;

class ExtensionTest : public ::testing::Test {
 protected:
  ExtensionTest() {
    // Line 1 is a trunk; the stations' extensions sort in another order than their lines.
    const struct {
      const char* tel;
      BYTE type;
    } lines[] = {{"300", 2}, {"9", 4}, {"100", 2}, {"200", 2}, {"150", 1}};
    m_tapi.m_pLines.resize(5);
    for (int i = 0; i < 5; ++i) {
      m_tapi.m_pLines[i].strAddress = lines[i].tel;
      m_tapi.m_pLines[i].devType = lines[i].type;
    }
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = 5;
  }
  console_test::RecordingUi m_ui;
  CTAPILine m_tapi{nullptr, m_ui};
};

TEST_F(ExtensionTest, ListsDigitalStationsByExtensionWithTheOperatorsPreselected) {
  CSelectExtensionModel model(m_tapi, 3);
  ASSERT_EQ(model.Entries().size(), 3u);
  EXPECT_EQ(model.Entries()[0].extension, "100");
  EXPECT_EQ(model.Entries()[2].lineIndex, 0);
  EXPECT_EQ(model.InitialSelection(), 1) << "200, line 3";
  EXPECT_TRUE(model.CancelEnabled());
  EXPECT_EQ(CSelectExtensionModel(m_tapi, 4).InitialSelection(), 0)
      << "a line not listed: the first";
}

TEST_F(ExtensionTest, WithoutAStoredExtensionALineMustBeChosen) {
  // With no operator line known, the dialog must not be left without a choice.
  m_tapi.m_nOperatorLine = -1;
  DialogAnswers answers([](CConsoleDialog& dialog) {
    EXPECT_FALSE(dialog.GetDlgItem(IDCANCEL)->isEnabled());
    Press(dialog, IDCANCEL);
    EXPECT_FALSE(dialog.EndedWith().has_value());
    dialog.GetWidget()->show();
    // QDialog::reject does not look at the Cancel button, so disabling the button alone would not
    // stop Esc. The window has to be visible afterwards and the dialog still running.
    qobject_cast<QDialog*>(dialog.GetWidget())->reject();  // Esc
    ASSERT_TRUE(ui_test::PumpUntil([&] { return dialog.GetWidget()->isVisible(); }));
    EXPECT_FALSE(dialog.EndedWith().has_value());
    auto* list = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_EXTENSION_LIST));
    list->setCurrentIndex(list->findText("300"));
    Press(dialog, IDOK);
  });
  CWidgetUi widgets;
  int chosen = -1;
  EXPECT_EQ(widgets.SelectExtension(m_tapi, TRUE, &chosen), IDOK);
  EXPECT_EQ(chosen, 0);
}

TEST_F(ExtensionTest, NoStationToChooseLeavesCancelOpen) {
  // No line has type 2 any more. Cancel has to stay enabled despite the missing operator line, or
  // an empty list could never be left.
  for (LINERECORD& line : m_tapi.m_pLines) line.devType = 4;
  CSelectExtensionModel model(m_tapi, -1);
  EXPECT_TRUE(model.Entries().empty());
  EXPECT_TRUE(model.CancelEnabled());
}

class PasscodeTest : public ::testing::Test {
 protected:
  // Writing a value creates the key. Storing a passcode fails while the key is missing, so tests
  // that expect success call this first.
  void CreateOptionKey() {
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "MRA", 0));
  }
};

TEST_F(PasscodeTest, FourDigitsAreStoredProtectedAndNeverLogged) {
  CreateOptionKey();
  win::DebugCapture debug;
  DialogAnswers answers([](CConsoleDialog& dialog) {
    auto* passcode = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PASSCODE));
    EXPECT_EQ(passcode->echoMode(), QLineEdit::Password);
    // The letter is dropped, leaving "123". The later "49" is appended, and the 9 no longer fits.
    Type(passcode, "12a3");
    Press(dialog, IDOK);
    EXPECT_FALSE(dialog.EndedWith().has_value()) << "three digits";
    Type(passcode, "49");
    EXPECT_EQ(passcode->text(), "1234") << "at most four";
    Press(dialog, IDOK);
  });
  CWidgetUi widgets;
  EXPECT_EQ(widgets.StationPassword(), IDOK);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "Invalid Passcode!\nEnter a 4 digit numeric value.");
  EXPECT_EQ(answers.boxes[0].type, UINT{MB_ICONHAND});
  EXPECT_EQ(ReadStationPassword(), "1234");
  std::string stored;
  // The read of the plain value has to fail, while ReadStationPassword above still returns the
  // digits.
  EXPECT_FALSE(win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password", &stored))
      << "kept only in protected form";
  EXPECT_FALSE(debug.Contains("1234"));
}

TEST_F(PasscodeTest, AStoreThatFailsIsReportedAndCloses) {
  win::DebugCapture debug;
  // The key has not been created yet, so this store fails. The dialog would close with an error,
  // since typing the passcode again could not help.
  EXPECT_EQ(StoreStationPasscode("5678"), CloseWithError(IDS_PASSCODE_NOT_STORED));
  EXPECT_TRUE(debug.Contains("[CDlgPassword::OnOK] Failed to open the registry key."));
  EXPECT_FALSE(debug.Contains("5678"));
  EXPECT_EQ(ReadStationPassword(), "");
  CreateOptionKey();
  // With the key in place, the refusal comes from the "#" alone. The false keeps the dialog open
  // for another try.
  EXPECT_EQ(StoreStationPasscode("12#4"),
            (DialogVerdict{IDS_INVALID_PASSCODE, MB_ICONHAND, false, {}}));
}

TEST(WarningDialog, OnlyATickedBoxStopsTheWarning) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_SYSTEM_KEY, "Cofra Feature", 1));
  CWidgetUi widgets;
  // The unticked run comes first: it must leave the stored 1 alone, and the ticked run then turns
  // it into 0.
  for (bool tick : {false, true}) {
    DialogAnswers answers([tick](CConsoleDialog& dialog) {
      EXPECT_EQ(dialog.GetWidget()->windowTitle(), "[Harborline Operator]");
      qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_WARNING_DONT_SHOW))->setChecked(tick);
      Press(dialog, IDOK);
    });
    EXPECT_EQ(widgets.Warning(10116), IDOK);
    EXPECT_EQ(ReadSystemDword("Cofra Feature"), tick ? 0u : 1u);
  }
}

TEST(LogInDialog, ConfirmsTheIdAndExtensionButNeverThePassword) {
  // The blanks around the number are there to show that the dialog trims the stored extension.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", " 2001 "));
  win::DebugCapture debug;
  DialogAnswers answers([](CConsoleDialog& dialog) {
    auto* extension = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_LOGIN_EXTENSION));
    EXPECT_EQ(extension->text(), "2001");
    EXPECT_TRUE(extension->isReadOnly());
    auto* password = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_LOGIN_PASSWORD));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    Type(dialog.GetDlgItem(IDC_LOGIN_ID), "opal");
    Type(password, "s3cretpw9");
    // The field holds eight characters, so the ninth, "9", is lost.
    EXPECT_EQ(password->text(), "s3cretpw");
    Press(dialog, IDOK);
  });
  CWidgetUi widgets;
  EXPECT_EQ(widgets.LogIn(), IDOK);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "ID : opal\n\r전화번호 : 2001");
  EXPECT_EQ(answers.boxes[0].caption, "Harborline Operator");
  EXPECT_EQ(answers.boxes[0].type, UINT{MB_OK});
  // The search is for a leading part of the password, so it would find both the typed text and the
  // shortened one.
  EXPECT_FALSE(debug.Contains("s3cret"));
}

}  // namespace
