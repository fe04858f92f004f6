#pragma once
// One card of the BLF card grid: a small child window of the BLF view showing a lamp's state
// icon, number, name and up to six lines of lower text, in its state's colours. It reports
// clicks, keys and its commands to the view and to the main window; card 0 alone has a sizing
// border, and dragging it resizes every card.
#include <QPointer>
#include <string>

#include "console/command_ids.h"
#include "ui/window.h"
#include "windows/blf/lamp_state.h"
#include "windows/frame/console_pane.h"

class CViewBLF;
class CLampWidget;
class QPoint;
class QWidget;

inline constexpr UINT IDC_LAMP_ICON = 1095;
inline constexpr UINT IDC_LAMP_NUMBER = 1096;
inline constexpr UINT IDC_LAMP_NAME = 1097;
inline constexpr UINT IDC_LAMP_LOWER = 1098;

// System commands a card sees.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_NEXTWINDOW = 0xF040;
inline constexpr UINT SC_PREVWINDOW = 0xF050;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_VSCROLL = 0xF070;
inline constexpr UINT SC_HSCROLL = 0xF080;
inline constexpr UINT SC_MOUSEMENU = 0xF090;
inline constexpr UINT SC_KEYMENU = 0xF100;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr UINT SC_HOTKEY = 0xF150;

// Tracking limits of a card's window.
inline constexpr int LAMP_MIN_WIDTH = 45;
inline constexpr int LAMP_MIN_HEIGHT = 42;
inline constexpr int LAMP_MAX_HEIGHT = 140;

// The lower text's height for a client height: one to six lines of 16 pixels.
int LampLowerTextHeight(int clientHeight);
// A window size dragged to, kept within the tracking limits.
void ClampLampSize(int* width, int* height);
// The non-empty parts joined with "\n".
std::string JoinLampInfoLines(const std::string& stationMessage, const std::string& forward,
                              const std::string& voiceMail, const std::string& note);

class CLampWnd : public CWnd, public CFocusKeysTarget {
 public:
  CLampWnd(UINT templateId, int index, CViewBLF& owner);
  ~CLampWnd() override;

  // Makes the card's widget, a child of parent; FALSE when it could not be made.
  BOOL Create(QWidget* parent);
  CLampWidget* Widget() const;

  void SetLamp(const std::string& number, const std::string& name, const std::string& lower,
               UINT iconId);
  void SetStateIcon(UINT iconId);
  void SetNameText(const std::string& text);
  void SetLowerText(const std::string& text);
  void SetInfoLines(const std::string& stationMessage, const std::string& forward,
                    const std::string& voiceMail, const std::string& note);
  std::string GetNumberText() const;
  std::string GetNameText() const;
  std::string GetLowerText() const;
  UINT GetIconId() const { return m_nIconId; }

  int GetIndex() const { return m_nIndex; }
  void SetIndex(int index) { m_nIndex = index; }
  BYTE GetLampKind() const { return m_nLampKind; }
  void SetLampKind(BYTE kind) { m_nLampKind = kind; }
  DWORD GetLampValue() const { return m_nLampValue; }
  void SetLampValue(DWORD value) { m_nLampValue = value; }
  bool IsMarked() const { return m_bMarked; }
  bool IsSizable() const { return m_nTemplate == IDD_LAMP_CARD_SIZABLE; }

  // The point (global coordinates) lies in the card's client area.
  BOOL IsPtInClientRect(const QPoint& screenPoint) const;
  // The colours of the icon and number: the mark first, then the line's state.
  CLampColours NumberColours() const;

  // What the card does with the mouse, keys and system commands; the widget calls these.
  void OnSize(int width, int height);
  void OnNcLButtonDown();
  // The border was dragged to this window size (already within the limits).
  void OnSizing(int width, int height);
  void OnLButtonDown();
  void OnRButtonDown();
  void OnLButtonUp();
  void OnLButtonDblClk();
  void OnContextMenu(const QPoint& screenPoint);
  void OnSysCommand(UINT command);
  // True when the key was taken.
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control = 0) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Repaint();
  // Marks the card and reports the choice; false when it was marked already.
  bool Choose();
  void PostToView(UINT message, WPARAM wParam = 0);
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);
  void RunCommand(UINT id);

  UINT m_nTemplate;
  int m_nIndex;
  CViewBLF& m_view;
  BYTE m_nLampKind = 0;
  DWORD m_nLampValue = 0;
  UINT m_nIconId;
  bool m_bMarked = false;
  int m_nDragWidth = 0, m_nDragHeight = 0;  // the window's size when the border drag began
};
