/*
 * Test bench for the lamp commands: a test fills the document with Office, then Start writes the
 * view settings to the registry, builds the view and hands it the document and the engine before
 * its first update. Whatever the view then asks of the engine lands as text in calls, and some of
 * the requests to the document land in m_calls. Messages posted to the frame are read back through
 * Posted, and message box texts collect in boxes. A test steers the outcome beforehand through the
 * can... flags, deleteResult and the queued answers.
 */
#pragma once
// The lamp commands' engine as a recording stand-in, and a BLF view shown in card mode over
// the stand-in document.
#include <QCoreApplication>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

#include "blf_view_fixture.h"
#include "console/helpers.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/blf/lamp_commands.h"

namespace lamp_test {

// Answers the predicates as set and records every request as "Name arg, arg".
class RecordingLampActions : public ILampActions {
 public:
  // A negative line asks about the operator's own line, so CanMakeCall(-1) gives canDialOperator
  // and CanMakeCall(0) gives canDialLine.
  BOOL CanMakeCall(int line) override { return line < 0 ? canDialOperator : canDialLine; }
  BOOL CanPickUp(int) override { return canPickUp; }
  BOOL CanBlindTransfer() override { return canBlindTransfer; }
  BOOL CanCompleteTransfer() override { return canCompleteTransfer; }
  BOOL IsOperatorLineFree() override { return operatorFree; }
  // The flag is written as a number: MakeCall(3, "201", TRUE) is recorded as "MakeCall 3, 201, 1".
  LONG MakeCall(int line, const std::string& number, BOOL useNumber) override {
    return Record("MakeCall " + std::to_string(line) + ", " + number + ", " +
                  std::to_string(useNumber));
  }
  LONG PickUp(int line) override { return Record("PickUp " + std::to_string(line)); }
  LONG SetupTransfer(int line, const std::string& target) override {
    return Record("SetupTransfer " + std::to_string(line) + ", " + target);
  }
  LONG CompleteTransfer(int mode) override {
    return Record("CompleteTransfer " + std::to_string(mode));
  }
  LONG BlindTransfer(int line, const std::string& target, int callIndex) override {
    return Record("BlindTransfer " + std::to_string(line) + ", " + target + ", " +
                  std::to_string(callIndex));
  }
  LONG Park(const std::string& target, int line) override {
    return Record("Park " + target + ", " + std::to_string(line));
  }
  LONG Forward(int mode, int line) override {
    return Record("Forward " + std::to_string(mode) + ", " + std::to_string(line));
  }
  // Recorded under the shorter word "Deallocate", which expected strings must use.
  LONG DeallocateCalls(int line) override { return Record("Deallocate " + std::to_string(line)); }
  void RefreshCallStates(int line) override { Record("RefreshCallStates " + std::to_string(line)); }

  // Returns 0 for every request, so this engine cannot make one fail.
  LONG Record(const std::string& call) {
    calls.push_back(call);
    return 0;
  }

  BOOL canDialOperator = TRUE, canDialLine = TRUE, canPickUp = FALSE, canBlindTransfer = FALSE,
       canCompleteTransfer = FALSE, operatorFree = TRUE;
  // Requests in the order they came; the predicates leave no entry here, and nothing in the
  // fixture empties the list between steps.
  std::vector<std::string> calls;
};

// A stand-in document that also answers the lamp commands' document side.
class LampDocument : public blf_view_test::StandInBLFDocument {
 public:
  // Really takes the line out of the current group, flag and address both, so a view that reads
  // the group again finds it gone.
  HRESULT RemoveDeviceFromGroup(int lineIndex) override {
    m_calls.push_back("RemoveDeviceFromGroup " + std::to_string(lineIndex));
    Line(lineIndex).bGroupMember = 0;
    std::erase(m_groups[m_strGroup], Line(lineIndex).strAddress);
    return 0;
  }
  // Only records the number and leaves the groups alone; a test sets deleteResult to play a failed
  // deletion.
  HRESULT DeleteLamp(DWORD, const std::string& tel) override {
    m_calls.push_back("DeleteLamp " + tel);
    return deleteResult;
  }
  LONG SetSortingCriterion(DWORD sortOn) override {
    m_calls.push_back("SetSortingCriterion " + std::to_string(sortOn));
    m_nSortOn = sortOn;
    return 0;
  }
  // Opens no dialog and answers as if the user had confirmed it. Its parts are separated by
  // spaces, not commas.
  INT_PTR NewLamp(int mode, int lineIndex, const std::string& number) override {
    m_calls.push_back("NewLamp " + std::to_string(mode) + " " + std::to_string(lineIndex) + " " +
                      number);
    return IDOK;
  }
  HRESULT deleteResult = 0;
};

// The BLF view over a LampDocument with the recording engine, its widget shown.
struct LampScreen {
  LampScreen() {
    ui_test::GuiApp();
    SetMainFrame(&frame);
    // Each box takes the next queued answer, and IDOK once the queue is empty. The handler keeps a
    // pointer to this object, so the destructor has to remove it.
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~LampScreen() {
    ui::SetMessageBoxHandler(nullptr);
    SetMainFrame(nullptr);
  }
  // Lines 200.. (200 the operator's) with the group "Sales" of the others; speed dials
  // "0215550100".. after them, as many as asked.
  void Office(int stations, int speedDials = 0) {
    std::vector<std::string> addresses;
    for (int i = 0; i <= stations; ++i) addresses.push_back(std::to_string(200 + i));
    document.SetLines(addresses);
    std::vector<std::string>& sales = document.m_groups["Sales"];
    sales.assign(addresses.begin() + 1, addresses.end());
    for (int i = 0; i < speedDials; ++i) {
      // The last two digits are 10 + i, so the first number ends in 10; from the 91st on the
      // numbers grow a digit longer.
      const std::string tel = "02155501" + std::to_string(10 + i);
      document.AddSpeedDial(tel, "Speed " + std::to_string(i));
      sales.push_back(tel);
    }
  }
  // Starts in cards (View Type 3, Blf Type 0) or as a list.
  CViewBLF& Start(bool cards, int width = 400, int height = 240) {
    EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE,
                                   "Software\\Korvane Electronics\\Orlen Desk\\BLF", "View Type",
                                   cards ? 3 : 2));
    EXPECT_TRUE(
        win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Blf Type", cards ? 0 : 1));
    view = std::make_unique<CViewBLF>();
    EXPECT_TRUE(view->Create());
    view->SetDocument(&document);
    view->SetLampActions(&actions);
    // Sized before the first update because the number of card columns depends on the width.
    view->GetWidget()->resize(width, height);
    view->GetWidget()->show();
    view->OnInitialUpdate();
    Pump();
    return *view;
  }
  // Delivers the posted messages.
  static void Pump() {
    // Handling one event can post another, so several rounds are run; none of them waits for
    // events still to come.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::vector<console_test::Message> Posted(UINT message) const {
    std::vector<console_test::Message> found;
    for (const console_test::Message& posted : frame.m_posted)
      if (posted.message == message) found.push_back(posted);
    return found;
  }
  std::vector<std::string> CardNumbers() const {
    std::vector<std::string> numbers;
    for (int i = 0; i < view->GetCardCount(); ++i)
      numbers.push_back(view->GetCard(i)->GetNumberText());
    return numbers;
  }
  std::vector<std::string> RowNumbers() const {
    std::vector<std::string> numbers;
    for (int row = 0; row < view->GetLamps().RowCount(); ++row)
      numbers.push_back(view->GetLamps().FieldOfRow(row, IDC_FIND_NUMBER));
    return numbers;
  }

  console_test::RecordingFrame frame;
  LampDocument document;
  RecordingLampActions actions;
  // Declared after the frame, document and engine so that it is destroyed before them, as it holds
  // pointers to the latter two.
  std::unique_ptr<CViewBLF> view;
  std::vector<std::string> boxes;
  std::deque<int> answers;
};

}  // namespace lamp_test
