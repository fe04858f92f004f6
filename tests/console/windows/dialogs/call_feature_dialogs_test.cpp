/*
 * Runs the number list, forward number and ring plan dialogs, both through plain step functions
 * and as real dialogs behind CWidgetUi. A DialogAnswers object is set up before each modal call,
 * and its handler plays the user while that call blocks. Afterwards the tests compare the returned
 * code, the value handed out and the message boxes collected.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "testing/dialog_answers.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/call_feature_dialogs.h"

namespace {

using dialog_test::DialogAnswers;
using dialog_test::Press;
using dialog_test::Type;

const std::string kNumber = "2001";
// Passed by address, so a selected but empty text differs from a null pointer, which stands for no
// selection.
const std::string kEmpty;

TEST(NumberList, ButtonSteps) {
  // The fields are beep, close and the choice handed back. A beeping step leaves the list open
  // with no choice.
  const NumberListStep beep{true, false, {}};
  const NumberListStep closes{false, true, {}};
  const struct {
    const char* what;
    NumberListStep step, expected;
  } cases[] = {
      {"clear, nothing selected", NumberListClear(nullptr), beep},
      {"clear, empty text", NumberListClear(&kEmpty), beep},
      {"clear one", NumberListClear(&kNumber), {false, true, {NumberListAction::Clear, "2001"}}},
      {"clear all of none", NumberListClearAll(false), closes},
      {"clear all", NumberListClearAll(true), {false, true, {NumberListAction::Clear, ""}}},
      {"dial, nothing selected", NumberListDial(nullptr, true), beep},
      {"dial, no call possible", NumberListDial(&kNumber, false), closes},
      {"dial", NumberListDial(&kNumber, true), {false, true, {NumberListAction::Dial, "2001"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.step, c.expected) << c.what;
}

TEST(NumberList, AnEmptyCallBackListClosesWithoutARequest) {
  DialogAnswers answers([](CConsoleDialog& dialog) {
    Press(dialog, IDC_LIST_CLEAR);
    EXPECT_FALSE(dialog.EndedWith().has_value()) << "Clear beeps and stays";
    Press(dialog, IDC_LIST_CLEAR_ALL);
  });
  CWidgetUi widgets;
  // Filled beforehand, so the comparison below proves that the call resets the choice when nothing
  // is requested.
  NUMBERLISTCHOICE choice{NumberListAction::Dial, "stale"};
  EXPECT_EQ(widgets.CallBackList({}, &choice), IDCANCEL);
  EXPECT_EQ(choice, NUMBERLISTCHOICE{});
}

TEST(NumberList, ClearTakesTheSelectedNumberOfTheSortedList) {
  DialogAnswers answers([](CConsoleDialog& dialog) {
    auto* list = qobject_cast<QListWidget*>(dialog.GetDlgItem(IDC_CALLBACK_NUMBERS));
    EXPECT_EQ(list->currentItem()->text(), "1003") << "the first of the sorted list";
    // "2001" was passed in first but sorts after "1003", so it sits in row 1.
    list->setCurrentRow(1);
    Press(dialog, IDC_LIST_CLEAR);
  });
  CWidgetUi widgets;
  NUMBERLISTCHOICE choice;
  // The result is IDCANCEL even though a number was taken, so a caller must look at the choice,
  // not at the return value.
  EXPECT_EQ(widgets.CallBackList({"2001", "1003"}, &choice), IDCANCEL);
  EXPECT_EQ(choice, (NUMBERLISTCHOICE{NumberListAction::Clear, "2001"}));
}

TEST(NumberList, MessagesWaitingDialsOnlyWhenACallCanBeMade) {
  DialogAnswers answers([](CConsoleDialog& dialog) { Press(dialog, IDC_LIST_DIAL); });
  CWidgetUi widgets;
  for (BOOL canCall : {FALSE, TRUE}) {
    // Counts the calls of the callback: Dial asks once, whether the answer is yes or no.
    int asked = 0;
    NUMBERLISTCHOICE choice;
    EXPECT_EQ(widgets.MessageWaiting(
                  {"305"}, [&] { return ++asked, canCall; }, &choice),
              IDCANCEL);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(choice,
              (canCall ? NUMBERLISTCHOICE{NumberListAction::Dial, "305"} : NUMBERLISTCHOICE{}));
  }
}

TEST(ForwardNumber, ThreeOrFourDigits) {
  // Characters that are not digits are dropped and a fifth digit is refused: "1a2b3" leaves "123"
  // and "12345" leaves "1234". "*12#" leaves two digits, which is too short.
  const struct {
    const char* typed;
    const char* kept;
    bool accepted;
  } cases[] = {
      {"12", "12", false}, {"1a2b3", "123", true}, {"12345", "1234", true}, {"*12#", "12", false}};
  CWidgetUi widgets;
  for (const auto& c : cases) {
    std::string field;
    DialogAnswers answers([&](CConsoleDialog& dialog) {
      EXPECT_EQ(dialog.GetWidget()->windowTitle(), "On Unavailable Redirect to:");
      Type(dialog.GetDlgItem(IDC_FORWARD_NUMBER), c.typed);
      field = dialog.GetItemText(IDC_FORWARD_NUMBER);
      Press(dialog, IDOK);
    });
    // A refused number must leave the caller's string as it was.
    std::string number = "unset";
    EXPECT_EQ(widgets.ForwardNumber(&number), c.accepted ? IDOK : IDCANCEL) << c.typed;
    EXPECT_EQ(field, c.kept);
    EXPECT_EQ(number, c.accepted ? c.kept : "unset");
    ASSERT_EQ(answers.boxes.size(), c.accepted ? 0u : 1u);
    if (!c.accepted) {
      EXPECT_EQ(answers.boxes[0].text, "Invalid telephone number!");
      EXPECT_EQ(answers.boxes[0].type, UINT{MB_ICONHAND});
    }
  }
}

TEST(RingPlan, ClearAndSixPlans) {
  const std::vector<RingPlanEntry> entries = RingPlanEntries();
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].text, "Clear");
  EXPECT_EQ(entries[6].text, "Ring Plan 6");
  EXPECT_EQ(entries[3].plan, DWORD{'3'});

  CWidgetUi widgets;
  for (int row : {0, 4}) {
    DialogAnswers answers([row](CConsoleDialog& dialog) {
      auto* plans = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_RING_PLANS));
      EXPECT_EQ(plans->currentIndex(), 0);
      plans->setCurrentIndex(row);
      Press(dialog, IDOK);
    });
    DWORD plan = 0;
    EXPECT_EQ(widgets.RingPlan(&plan), IDOK);
    // The plan is a character code, not a number: row 4 gives '4'. Clear gives '0', which differs
    // from the 0 that plan starts with.
    EXPECT_EQ(plan, DWORD('0' + row));
  }
}

}  // namespace
