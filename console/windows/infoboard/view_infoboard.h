#pragma once
// The information board at the top of the frame: a short help page for the call situation the
// operator is in, with its heading blinking, or the marquee of received instant messages. Its
// first update, the last of the panes', starts call processing.
#include <QPointer>
#include <QTextBrowser>
#include <string>

#include "console/command_ids.h"
#include "console/doc_commands.h"
#include "console/option_names.h"
#include "console/status_pane_ids.h"
#include "windows/frame/console_pane.h"
#include "windows/infoboard/marquee.h"

inline constexpr UINT IDR_INFO_BLANK = 315;
inline constexpr UINT IDR_INFO_PICTURE = 365;
inline constexpr UINT INFO_BLINK_MS = 1000;
inline constexpr UINT_PTR IDT_INFO_BLINK = 1;

// The address of an HTML page compiled into the program.
std::string InfoPageAddress(UINT pageId);

// The board as the engine drives it (CCastrelDoc::GetInfoBoardView).
class IInfoBoardView {
 public:
  virtual ~IInfoBoardView() = default;
  virtual void OnMessageReceived(const std::string& text) = 0;
  virtual void LoadOptions(BOOL help) = 0;
};

// The engine's commands reach it as a command view: received messages and the options.
class CInfoBoardView : public CConsolePane, public IInfoBoardView, public IDocCommandView {
 public:
  CInfoBoardView();
  ~CInfoBoardView() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void OnMessageReceived(const std::string& text) override;
  void LoadOptions(BOOL help) override;
  void LoadOptions(DWORD infoHelp) override { LoadOptions(static_cast<BOOL>(infoHelp)); }
  void OnShowPage(UINT pageId);
  void OnClearInfoView() { OnShowPage(IDR_INFO_BLANK); }
  bool PreTranslateKey(WPARAM vk, const std::string& text);
  void OnSetFocus();

  // What the board shows: a page address or the message file's URL.
  std::string GetAddress() const { return m_strAddress; }
  const CMarquee& GetMarquee() const { return m_marquee; }
  // The blinking heading is drawn in this phase (true at every page load).
  bool IsBlinkShown() const { return m_bBlinkShown; }
  int BlinkingFragments() const;
  QTextBrowser* GetBrowser() const { return m_pBrowser; }

 protected:
  void OnTimer(UINT_PTR id) override;

 private:
  void Navigate(const std::string& address);
  void ShowBlink(bool shown);

  BOOL m_bMessagesOn = FALSE;
  CMarquee m_marquee;
  std::string m_strBackground;
  std::string m_strMessageFile;
  std::string m_strAddress;
  bool m_bBlinkShown = true;
  QPointer<QTextBrowser> m_pBrowser;
};
