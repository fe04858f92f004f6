#pragma once
// Console's main frame: the window other programs find Console by, its status bar, and seven
// static splitters that cut it into nine panes. It restores its size and split positions from
// WinPos and saves them when the operator closes it, and it passes the messages of the views
// and the engine on to the pane that owns the job.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/string_ids.h"
#include "console/views.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"
#include "windows/frame/console_pane.h"
#include "windows/frame/console_status_bar.h"
#include "windows/frame/focus_keys.h"
#include "windows/frame/frame_commands.h"
#include "windows/frame/frame_engine.h"
#include "windows/frame/frame_layout.h"

class QMenu;

// The close question.
// The caption format the engine fills with the operator's line.
// Checks again whether a close that waits for the engine can go on.
inline constexpr UINT IDT_DEFERRED_CLOSE = 131;
inline constexpr UINT DEFERRED_CLOSE_CHECK_MS = 100;
// When set, the frame saves a PNG picture of itself to this path once it has started, and again
// every CONSOLE_PICTURE_REFRESH_MS.
inline constexpr const char* CONSOLE_PICTURE_ENV = "HARBORLINE_CONSOLE_PICTURE";
inline constexpr UINT IDT_CONSOLE_PICTURE = 132;
inline constexpr UINT CONSOLE_PICTURE_REFRESH_MS = 1000;

class CMainFrame : public CFrameWnd, public IConsoleFrame {
 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate() override;
  BOOL OnCreateClient(CCreateContext* context) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool AcceptsRemoteMessage(UINT message) const override;

  // The caption; the engine sets it when call processing starts and when the operator's line
  // changes.
  void SetTitleText(const std::string& text);
  const std::string& GetTitleText() const { return m_strTitle; }

  BOOL HasWindow() const override { return GetSafeHwnd() != nullptr; }
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return CWnd::PostMessage(message, wParam, lParam);
  }
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return CWnd::SendMessage(message, wParam, lParam);
  }
  IConsoleView* GetActiveView() override;
  IConsoleView* FindView(ConsoleView kind) override;

  // The window in the pane that holds the view of that kind, found through its splitter.
  CWnd* GetPane(ConsoleView kind) const;
  CSplitterWnd& GetSplitter(FrameSplitter splitter);
  CMainStatusBar& GetStatusBar() { return m_wndStatusBar; }
  // The sizes as stored when the frame was made, or as saved at the last close.
  const CFrameSizes& GetSizes() const { return m_sizes; }
  // The frame's size and split positions as they are now.
  CFrameSizes CurrentSizes() const;

  // The pane the operator worked in last (WMUSER_FOCUSED).
  const CFocusRecord& GetFocusRecord() const { return m_focus; }
  const CFlexKeys& GetFlexKeys() const { return m_flexKeys; }
  // CMainFrame::LoadFlexKeys: F7 to F12 from the FlexKey key.
  void LoadFlexKeys();
  // Menu 128 as the menu bar shows it now.
  const std::vector<MenuPopup>& GetMenu() const { return m_menu; }
  // WM_INITMENU: the File menu loses Log In and Log Out while Option "MRA" is 0, and BLF
  // Tooltip and Status Bar show their check marks.
  void OnInitMenu();

  // A PNG picture of the whole frame; false when it could not be written.
  bool SavePicture(const std::string& path) const;
  // To the path CONSOLE_PICTURE_ENV held when the frame was made; a failure is logged.
  void SavePictureNow() const;

 protected:
  // The view of a pane. Families whose views are not built yet get a plain pane.
  virtual std::unique_ptr<CConsolePane> NewPane(ConsoleView kind);
  void OnClose() override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  struct PanePlace {
    ConsoleView kind;
    FrameSplitter splitter;
    int row;
    int col;
    int width;
    int height;
  };
  static const std::array<PanePlace, 9>& PanePlaces();
  const CSplitterWnd& SplitterOf(FrameSplitter splitter) const;
  BOOL CreateSplitters();
  void DestroySplitters();
  IFrameEngine* Engine() const;
  // While the engine waits for a reply every key and command beeps and sends nothing: a second
  // request would start inside the first's wait. True when refused.
  bool RefusedWhileWaiting(const char* what);
  BOOL PostToPane(ConsoleView kind, UINT message, WPARAM wParam, LPARAM lParam);
  void FanOutLineChange(UINT message, LPARAM line);
  LRESULT OnImSend(WPARAM wParam, LPARAM lParam);
  void OnRestoreFrame();
  void MoveToStoredSize();
  IFrameCommands* Commands() const;

  // Keys and focus.
  void RunKeyRoute(const FrameKeyRoute& route);
  void ActivatePane(ConsoleView kind);
  void OnChildViewFocused(UINT id);
  void OnMoveFocus(UINT id);

  // Commands, flex keys and the tools.
  void BuildMenuBar();
  void FillPopup(QMenu* menu, const std::vector<MenuItem>& items);
  void InstallAccelerators();
  void RunCommand(const FrameCommand& command);
  void OnFlexKey(UINT accelerator);
  void HandleFlexKey(DWORD id);
  void OnRestart();
  void OnRestartWithoutConfirm(WPARAM which);
  void OnOpenConfira();
  void OpenDocument(const FrameCommand& command);
  void OnUserSetupOption(WPARAM id);
  LRESULT OnOutgoingReload();

  CSplitterWnd m_callSplitter;
  CSplitterWnd m_rSplitter;
  CSplitterWnd m_lSplitter;
  CMainStatusBar m_wndStatusBar;
  CSplitterWnd m_vSplitter;
  CSplitterWnd m_vBLFSplitter;
  CSplitterWnd m_hBLFSplitter;
  CSplitterWnd m_hSplitter;
  CFrameSizes m_sizes;
  std::string m_strTitle;
  std::string m_strPicturePath;
  // The close question is on the screen: a second close waits for its answer.
  bool m_bCloseAsked = false;
  // A close came while the engine waited; it runs once the wait has ended.
  bool m_bCloseDeferred = false;
  CFocusRecord m_focus;
  CFlexKeys m_flexKeys;
  std::vector<MenuPopup> m_menu;
  std::vector<QMenu*> m_popups;
  // The helper to start once the operator has agreed to close (Restart, WMUSER_START_HELPER);
  // empty for none.
  std::string m_strHelper;
};
