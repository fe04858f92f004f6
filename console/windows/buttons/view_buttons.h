#pragma once
// The pane under the incoming calls: the "Destination:" field with the state icon of its number
// and up to twenty picture buttons of call control. Every way of giving these commands ends in
// this view; what each does lives in CButtonCommands, this class is its widgets.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <array>
#include <string>

#include "console/call_control.h"
#include "windows/buttons/button_commands.h"
#include "windows/buttons/button_faces.h"
#include "windows/buttons/buttons_engine.h"
#include "windows/frame/console_pane.h"

class CButtonsBody;

class CViewButtons : public CConsolePane,
                     public IButtonsPane,
                     public IButtonsView,
                     private IButtonsHost {
 public:
  CViewButtons();
  ~CViewButtons() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IButtonsView: the engine's and the call views' reading and setting of the destination.
  void GetDestination(std::string* text) override { *text = m_commands.GetDestination(); }
  std::string GetDestination() { return m_commands.GetDestination(); }
  void SetDestination(const std::string& text) override { m_commands.SetDestination(text); }
  // IButtonsPane
  int GetSelectedLamp() const override { return m_commands.GetSelectedLamp(); }
  void RefreshDestinationIcon() override { m_commands.RefreshDestinationIcon(); }
  // Applies the Held "Park" value to the Park Orbit button while it is shown.
  void EnableParkOrbitButton();

  CButtonCommands& Commands() { return m_commands; }
  // The widgets, for the frame's focus and for tests.
  QLineEdit* GetDestinationEdit() const { return m_pEdit; }
  CPictureButton* GetButton(UINT id) const;
  UINT GetDestinationIconId() const { return m_nIconId; }
  // The tooltip text of a control id (500 to 519); empty for others.
  std::string GetToolTipText(UINT id) const;

  // The body's events.
  void OnSize(int cx);
  void OnSetFocus();
  // A key typed in the view or one of its controls: true when the view took it.
  bool PreTranslateKey(int qtKey, const std::string& text, bool inField);

 private:
  // IButtonsHost
  void Beep() override;
  void ShowDestination(const std::string& text) override;
  void ShowDestinationIcon(UINT iconId) override;
  void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FocusField() override;
  void TypeIntoField(WPARAM c) override;

  // Shows or hides the buttons by their flags and places the shown ones for the width.
  void LayOutButtons(int width);
  void OnOptionChange();
  // The caption and faces of 505 and 512 as the commands keep them.
  void ApplyCaptions();

  CTapiButtonsEngine m_engine;
  CButtonCommands m_commands;
  UINT m_nIconId = IDI_BLANK_STATE;
  QPointer<CButtonsBody> m_pBody;
  QPointer<QLabel> m_pLabel;
  QPointer<QLineEdit> m_pEdit;
  QPointer<QLabel> m_pIcon;
  std::array<QPointer<CPictureButton>, BUTTON_COUNT> m_buttons;
};
