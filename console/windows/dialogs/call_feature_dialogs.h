#pragma once
// The dialogs behind the status bar's panes: the numbers with call back set on, the messages
// waiting, the forward number while unavailable and the ring plan. They return what the
// operator chose; the engine sends it to the exchange.
#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/console_ui.h"
#include "console/string_ids.h"
#include "windows/dialogs/console_dialog.h"

inline constexpr int IDC_CALLBACK_NUMBERS = 1112;
inline constexpr int IDC_WAITING_NUMBERS = 1104;
inline constexpr int IDC_LIST_DIAL = 500;
inline constexpr int IDC_LIST_CLEAR = 1105;
inline constexpr int IDC_LIST_CLEAR_ALL = 1184;
inline constexpr int IDC_FORWARD_NUMBER = 1114;
inline constexpr int FORWARD_NUMBER_LIMIT = 4;
inline constexpr int FORWARD_NUMBER_MIN = 3;
inline constexpr int IDC_RING_PLANS = 1135;
inline constexpr int RING_PLAN_COUNT = 6;

// A button of a number list: beep and stay, close, and what to ask of the exchange.
struct NumberListStep {
  bool beep = false;
  bool close = false;
  NUMBERLISTCHOICE choice;

  bool operator==(const NumberListStep&) const = default;
};
// selected: the selected entry's text, null with none selected.
NumberListStep NumberListClear(const std::string* selected);
NumberListStep NumberListClearAll(bool hasEntries);
NumberListStep NumberListDial(const std::string* selected, bool canMakeCall);

class CDlgNumberList : public CConsoleDialog {
 public:
  // canMakeCall empty: the list has no Dial button.
  CDlgNumberList(UINT templateId, std::vector<std::string> numbers,
                 std::function<BOOL()> canMakeCall, HWND parent);
  const NUMBERLISTCHOICE& Choice() const { return m_choice; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  QListWidget* List() const;
  void Take(const NumberListStep& step);

  std::vector<std::string> m_numbers;
  std::function<BOOL()> m_canMakeCall;
  NUMBERLISTCHOICE m_choice;
};

// "Call Back Set On": Clear and Clear All.
class CDlgCallBackList : public CDlgNumberList {
 public:
  CDlgCallBackList(std::vector<std::string> numbers, HWND parent)
      : CDlgNumberList(IDD_CALLBACK_LIST, std::move(numbers), nullptr, parent) {}
};

// "Messages Waiting": Dial, Clear and Clear All.
class CDlgMessageWaiting : public CDlgNumberList {
 public:
  CDlgMessageWaiting(std::vector<std::string> numbers, std::function<BOOL()> canMakeCall,
                     HWND parent)
      : CDlgNumberList(IDD_MESSAGE_WAITING, std::move(numbers), std::move(canMakeCall), parent) {}
};

// Three or four digits close with IDOK; fewer stay with 10147.
DialogVerdict CheckForwardNumber(const std::string& number);

class CDlgForwardNumber : public CConsoleDialog {
 public:
  explicit CDlgForwardNumber(HWND parent) : CConsoleDialog(IDD_FORWARD_NUMBER, parent) {}
  const std::string& GetNumber() const { return m_strNumber; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strNumber;
};

// The entries of the ring-plan list: their texts and the plan characters they stand for.
struct RingPlanEntry {
  std::string text;
  DWORD plan;
};
std::vector<RingPlanEntry> RingPlanEntries();

class CDlgRingPlan : public CConsoleDialog {
 public:
  explicit CDlgRingPlan(HWND parent) : CConsoleDialog(IDD_RING_PLAN, parent) {}
  DWORD GetPlan() const { return m_nPlan; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  DWORD m_nPlan = '0';
};
