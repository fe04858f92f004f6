#pragma once
// Send Message: the modeless dialog in which the operator exchanges short texts with stations.
// Each send goes to the main window as WMUSER_IM_SEND, once per recipient; the engine sends
// it to the exchange and adds the messages it receives to the history while the dialog is open.
#include <QListWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "windows/dialogs/console_dialog.h"

inline constexpr int IDC_IM_TO = 1114;
inline constexpr int IDC_IM_TEXT = 1080;
inline constexpr int IDC_IM_HISTORY = 1032;
inline constexpr int IM_TEXT_LIMIT = 200;
inline constexpr std::size_t IM_HISTORY_LIMIT = 1000;
// A wrapped line of the history holds at most this many characters.
inline constexpr int IM_WRAP_CHARS = 99;

// Digits, '*', '#' and the ';' between recipients.
bool IsRecipientChar(char16_t c);

// The conversation and the rules of the dialog, without widgets.
class CSendMessageModel {
 public:
  explicit CSendMessageModel(std::string operatorTel) : m_strOperatorTel(std::move(operatorTel)) {}

  // The stations of the "To:" text: 0 (every station) when it names none; else one per part
  // between runs of ';' taken from the part's leading digits. A part without leading digits or
  // above the 16 bits of a station number names no station and is left out.
  static std::vector<WORD> Recipients(const std::string& to);
  // The history line of an own message: "[<extension>] <text>".
  std::string OwnLine(const std::string& text) const {
    return "[" + m_strOperatorTel + "] " + text;
  }
  // Appends; true when the oldest line had to go to keep IM_HISTORY_LIMIT.
  bool AddSentLine(const std::string& line);
  // Appends a received line; the history is trimmed only by sends.
  void AddReceivedLine(const std::string& line) { m_history.push_back(line); }
  void Clear() { m_history.clear(); }
  const std::deque<std::string>& History() const { return m_history; }
  // A line written by the operator: "[" + the operator's extension + "]" at its start, letter
  // case ignored.
  bool IsOwnLine(const std::string& line) const;

 private:
  std::string m_strOperatorTel;
  std::deque<std::string> m_history;
};

// The lines of text a history item is drawn on: a line ends before the character that makes it
// wider than width, or at IM_WRAP_CHARS characters. widthOf measures a text in pixels.
std::vector<std::u16string> WrapHistoryLine(
    const std::u16string& text, int width,
    const std::function<int(const std::u16string&)>& widthOf);
// The number of text lines a history item takes: one when it fits or the list has no width.
int HistoryItemLines(int textWidth, int width);

class CDlgSendMessage : public CConsoleDialog {
 public:
  // frame: the window that takes WMUSER_IM_SEND (the main window).
  explicit CDlgSendMessage(HWND frame);

  // The engine's received message: appended and selected, which scrolls it into view.
  void AddReceivedMessage(const std::string& text);
  const CSendMessageModel& Model() const { return m_model; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  // Send: the dialog stays open.
  void OnOK() override;
  void OnCancel() override { OnClose(); }
  void OnClose() override;

 private:
  QListWidget* History() const { return qobject_cast<QListWidget*>(GetDlgItem(IDC_IM_HISTORY)); }
  void AddHistoryItem(const std::string& line);

  HWND m_hWndFrame;
  CSendMessageModel m_model;
  char m_sendBuffer[IM_TEXT_LIMIT + 1] = {};
};
