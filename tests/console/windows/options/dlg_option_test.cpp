/*
 * Drives the option dialog as an operator would and checks what it leaves behind in the registry,
 * in the change report and in message boxes. A script runs inside DoModal, finds controls by tab
 * and id, edits them and presses OK or Cancel; the report and the boxes are then copied out for
 * the test to examine. Registry values that the dialog should start from must be written before it
 * runs. Further tests go through the password prompt that can come before the dialog, search the
 * stored files for clear text, and measure the layout of each page.
 */
#include "windows/options/dlg_option.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/castrel_doc.h"
#include "console/option_password.h"
#include "options_fixture.h"
#include "testing/dialog_answers.h"
#include "win/paths.h"

namespace options_test {
namespace {

using dialog_test::DialogAnswers;
using dialog_test::Press;
using dialog_test::PressKey;
using dialog_test::Type;

// The base is a parameter so that the same helpers serve tests that need only the registry and
// tests that also need the configuration database.
template <class Base>
class OptionDialogRun : public Base {
 protected:
  // Runs the dialog with the script in place of the operator.
  INT_PTR Run(const std::function<void(CDlgOption&)>& script) {
    // Has to be in place before DoModal, which does not return until the dialog ends. A dialog of
    // another type is left without a script.
    DialogAnswers answers([&](CConsoleDialog& dialog) {
      if (auto* option = dynamic_cast<CDlgOption*>(&dialog)) script(*option);
    });
    CDlgOption dialog(document, nullptr);
    const INT_PTR result = dialog.DoModal();
    // The report and the boxes belong to locals, so they are copied into members that the test can
    // read after Run returns.
    changes = dialog.Changes();
    shown = answers.boxes;
    return result;
  }
  template <class Widget>
  static Widget* Item(CDlgOption& dialog, OptionTab tab, int id) {
    // A wrong id or widget type gives null here, and the failure names the page and control that
    // were asked for.
    auto* widget = qobject_cast<Widget*>(dialog.GetPageItem(tab, id));
    EXPECT_NE(widget, nullptr) << "page " << tab << " control " << id;
    return widget;
  }
  // Starts as all zeros, and document holds its address. A nonzero colour after a run therefore
  // means the dialog wrote to the colours in use.
  CONSOLECOLOURS colours{};
  OPTIONDOCUMENT document{nullptr, nullptr, {"100"}, {}, &colours};
  OPTIONCHANGES changes;
  std::vector<ui::MessageBoxRequest> shown;
};

using OptionDialogTest = OptionDialogRun<OptionsTest>;
using OptionDialogDatabaseTest = OptionDialogRun<ConfigDatabaseTest>;

TEST_F(OptionDialogTest, ThirteenTabsInTemplateOrder) {
  Run([](CDlgOption& dialog) {
    auto* tabs = qobject_cast<QTabWidget*>(dialog.GetDlgItem(IDC_OPTION_TAB));
    // A failed ASSERT in a script leaves only the script; Run still finishes and the test goes on
    // after it.
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), OPTION_PAGES);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(tabs->tabText(TAB_URGENT_CID), "Urgent/VIP CIDs");
    EXPECT_EQ(tabs->tabText(TAB_FUNCTION_KEY), "Function Key");
    EXPECT_EQ(tabs->currentIndex(), 0);
  });
}

TEST_F(OptionDialogTest, OkWithoutAChangeWritesAndPostsNothing) {
  // Comparing whole snapshots also catches a value that was written under a name no test thinks to
  // look up.
  const std::string before = Snapshot();
  EXPECT_EQ(Run([](CDlgOption& dialog) { Press(dialog, IDOK); }), IDOK);
  EXPECT_EQ(changes, OPTIONCHANGES{});
  EXPECT_TRUE(OptionSetupViews(changes).empty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(shown.empty());
}

// The edits cover five pages, so none of them may save on its own when a button is clicked or a
// box is ticked. Only OK may write.
TEST_F(OptionDialogTest, CancelAfterChangesOnSeveralPagesWritesNothing) {
  const std::string before = Snapshot();
  EXPECT_EQ(Run([](CDlgOption& dialog) {
              Item<QLineEdit>(dialog, TAB_GENERAL, 1054)->setText("http://elsewhere");
              Item<QCheckBox>(dialog, TAB_KEY_TELEPHONE, 1136)->setChecked(true);
              Item<QPushButton>(dialog, TAB_TOOLBAR, 1037)->click();
              Item<QPushButton>(dialog, TAB_COLOR, 1144)->click();
              Item<QCheckBox>(dialog, TAB_ADVANCED, 1149)->setChecked(true);
              Press(dialog, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(colours.crTitleBk, 0u) << "the colours in use stay";
}

TEST_F(OptionDialogTest, ReturnInsideAPageDoesNotCloseTheDialog) {
  Run([](CDlgOption& dialog) {
    PressKey(Item<QLineEdit>(dialog, TAB_GENERAL, 1054), Qt::Key_Return);
    PressKey(Item<QLineEdit>(dialog, TAB_BLOCKED_CID, 1127), Qt::Key_Return);
    // Checked inside the script, while the dialog is still running: Return in either edit must not
    // have given it a result.
    EXPECT_FALSE(dialog.EndedWith().has_value());
  });
  EXPECT_TRUE(shown.empty());
}

TEST_F(OptionDialogTest, OkSavesTheChangedPagesAndReportsTheirFlags) {
  EXPECT_EQ(Run([](CDlgOption& dialog) {
              // Columns: orbit park only; Display: hide total trunk only.
              Item<QCheckBox>(dialog, TAB_COLUMNS, 1167)->setChecked(false);
              Item<QCheckBox>(dialog, TAB_DISPLAY, 1169)->setChecked(true);
              Item<QRadioButton>(dialog, TAB_CALL_CONTROL, 1121)->setChecked(true);
              // Row 0 of the table is F7, so F12 is row 5; the feature list sits in column 1. The
              // entry is picked by its command number, so the test does not depend on the order of
              // the list.
              auto* f12 = qobject_cast<QComboBox*>(
                  Item<QTableWidget>(dialog, TAB_FUNCTION_KEY, 1147)->cellWidget(5, 1));
              f12->setCurrentIndex(f12->findData(32839u));
              Item<QCheckBox>(dialog, TAB_CONTACT_INFO, 1111)->setChecked(true);
              // The edit refuses letters and '-', so "12ab-*#" becomes "12*#". The click that
              // follows moves that text to the list, which is what OK reports.
              Type(Item<QLineEdit>(dialog, TAB_URGENT_CID, 1129), "12ab-*#");
              Item<QPushButton>(dialog, TAB_URGENT_CID, 1131)->click();
              Press(dialog, IDOK);
            }),
            IDOK);
  EXPECT_EQ(changes.m_bColumnsChanged, 1u);
  EXPECT_EQ(changes.m_bHeldColumnsChanged, 1u);
  // Held and active columns share a page but have separate flags. Only the held one was touched,
  // and the check for the "Active" key below shows that nothing was written for the other.
  EXPECT_EQ(changes.m_bActiveColumnsChanged, 0u);
  EXPECT_EQ(changes.m_bDisplayChanged, 1u);
  EXPECT_EQ(changes.m_bBlfTypeChanged, 0u);
  EXPECT_EQ(changes.m_bCallControlChanged, 1u);
  EXPECT_EQ(changes.m_bFunctionKeyChanged, 1u);
  EXPECT_EQ(changes.m_bContactInfoChanged, 1u);
  EXPECT_EQ(changes.dwCLI, 1u);
  EXPECT_EQ(changes.m_bUrgentCidChanged, 1u);
  EXPECT_EQ(changes.urgentCids, std::vector<std::string>{"12*#"}) << "letters and '-' refused";
  EXPECT_EQ(changes.m_bBlockedCidChanged, 0u);
  EXPECT_EQ(changes.m_bGeneralChanged, 0u);
  EXPECT_EQ(changes.m_bToolbarChanged, 0u);
  // The views to set up again are worked out from the report alone.
  EXPECT_EQ(OptionSetupViews(changes), (std::vector<UINT>{165, 167, 385}));
  // The engine takes the saved values from the report.
  EXPECT_EQ(changes.dwHeldPark, 0u);
  // The report and the registry must agree, since the engine uses the first now and a later start
  // reads the second.
  EXPECT_EQ(Dword(ORLEN_HELD_KEY, "Park"), 0u);
  EXPECT_NE(changes.dwOnAnswer, 0u);
  EXPECT_EQ(Dword(ORLEN_OPTION_KEY, "On Answer"), changes.dwOnAnswer);
  EXPECT_EQ(Dword(OrlenKey("Held"), "Park"), 0u);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, OrlenKey("Active")));
  EXPECT_EQ(Dword(ORLEN_OPTION_KEY, "On Answer"), 2u);
  EXPECT_EQ(Dword(OrlenKey("FlexKey"), "F12"), 32839u);
}

// The 23 typed digits are cut to the limit in the blocked edit, while the urgent edit takes all
// 23.
TEST_F(OptionDialogTest, ABoundKeyShowsItsFeatureAndBlockedEditsTakeNineteenDialCharacters) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, OrlenKey("FlexKey"), "F7", 32839);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "BLF Type", 3);
  Run([](CDlgOption& dialog) {
    auto* f7 = qobject_cast<QComboBox*>(
        Item<QTableWidget>(dialog, TAB_FUNCTION_KEY, 1147)->cellWidget(0, 1));
    EXPECT_EQ(f7->currentText(), "Answer");
    // The stored type 3 matches none of the three buttons, so all stay unchecked. OK must not take
    // that for a choice and overwrite the value, which the last check of this test confirms.
    for (int id : {1059, 1061, 1148})
      EXPECT_FALSE(Item<QRadioButton>(dialog, TAB_DISPLAY, id)->isChecked()) << id;
    auto* blocked = Item<QLineEdit>(dialog, TAB_BLOCKED_CID, 1127);
    Type(blocked, "12345678901234567890123");
    EXPECT_EQ(blocked->text().size(), BLOCKED_CID_LIMIT);
    auto* urgent = Item<QLineEdit>(dialog, TAB_URGENT_CID, 1129);
    Type(urgent, "12345678901234567890123");
    EXPECT_EQ(urgent->text().size(), 23);
    Press(dialog, IDOK);
  });
  EXPECT_EQ(changes.m_bDisplayChanged, 0u) << "a BLF type no button shows stays";
}

TEST_F(OptionDialogDatabaseTest, StationGroupTicksApplyOnOkAndNotOnCancel) {
  document.pConfigSession = &m_config;
  document.showStationGroup = Recorder();
  // Both runs make the same edit and differ only in the button. Row 0 starts unticked and row 1
  // ticked, so only row 0 changes.
  const auto tickFirst = [](CDlgOption& dialog, int button) {
    auto* list = Item<QTableWidget>(dialog, TAB_STATION_GROUP, 1085);
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 1)->text(), "Sales");
    EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Checked);
    list->item(0, 0)->setCheckState(Qt::Checked);
    Press(dialog, button);
  };
  Run([&](CDlgOption& dialog) { tickFirst(dialog, IDCANCEL); });
  // Cancel must leave both the callback and the database alone, so the second run starts from the
  // same "0101".
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ(Checked(), "0101");
  Run([&](CDlgOption& dialog) { tickFirst(dialog, IDOK); });
  EXPECT_EQ(changes.m_bStationGroupChanged, 1u);
  // Only the newly ticked group is shown; the one that was already ticked gets no second call. In
  // the database "0101" becomes "1101", with the other flags as they were.
  EXPECT_EQ(m_calls, std::vector<std::string>{"show 2001 Sales"});
  EXPECT_EQ(Checked(), "1101");
}

TEST_F(OptionDialogTest, RemovingEveryBlockedEntryHandsBackAnEmptyChangedList) {
  document.blockedCids = {"1*", "300"};
  Run([](CDlgOption& dialog) {
    auto* list = Item<QListWidget>(dialog, TAB_BLOCKED_CID, 1128);
    ASSERT_EQ(list->count(), 2);
    list->selectAll();
    Item<QPushButton>(dialog, TAB_BLOCKED_CID, 1126)->click();
    EXPECT_EQ(list->count(), 0);
    Press(dialog, IDOK);
  });
  // The flag is what tells "all entries removed" from "list not touched", because the list of
  // entries is empty in both cases. The engine must look at the flag first.
  ASSERT_EQ(changes.m_bBlockedCidChanged, 1u);
  EXPECT_TRUE(changes.blockedCids.empty());
}

TEST_F(OptionDialogTest, ALinkChangeIsConfirmedWithTheNewAddressAndPort) {
  std::vector<ui::MessageBoxRequest> boxes;
  Run([&](CDlgOption& dialog) {
    // Set from within the script so that it is the handler in force when OK is pressed. It says
    // yes to the question, which lets the save go on, and OK to a plain notice; the boxes are kept
    // in order.
    ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& request) {
      boxes.push_back(request);
      return (request.type & MB_YESNO) ? IDYES : IDOK;
    });
    Item<QLineEdit>(dialog, TAB_GENERAL, 1052)->setText("10.9.9.9");
    Item<QLineEdit>(dialog, TAB_GENERAL, 1107)->setText("6000");
    Item<QLineEdit>(dialog, TAB_GENERAL, 1106)->setText("2468");
    Press(dialog, IDOK);
  });
  EXPECT_EQ(changes.m_bGeneralChanged, 1u);
  // Three edits on the page bring up one question and then one notice, not a box for each field.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "You've modified Harborline Link options (IP: 10.9.9.9, Port: 6000).\nAre you sure "
            "to save this change?");
  EXPECT_EQ(boxes[0].caption, "Harborline Operator");
  EXPECT_EQ(boxes[1].type, MB_ICONINFORMATION);
  EXPECT_EQ(Text(KESTREL_KEY, "IP Address"), "10.9.9.9");
  EXPECT_EQ(Dword(KESTREL_KEY, "Port No"), 6000u);
}

// A cleared check box disables its edit but must not empty it. The count typed as 7 is therefore
// saved even though messages are switched off in the same run.
TEST_F(OptionDialogTest, CountAndPasswordBoxesFollowTheirCheckBoxesAndKeepTheirText) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Message", 1);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Msg Count", 3);
  Run([](CDlgOption& dialog) {
    auto* messages = Item<QCheckBox>(dialog, TAB_DISPLAY, 1055);
    auto* count = Item<QLineEdit>(dialog, TAB_DISPLAY, 1091);
    EXPECT_TRUE(count->isEnabled());
    EXPECT_EQ(count->text(), "3");
    count->setText("7");
    messages->setChecked(false);
    EXPECT_FALSE(count->isEnabled());
    EXPECT_FALSE(Item<QWidget>(dialog, TAB_DISPLAY, 1093)->isEnabled());
    auto* limit = Item<QCheckBox>(dialog, TAB_ADVANCED, 1149);
    auto* password = Item<QLineEdit>(dialog, TAB_ADVANCED, 1151);
    // No limit is stored in this test, so the password edit starts disabled and becomes usable
    // only once the box is ticked.
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    limit->setChecked(true);
    EXPECT_TRUE(password->isEnabled());
    EXPECT_TRUE(Item<QWidget>(dialog, TAB_ADVANCED, 1150)->isEnabled());
    password->setText("x");
    limit->setChecked(false);
    EXPECT_EQ(password->text(), "x");
    Press(dialog, IDOK);
  });
  EXPECT_EQ(Dword(ORLEN_OPTION_KEY, "Info Message"), 0u);
  EXPECT_EQ(Dword(ORLEN_OPTION_KEY, "Info Msg Count"), 7u) << "saved as shown";
}

// These tests call RunOptionDialog rather than the dialog itself, because the password prompt is
// part of that function.
class PasswordGateTest : public OptionsTest {
 protected:
  // Answers the password dialog with each text in turn, then gives up; the option dialog with OK.
  INT_PTR RunOptions(std::vector<std::string> attempts) {
    DialogAnswers answers([&](CConsoleDialog& dialog) {
      // Both dialogs come through this one callback, and the template id tells them apart.
      if (dialog.GetTemplateId() == IDD_OPTION) {
        Press(dialog, IDOK);
        return;
      }
      ++passwordPrompts;
      // All attempts are typed into the same prompt, so passwordPrompts counts dialogs and not
      // tries.
      for (const std::string& text : attempts) {
        dialog.SetItemText(IDC_OPTION_PASSWORD, text);
        Press(dialog, IDOK);
        // The right password ends the prompt, so this check comes before the one that expects an
        // emptied edit. Any attempts left over are not used.
        if (dialog.EndedWith()) return;
        EXPECT_EQ(dialog.GetItemText(IDC_OPTION_PASSWORD), "") << "a wrong password is emptied";
      }
    });
    CONSOLECOLOURS colours{};
    OPTIONCHANGES changes;
    const INT_PTR result = RunOptionDialog({nullptr, nullptr, {}, {}, &colours}, nullptr, &changes);
    // Texts pile up over several runs in one test; a test that runs twice clears them in between.
    for (const auto& box : answers.boxes) boxTexts.push_back(box.text);
    return result;
  }
  int passwordPrompts = 0;
  std::vector<std::string> boxTexts;
};

TEST_F(PasswordGateTest, WithoutTheLimitTheDialogOpensAtOnce) {
  EXPECT_EQ(RunOptions({}), IDOK);
  EXPECT_EQ(passwordPrompts, 0);
}

TEST_F(PasswordGateTest, AWrongPasswordShowsTheMessageAndTheRightOneOpens) {
  ASSERT_EQ(StoreOptionPassword("Tide42"), ERROR_SUCCESS);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Option Limit", 1);
  // Case does not count: "TIDE42" opens what was stored as "Tide42". "tide41" differs in its last
  // digit and brings up the one message box.
  EXPECT_EQ(RunOptions({"tide41", "TIDE42"}), IDOK);
  EXPECT_EQ(passwordPrompts, 1);
  EXPECT_EQ(boxTexts, std::vector<std::string>{"Invalid Password!"});
  boxTexts.clear();
  EXPECT_EQ(RunOptions({"nope"}), IDCANCEL) << "giving up opens nothing";
  EXPECT_EQ(boxTexts.size(), 1u);
}

// When no password was ever stored, an empty entry matches at the first try and no message
// appears.
TEST_F(PasswordGateTest, WithTheLimitAndNoPasswordTheEmptyEntryOpens) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Option Limit", 1);
  EXPECT_EQ(RunOptions({""}), IDOK);
  EXPECT_TRUE(boxTexts.empty());
}

// Every file under the root, as bytes.
std::vector<std::pair<std::string, std::string>> FilesUnderRoot() {
  // Paths are kept beside the bytes so that a failed check can name the file.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(win::RootFolder())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.emplace_back(entry.path().string(), bytes.str());
  }
  return files;
}

// Both values are saved through the dialog, and the assertions after the run prove that they can
// be read back. Without that, the search could succeed merely because nothing had been stored.
TEST_F(OptionDialogTest, NoFileUnderTheRootHoldsThePasscodeOrThePasswordInClear) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 5002);
  Run([](CDlgOption& dialog) {
    Item<QLineEdit>(dialog, TAB_GENERAL, 1106)->setText("7319");
    Item<QCheckBox>(dialog, TAB_ADVANCED, 1149)->setChecked(true);
    Item<QLineEdit>(dialog, TAB_ADVANCED, 1151)->setText("Lighthouse-Q");
    Press(dialog, IDOK);
  });
  ASSERT_EQ(ReadStationPassword(), "7319");
  ASSERT_TRUE(MatchOptionPassword("Lighthouse-Q"));
  ASSERT_EQ(Dword(ORLEN_OPTION_KEY, "Option Limit"), 1u);
  // The passcode's digits may turn up inside hex by chance; in clear they stand alone.
  const std::regex passcode("(^|[^0-9A-Fa-f])7319([^0-9A-Fa-f]|$)");
  std::size_t files = 0;
  for (const auto& [path, bytes] : FilesUnderRoot()) {
    ++files;
    // Leaving out the first letter finds the word with either a capital or a small one. The next
    // check covers the word in capitals, a form worth looking for since matching ignores case.
    EXPECT_EQ(bytes.find("ighthouse"), std::string::npos) << path;
    EXPECT_EQ(bytes.find("IGHTHOUSE"), std::string::npos) << path;
    EXPECT_FALSE(std::regex_search(bytes, passcode)) << path;
  }
  // An empty folder would pass the loop without checking anything.
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace options_test

namespace options_test {
namespace {
namespace layout_test {

// The controls an operator reads or uses, with where they lie in the page.
std::vector<std::pair<QWidget*, QRect>> Controls(QWidget* page) {
  std::vector<std::pair<QWidget*, QRect>> controls;
  for (QWidget* child : page->findChildren<QWidget*>()) {
    // Controls on pages that are not current are hidden and drop out here, so the caller has to
    // bring a page to the front first.
    if (!child->isVisible() || child->isWindow()) continue;
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                         qobject_cast<QComboBox*>(child) ||
                         qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QLabel*>(child) ||
                         qobject_cast<QAbstractItemView*>(child);
    // Parts of a bigger control (a spin box's edit, a list's header) are the control's own.
    bool part = false;
    // Looks at each parent up to the page, since a part may lie several levels deep inside its
    // control.
    for (QWidget* up = child->parentWidget(); up && up != page; up = up->parentWidget())
      part = part || qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up) ||
             qobject_cast<QAbstractItemView*>(up);
    if (control && !part)
      controls.emplace_back(child, QRect(child->mapTo(page, QPoint(0, 0)), child->size()));
  }
  return controls;
}

}  // namespace layout_test

TEST_F(OptionDialogTest, EveryPageNameShowsAndEveryPagesControlsLieInsideItWithoutOverlapping) {
  Run([](CDlgOption& dialog) {
    QWidget* widget = dialog.GetWidget();
    // Child widgets count as visible only once their window is shown; without this both loops
    // would find nothing.
    widget->show();
    auto* tabs = qobject_cast<QTabWidget*>(dialog.GetDlgItem(IDC_OPTION_TAB));
    ASSERT_NE(tabs, nullptr);
    for (int tab = 0; tab < OPTION_PAGES; ++tab) {
      const QString name = tabs->tabText(tab);
      // The names are looked for on visible buttons with the same text. A button counts only if
      // the text, measured in its own font, fits its width.
      bool shown = false;
      for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        shown = shown || (button->isVisible() && button->text() == name &&
                          button->fontMetrics().horizontalAdvance(name) <= button->width());
      EXPECT_TRUE(shown) << "page name " << name.toStdString() << " is not shown whole";
    }
    for (int tab = 0; tab < OPTION_PAGES; ++tab) {
      tabs->setCurrentIndex(tab);
      // Lets the page switch and its layout settle before anything is measured.
      QApplication::processEvents();
      QWidget* page = dialog.GetPage(static_cast<OptionTab>(tab));
      const auto controls = layout_test::Controls(page);
      // Guards the loop below, which would pass on a page where no control was found.
      EXPECT_FALSE(controls.empty()) << "page " << tab;
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& [control, rect] = controls[i];
        const std::string what = "page " + tabs->tabText(tab).toStdString() + " control " +
                                 control->objectName().toStdString() + " " +
                                 control->metaObject()->className();
        EXPECT_TRUE(page->rect().contains(rect)) << what << " lies outside the page";
        // A control narrower than its minimum hint would cut off its own content even when it lies
        // inside the page.
        EXPECT_GE(rect.width(), control->minimumSizeHint().width()) << what << " is clipped";
        // Starting after i compares each pair once and never a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
          const auto& [other, otherRect] = controls[j];
          // A control inside another necessarily overlaps it, so such pairs are left out. Controls
          // that merely touch pass: one covering columns 0 to 9 does not intersect one that starts
          // at 10.
          if (control->isAncestorOf(other) || other->isAncestorOf(control)) continue;
          EXPECT_FALSE(rect.intersects(otherRect))
              << what << " overlaps " << other->objectName().toStdString() << " "
              << other->metaObject()->className();
        }
      }
    }
    Press(dialog, IDCANCEL);
  });
}

}  // namespace
}  // namespace options_test
