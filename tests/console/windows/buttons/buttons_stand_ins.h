/*
 * Lets the button logic be tested without telephony or widgets, by replacing the two interfaces it
 * works through. A test first fills the public fields of FakeEngine to set what is permitted, what
 * lines exist and what operations return. The logic under test then asks the engine, calls its
 * operations and reports to FakeHost. Afterwards the test reads the recorded call texts, beeps,
 * posts and field contents. Nothing is carried out or delivered: a recorded operation changes no
 * flag or line, so a test that needs a new state sets it itself.
 */
#pragma once
// Stand-ins for the buttons' engine and widgets: the engine answers its checks from flags and
// records each operation as text; the host records beeps, posts and what the field shows.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "windows/buttons/button_commands.h"

namespace buttons_test {

// The defaulted comparison covers all three members, so a test can compare a recorded post with a
// braced value.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

// With no setup each check says no, operations return 0 and there are no lines or speed dials.
class FakeEngine : public IButtonsEngine {
 public:
  // Has its own flag instead of a name in the allowed set.
  bool IsWaitingForReply() const override { return waiting; }
  BOOL HasConnectedCall() const override { return Is("connected"); }
  BOOL CanHold() const override { return Is("hold"); }
  // The line argument is ignored: the permission holds for all lines alike.
  BOOL CanMakeCall(int) const override { return Is("makecall"); }
  BOOL CanRedial() const override { return Is("redial"); }
  BOOL CanCompleteTransfer() const override { return Is("complete"); }
  BOOL CanToggle() const override { return Is("toggle"); }
  BOOL IsNewConfMemberAddingPhase() const override { return Is("confadding"); }
  BOOL CanPark() const override { return Is("park"); }
  BOOL CanOrbitPark(int) const override { return Is("orbitpark"); }
  BOOL CanCampOn() const override { return Is("campon"); }
  BOOL CanCallback() const override { return Is("callback"); }
  BOOL CanLeaveMessage() const override { return Is("leavemessage"); }
  BOOL CanPage() const override { return Is("page"); }

  // Arguments become part of the text, so Answer(3) is recorded as "Answer(3)" and a test can
  // check operation, arguments and order by comparing strings.
  LONG Answer(int i) override { return Record("Answer(" + std::to_string(i) + ")"); }
  LONG Drop(int i) override { return Record("Drop(" + std::to_string(i) + ")"); }
  LONG Hold(const std::string& t) override { return Record("Hold(" + t + ")"); }
  LONG Unhold(int i) override { return Record("Unhold(" + std::to_string(i) + ")"); }
  LONG SwapHold() override { return Record("SwapHold()"); }
  LONG MakeCall(int line, const std::string& n, BOOL use) override {
    return Record("MakeCall(" + std::to_string(line) + "," + n + "," + std::to_string(use) + ")");
  }
  LONG SetupTransfer(int line, const std::string& t) override {
    return Record("SetupTransfer(" + std::to_string(line) + "," + t + ")");
  }
  LONG CompleteTransfer(int mode) override {
    return Record("CompleteTransfer(" + std::to_string(mode) + ")");
  }
  LONG Conference(const std::string& n) override { return Record("Conference(" + n + ")"); }
  LONG Park(const std::string& t, int line) override {
    return Record("Park(" + t + "," + std::to_string(line) + ")");
  }
  LONG ToggleOrbitPark(int slot, const std::string& orbit) override {
    return Record("ToggleOrbitPark(" + std::to_string(slot) + "," + orbit + ")");
  }
  LONG Redirect(const std::string& d) override { return Record("Redirect(" + d + ")"); }
  LONG CampOn() override { return Record("CampOn()"); }
  LONG Callback() override { return Record("Callback()"); }
  LONG LeaveMessage() override { return Record("LeaveMessage()"); }
  // The recorded name is shorter than the method's. to_string promotes the BYTE to int, so zone 5
  // reads "Page(5)" and not a control character.
  LONG ReqDevSpecificPage(BYTE zone) override {
    return Record("Page(" + std::to_string(zone) + ")");
  }
  LONG ReqDevSpecificVMTransfer(const std::string& n) override {
    return Record("VMTransfer(" + n + ")");
  }
  LONG ReqDevSpecificCallRecordingWithVM(const std::string& n) override {
    return Record("Record(" + n + ")");
  }
  LONG ReqDevSpecificOHVA() override { return Record("OHVA()"); }
  std::string GetLastDialled() const override { return lastDialled; }
  // Returns its own field, not result, so a test can vary the two independently.
  int RedoDiversion() override {
    Record("RedoDiversion()");
    return redone;
  }

  BOOL IsValidLineIndex(int line) const override { return lines.count(line) != 0; }
  // Unknown indexes give an empty string; at() alone would throw.
  std::string GetLineTel(int line) const override {
    return lines.count(line) ? lines.at(line) : std::string();
  }
  // Lines show icon 400 + their index.
  UINT GetLineStateBitmap(const std::string& number, int* line) const override {
    // A negative index on entry asks for a search by number, and the index found is written back.
    // If two lines share a number, the higher index wins, since the loop runs on. With an index of
    // 0 or more the number is not looked at.
    if (*line < 0)
      for (const auto& [index, tel] : lines)
        if (tel == number) *line = index;
    // Reached with an unknown index or after a search without a match; the caller then sees -1 and
    // the blank icon.
    if (!lines.count(*line)) {
      *line = -1;
      return IDI_BLANK_STATE;
    }
    return 0x10000 | static_cast<UINT>(400 + *line);
  }
  // Tells a key that is not set, nullopt, from one that is set to an empty text.
  std::optional<std::string> GetSpeedDialTel(DWORD key) const override {
    if (!speedDials.count(key)) return std::nullopt;
    return speedDials.at(key);
  }

  // Flags are matched by exact spelling; a misspelt name in a test just reads as not allowed.
  bool Is(const char* flag) const { return allowed.count(flag) != 0; }
  // Records first and then returns result, so an operation set up to fail still appears in calls.
  LONG Record(const std::string& call) {
    calls.push_back(call);
    return result;
  }

  // Holds the names used by the checks above, such as "hold" or "orbitpark".
  std::set<std::string> allowed;
  bool waiting = false;
  LONG result = 0;
  int redone = 1;
  std::string lastDialled;
  // Line index to phone number; the keys need not be contiguous.
  std::map<int, std::string> lines;
  std::map<DWORD, std::string> speedDials;
  std::vector<std::string> calls;
};

// Keeps the latest field text and icon, but the whole sequence of posts. Posts to the view itself
// are not dispatched, so a test has to pass them on if it wants their effect.
class FakeHost : public IButtonsHost {
 public:
  void Beep() override { ++beeps; }
  void ShowDestination(const std::string& text) override { field = text; }
  void ShowDestinationIcon(UINT iconId) override { icon = iconId; }
  void PostToFrame(UINT m, WPARAM w, LPARAM l) override { toFrame.push_back({m, w, l}); }
  void PostToSelf(UINT m, WPARAM w, LPARAM l) override { toSelf.push_back({m, w, l}); }
  void FocusField() override { fieldFocused = true; }
  // Collected apart from field, which only ShowDestination changes.
  void TypeIntoField(WPARAM c) override { typed += static_cast<char>(c); }

  int beeps = 0;
  std::string field;
  UINT icon = 0;
  std::vector<Posted> toFrame, toSelf;
  bool fieldFocused = false;
  std::string typed;
};

}  // namespace buttons_test
