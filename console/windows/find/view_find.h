#pragma once
// CViewFind: the strip above the lamps. Its title stands for the whole lamp area in focus
// tracking; typing in it filters the lamps, Return or Find selects the next matching lamp.
#include <string>

#include "windows/find/find_bar.h"
#include "windows/frame/console_pane.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class CFindBody;

class CViewFind : public CConsolePane {
 public:
  CViewFind();
  ~CViewFind() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The text last taken from the edit (the BLF view filters with it; the active view adds it
  // to the note of the call it lets go of, then empties the edit with ClearFindText).
  const std::string& GetFindText() const { return m_bar.GetFindText(); }
  void ClearFindText();
  UINT GetRadio() const { return m_bar.GetRadio(); }
  bool HasFocusFrame() const { return m_bFocusFrame; }
  QLineEdit* GetEdit() const { return m_pEdit; }

  // CViewFind::Find: searches the lamps for the edit's text.
  void Find();
  // A key aimed at the bar or one of its controls; true when it was taken.
  bool PreTranslateKey(int qtKey, const std::string& text);
  void OnSetFocus();

 private:
  friend class CFindBody;
  void OnF5();
  void OnUserChar(WPARAM c);
  void OnUserVirtualKey(WPARAM key);
  void OnFindTextChange();
  void SetFocusFrame(bool drawn);
  void SelectRadio(UINT radio);
  void FocusField();
  IFindBarDocument* FindDocument();
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

  CFindBar m_bar;
  CFindBody* m_pBody = nullptr;
  QButtonGroup* m_pRadios = nullptr;
  QLineEdit* m_pEdit = nullptr;
  QPushButton* m_pFindButton = nullptr;
  bool m_bFocusFrame = false;
};
