/*
 * Tests the dialogs that add or edit lamps, create a group and save a contact, together with the
 * name field they use. The decisions are tested first without a window, through CNewLampModel,
 * CheckNewGroupName and CheckSaveContact, which return a verdict: stay with a message, close
 * quietly or close with an error. The dialogs are then run with a DialogAnswers handler to show
 * that they carry out those verdicts. Lamp changes end in a RecordingStore, which notes each call
 * as text and returns a result chosen by the test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <string>
#include <vector>

#include "testing/dialog_answers.h"
#include "testing/recording_windows.h"
#include "ui/strings.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/dlg_group_new.h"
#include "windows/dialogs/dlg_new_lamp.h"
#include "windows/dialogs/dlg_save_contact.h"
#include "windows/dialogs/name_edit.h"

namespace {

using dialog_test::DialogAnswers;
using dialog_test::Press;
using dialog_test::PressKey;
using dialog_test::Type;

// Below the underscore in the character table only letters, digits, space, hyphen and backspace
// pass. From the underscore up everything tried here passes, including braces, accented letters
// and Hangul. The four characters just before it, from "[" to "^", are refused although they
// follow the capital letters.
TEST(NameRule, LettersDigitsSpaceHyphenAndFromUnderscoreUp) {
  const struct {
    char16_t c;
    bool passes;
  } cases[] = {
      {u'a', true},  {u'Z', true},  {u'7', true},  {u' ', true},   {u'-', true},   {u'\b', true},
      {u'_', true},  {u'`', true},  {u'{', true},  {u'~', true},   {u'가', true},  {u'é', true},
      {u'[', false}, {u']', false}, {u'^', false}, {u'\\', false}, {u'*', false},  {u'\'', false},
      {u'"', false}, {u'.', false}, {u';', false}, {u'@', false},  {u'\t', false}, {u'/', false},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(IsNameChar(entry.c), entry.passes) << "code " << static_cast<int>(entry.c);
}

TEST(NameRule, NameEditSwallowsRefusedKeysAndPastes) {
  ui_test::GuiApp();
  CNameEdit edit;
  // Brackets and star are swallowed one by one, leaving "Sales2", and the backspace then removes
  // the 2. Backspace must count as a passing character for this to work.
  Type(&edit, "[Sales]*2\b");
  EXPECT_EQ(edit.text(), "Sales");
  // Inserted text is taken or refused as a whole: one bracket is enough to keep "Front" and "Desk"
  // out as well.
  edit.insert("Front[Desk]");  // as a paste does
  EXPECT_EQ(edit.text(), "Sales");
}

// Stands in for the document behind the lamp dialogs. Each call becomes one line of text, so a
// test can compare the kind of call, its order and its arguments at once, and the returned code
// comes from the public result field.
class RecordingStore : public ILampStore {
 public:
  HRESULT AddNewDevice(int line, const std::string& name, const std::string& note) override {
    return Called("device " + std::to_string(line) + " " + name + "/" + note);
  }
  HRESULT AddNewSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                          const std::string& name, const std::string& note, BYTE kind,
                          BOOL addToGroup) override {
    // The last two digits are kind and addToGroup, so "01" means kind 0, added to the group.
    return Called("speed " + Record(position) + " " + tel + " " + name + "/" + note + " " +
                  std::to_string(kind) + std::to_string(addToGroup));
  }
  HRESULT EditDevice(int line, const std::string& name, const std::string& note) override {
    return Called("edit device " + std::to_string(line) + " " + name + "/" + note);
  }
  // The last two arguments are left out of the text, so no test here checks what is passed for
  // them on an edit.
  HRESULT EditSpeedDial(CSpeedDialRecord* position, const std::string& tel, const std::string& name,
                        const std::string& note, BYTE, BOOL) override {
    return Called("edit speed " + Record(position) + " " + tel + " " + name + "/" + note);
  }
  // A null record is a legal argument and means that the number belongs to no listed speed dial.
  static std::string Record(const CSpeedDialRecord* position) {
    return position ? position->strTel : "none";
  }
  HRESULT Called(const std::string& what) {
    calls.push_back(what);
    return result;
  }
  std::vector<std::string> calls;
  // May be changed while a dialog is open, which lets a second OK succeed after a first one was
  // refused.
  HRESULT result = 0;
};

// Holds three lines and two speed dials, some of them already in the group, so each add mode has
// something to offer and something to leave out. The models and dialogs work on these same
// members, and tests change them to imitate events during an open dialog.
class NewLampTest : public ::testing::Test {
 protected:
  NewLampTest() {
    // Lines 0 to 2; the extensions sort in another order than the lines.
    const struct {
      const char* tel;
      const char* name;
      DWORD member;
    } lines[] = {{"300", "Desk", 0}, {"100", "Hall", 1}, {"200", "Gate", 0}};
    m_tapi.m_pLines.resize(3);
    for (int i = 0; i < 3; ++i) {
      m_tapi.m_pLines[i].strAddress = lines[i].tel;
      m_tapi.m_pLines[i].strLineName = lines[i].name;
      m_tapi.m_pLines[i].strNote = std::string("note ") + lines[i].name;
      m_tapi.m_pLines[i].bGroupMember = lines[i].member;
    }
    // The range runs from the first line up to, but not including, m_nLineEnd.
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = 3;
    for (const char* tel : {"9001", "9002"}) {
      auto record = std::make_unique<CSpeedDialRecord>();
      record->strTel = tel;
      record->strName = std::string("Speed ") + tel;
      // Only "9002" is in the group, which leaves "9001" as the single speed dial still to offer.
      record->bGroupMember = std::string(tel) == "9002";
      // The list takes over ownership of the record.
      m_speedDials.AddTail(std::move(record));
    }
  }
  // The defaults suit the add modes, which need no existing lamp. Editing a device names its line,
  // and editing a speed dial passes its number as text.
  CNewLampModel Model(int mode, int line = -1, const std::string& text = "") {
    return CNewLampModel(mode, line, text, m_tapi, m_speedDials, m_store);
  }

  console_test::RecordingUi m_ui;
  CTAPILine m_tapi{nullptr, m_ui};
  CSpeedDialList m_speedDials;
  RecordingStore m_store;
};

TEST_F(NewLampTest, OffersOnlyWhatTheGroupLacks) {
  const CNewLampModel devices = Model(NEWLAMP_ADD_DEVICE);
  ASSERT_EQ(devices.Entries().size(), 2u);
  EXPECT_EQ(devices.Entries()[0].text, "300");
  EXPECT_EQ(devices.Entries()[1].lineIndex, 2);
  std::string name, note;
  devices.InitialNameAndNote(&name, &note);
  EXPECT_EQ(name + "/" + note, "Desk/note Desk");

  const CNewLampModel speedDials = Model(NEWLAMP_ADD_LISTED_SPEED_DIAL);
  ASSERT_EQ(speedDials.Entries().size(), 1u);
  EXPECT_EQ(speedDials.Entries()[0].text, "9001");
  // The name still holds "Desk" from above, so the empty result proves that the call clears its
  // outputs.
  speedDials.InitialNameAndNote(&name, &note);
  EXPECT_EQ(name, "") << "no choice is filled in at start in mode 1";
  speedDials.EntryNameAndNote(0, &name, &note);
  EXPECT_EQ(name, "Speed 9001");

  EXPECT_TRUE(Model(NEWLAMP_ADD_SPEED_DIAL).Entries().empty());
  EXPECT_EQ(Model(NEWLAMP_ADD_SPEED_DIAL).Caption(), "New Lamp");
  // Editing looks the record up by its number, and finds "9002" although the add mode left it out
  // for being in the group.
  const CNewLampModel edit = Model(NEWLAMP_EDIT_SPEED_DIAL, -1, "9002");
  EXPECT_EQ(edit.Caption(), "9002");
  EXPECT_EQ(edit.InitialNumber(), "9002");
  EXPECT_FALSE(edit.NumberEnabled());
  edit.InitialNameAndNote(&name, &note);
  EXPECT_EQ(name, "Speed 9002");
}

TEST_F(NewLampTest, EveryLineInTheGroupLeavesNothingToAdd) {
  for (LINERECORD& line : m_tapi.m_pLines) line.bGroupMember = 1;
  CNewLampModel model = Model(NEWLAMP_ADD_DEVICE);
  EXPECT_TRUE(model.Entries().empty());
  EXPECT_EQ(model.InitialSelection(), -1);
  // With nothing selected, OK asks for a device and never reaches the store.
  EXPECT_EQ(model.OnOK(-1, "", "", ""), StayWith(IDS_SELECT_DEVICE));
  EXPECT_TRUE(m_store.calls.empty());
}

// Walks through the modes with the store's answer given. A failure closes the dialog with an
// error, a number already in the group keeps it open, and input that is missing is refused before
// the store is called. The unknown mode 7 closes without a call, even though the store would have
// failed.
TEST_F(NewLampTest, OkCallsTheDocumentAndOnlyTheDuplicateStays) {
  const DialogVerdict closes = CloseQuietly();
  const struct {
    int mode;
    int entry;
    const char* number;
    HRESULT result;
    DialogVerdict verdict;
    const char* call;  // "" for none
  } cases[] = {
      {NEWLAMP_ADD_DEVICE, 0, "300", 0, closes, "device 0 Desk one/a note"},
      {NEWLAMP_ADD_DEVICE, 1, "200", E_FAIL, CloseWithError(IDS_ADD_DEVICE_FAILED),
       "device 2 Desk one/a note"},
      {NEWLAMP_ADD_LISTED_SPEED_DIAL, 0, "9001", 0, closes, "speed 9001 9001 Desk one/a note 01"},
      // A number typed over the chosen entry is added on its own.
      {NEWLAMP_ADD_LISTED_SPEED_DIAL, 0, "9005", 0, closes, "speed none 9005 Desk one/a note 01"},
      {NEWLAMP_ADD_SPEED_DIAL, -1, "", 0, StayWith(IDS_ENTER_SPEED_DIAL), ""},
      {NEWLAMP_ADD_SPEED_DIAL, -1, "77", BLF_ALREADY_IN_GROUP, StayWith(IDS_SPEED_DIAL_REGISTERED),
       "speed none 77 Desk one/a note 01"},
      {NEWLAMP_ADD_SPEED_DIAL, -1, "77", E_FAIL, CloseWithError(IDS_ADD_SPEED_DIAL_FAILED),
       "speed none 77 Desk one/a note 01"},
      {NEWLAMP_EDIT_DEVICE, -1, "300", E_FAIL, CloseWithError(IDS_EDIT_DEVICE_FAILED),
       "edit device 0 Desk one/a note"},
      {NEWLAMP_EDIT_SPEED_DIAL, -1, "9001", 0, closes, "edit speed 9001 9001 Desk one/a note"},
      {NEWLAMP_EDIT_SPEED_DIAL, -1, "", 0, StayWith(IDS_INVALID_SPEED_DIAL), ""},
      {NEWLAMP_EDIT_SPEED_DIAL, -1, "9001", E_FAIL, CloseWithError(IDS_EDIT_SPEED_DIAL_FAILED),
       "edit speed 9001 9001 Desk one/a note"},
      {7, -1, "", E_FAIL, closes, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.number);
    m_store.calls.clear();
    m_store.result = c.result;
    CNewLampModel model = Model(c.mode, 0, c.mode == NEWLAMP_EDIT_SPEED_DIAL ? "9001" : "");
    // The blanks around name and note are trimmed before the store sees them, while the one inside
    // "Desk one" stays.
    EXPECT_EQ(model.OnOK(c.entry, c.number, "  Desk one ", " a note "), c.verdict);
    EXPECT_EQ(m_store.calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{c.call});
  }
}

TEST_F(NewLampTest, ALineThatJoinedOrLeftMeanwhileIsRefused) {
  CNewLampModel model = Model(NEWLAMP_ADD_DEVICE);
  // Changed after the model built its entries, so entry 0 is still on offer. OnOK has to look at
  // the line again instead of relying on the list.
  m_tapi.m_pLines[0].bGroupMember = 1;
  EXPECT_EQ(model.OnOK(0, "300", "", ""), StayWith(IDS_DEVICE_REGISTERED));
  m_tapi.m_nLineEnd = 1;
  EXPECT_EQ(model.OnOK(1, "200", "", ""), StayWith(IDS_DEVICE_UNAVAILABLE));
  EXPECT_TRUE(m_store.calls.empty());
}

TEST_F(NewLampTest, NumberFieldTakesDialCharactersOnlyWhereANumberIsTyped) {
  for (int mode : {NEWLAMP_ADD_LISTED_SPEED_DIAL, NEWLAMP_ADD_SPEED_DIAL}) {
    // The field is told the mode and decides from it. Where a device is picked or an existing lamp
    // is edited, even digits are refused.
    EXPECT_TRUE(CDigitEdit(static_cast<BYTE>(mode)).AcceptsChar(u'#'));
    EXPECT_FALSE(CDigitEdit(static_cast<BYTE>(mode)).AcceptsChar(u'a'));
  }
  for (int mode : {NEWLAMP_ADD_DEVICE, NEWLAMP_EDIT_DEVICE, NEWLAMP_EDIT_SPEED_DIAL})
    EXPECT_FALSE(CDigitEdit(static_cast<BYTE>(mode)).AcceptsChar(u'1'));

  std::vector<std::string> shown;
  DialogAnswers answers([&](CConsoleDialog& dialog) {
    auto* number = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_NEWLAMP_NUMBER));
    // The letter is dropped, leaving "12#"; Home and Delete then remove the 1, so "2#" remains. In
    // the two edit modes neither the typing nor the Delete key may change the number.
    Type(number->lineEdit(), "12a#");
    PressKey(number->lineEdit(), Qt::Key_Home);
    PressKey(number->lineEdit(), Qt::Key_Delete);
    shown.push_back(number->currentText().toStdString() + "|" +
                    dialog.GetWidget()->windowTitle().toStdString());
  });
  // One handler serves all three dialogs, and the expected texts below follow the order in which
  // they are run.
  CDlgNewLamp(nullptr, NEWLAMP_ADD_SPEED_DIAL, m_tapi, m_speedDials, m_store, -1, "").DoModal();
  CDlgNewLamp(nullptr, NEWLAMP_EDIT_DEVICE, m_tapi, m_speedDials, m_store, 0, "300").DoModal();
  CDlgNewLamp(nullptr, NEWLAMP_EDIT_SPEED_DIAL, m_tapi, m_speedDials, m_store, -1, "9001")
      .DoModal();
  EXPECT_EQ(shown, (std::vector<std::string>{"2#|New Lamp", "300|300", "9001|9001"}));
}

TEST_F(NewLampTest, DropDownSortsByExtensionAndFillsFromTheLineChosen) {
  std::string filled;
  DialogAnswers answers([&](CConsoleDialog& dialog) {
    auto* number = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_NEWLAMP_NUMBER));
    ASSERT_EQ(number->count(), 2);
    EXPECT_EQ(number->itemText(0), "200");
    EXPECT_EQ(number->currentText(), "300") << "the first line is selected";
    number->setCurrentIndex(0);
    // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the signal is
    // raised by hand to have the name filled in.
    emit number->activated(0);
    filled = dialog.GetItemText(IDC_NEWLAMP_NAME);
    Press(dialog, IDOK);
  });
  EXPECT_EQ(
      CDlgNewLamp(nullptr, NEWLAMP_ADD_DEVICE, m_tapi, m_speedDials, m_store, -1, "").DoModal(),
      IDOK);
  EXPECT_EQ(filled, "Gate");
  EXPECT_EQ(m_store.calls, std::vector<std::string>{"device 2 Gate/note Gate"});
  EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(NewLampTest, DuplicateSpeedDialKeepsTheDialogOpenWithItsMessage) {
  m_store.result = BLF_ALREADY_IN_GROUP;
  DialogAnswers answers([&](CConsoleDialog& dialog) {
    Type(qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_NEWLAMP_NUMBER))->lineEdit(), "55");
    Press(dialog, IDOK);
    EXPECT_FALSE(dialog.EndedWith().has_value());
    // The same number is now accepted, so the second OK closes the dialog without another box.
    // That is why one box is expected below.
    m_store.result = 0;
    Press(dialog, IDOK);
  });
  EXPECT_EQ(
      CDlgNewLamp(nullptr, NEWLAMP_ADD_SPEED_DIAL, m_tapi, m_speedDials, m_store, -1, "").DoModal(),
      IDOK);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "This number has already been registered as a BLF.");
  EXPECT_EQ(answers.boxes[0].caption, "Harborline Operator");
  EXPECT_EQ(answers.boxes[0].type, UINT{MB_ICONEXCLAMATION});
}

TEST(GroupNewDialog, RefusesAnEmptyOrTakenNameAndHandsOverANewOne) {
  CBLFContext context;
  CSpeedDialList speedDials;
  CBLFGroups groups(context, speedDials);
  ASSERT_GE(groups.AddBLFGroupName("Sales"), 0);
  EXPECT_EQ(CheckNewGroupName(groups, ""), StayWith(IDS_ENTER_GROUP_NAME));
  // Names are compared without regard to case, and the message carries the name as it was typed.
  EXPECT_EQ(CheckNewGroupName(groups, "SALES"), StayWith(IDS_GROUP_IN_USE, "SALES"));
  EXPECT_EQ(CheckNewGroupName(groups, " Sales"), CloseQuietly()) << "blanks are part of the name";

  DialogAnswers answers([&](CConsoleDialog& dialog) {
    QWidget* name = dialog.GetDlgItem(IDC_GROUP_NAME);
    Press(dialog, IDOK);
    // The brackets never reach the field, so the name checked is "sales", which clashes with
    // "Sales".
    Type(name, "[sales]");
    Press(dialog, IDOK);
    EXPECT_FALSE(dialog.EndedWith().has_value());
    // Typing goes on after the text kept from the refused try, which makes "sales 2", a free name.
    Type(name, " 2");
    Press(dialog, IDOK);
  });
  CWidgetUi widgets;
  EXPECT_EQ(widgets.NewGroup(groups), IDOK);
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_EQ(answers.boxes[0].text, "Please enter a new BLF group name.");
  EXPECT_EQ(answers.boxes[1].text,
            "The BLF group \"sales\" is in use. Please choose a diffent name.");
}

// The flag decides which of the two names counts, and the other one comes back empty. A new name
// loses outer blanks and then leading underscores, so " __Staff " becomes "Staff" and "___"
// becomes nothing, which is refused. An existing table is matched without regard to case.
TEST(SaveContactDialog, ChoiceChecks) {
  const std::vector<std::string> tables{"Clients", "Sales"};
  const struct {
    SAVECONTACTCHOICE in;
    DialogVerdict verdict;
    std::string newName, selected;
  } cases[] = {
      {{FALSE, "typed", " Sales "}, CloseQuietly(), "", "Sales"},
      {{FALSE, "typed", ""}, StayWith(IDS_SELECT_TABLE), "", ""},
      {{TRUE, " __Staff ", "Sales"}, CloseQuietly(), "Staff", ""},
      {{TRUE, "  ", "Sales"}, StayWith(IDS_ENTER_TABLE_NAME), "", ""},
      {{TRUE, "___", ""}, StayWith(IDS_ENTER_TABLE_NAME), "", ""},
      {{TRUE, "sALES", ""}, StayWith(IDS_TABLE_EXISTS), "sALES", ""},
  };
  for (const auto& c : cases) {
    // The check rewrites the choice in place, so it gets a copy of the table's constant row.
    SAVECONTACTCHOICE choice = c.in;
    EXPECT_EQ(CheckSaveContact(tables, &choice), c.verdict) << c.in.strNewName;
    EXPECT_EQ(choice.strNewName, c.newName);
    EXPECT_EQ(choice.strSelected, c.selected);
  }
}

TEST(SaveContactDialog, NewNameOnlyOnceTickedAndReturnedWithoutLeadingUnderscores) {
  DialogAnswers answers([&](CConsoleDialog& dialog) {
    auto* tables = qobject_cast<QListWidget*>(dialog.GetDlgItem(IDC_CONTACT_TABLES));
    // The tables are passed in as "Sales", "Clients"; the list sorts them and selects its first
    // row.
    EXPECT_EQ(tables->currentItem()->text(), "Clients");
    QWidget* name = dialog.GetDlgItem(IDC_CONTACT_NEW_NAME);
    EXPECT_FALSE(name->isEnabled());
    qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_CONTACT_NEW))->setChecked(true);
    EXPECT_TRUE(name->isEnabled());
    // The brackets are stopped while typing and the underscores are removed on OK, which leaves
    // "Front1".
    Type(name, "__Front[1]");
    Press(dialog, IDOK);
  });
  CWidgetUi widgets;
  SAVECONTACTCHOICE choice;
  EXPECT_EQ(widgets.SaveContact({"Sales", "Clients"}, &choice), IDOK);
  EXPECT_TRUE(choice.bNew);
  EXPECT_EQ(choice.strNewName, "Front1");
  // "Clients" was still selected in the list, but a new name empties the selection.
  EXPECT_EQ(choice.strSelected, "");
  EXPECT_TRUE(answers.boxes.empty());
}

}  // namespace
