/*
 * Declares the adapter that lets the button logic run against a live telephone session, while that
 * logic itself knows only the IButtonsEngine interface. It holds just a reference to the view and
 * reaches everything else from there at the time of each call.
 */
#pragma once
// The buttons' engine in Console: the TAPI session of the view's document, its diversion
// history and speed dials. Without a document (or with one that has no session) every check
// fails and nothing is sent.
#include "windows/buttons/button_commands.h"

// Names are enough here, as the header uses only a reference and a pointer; the full types are
// needed in the source file.
class CView;
class CTAPILine;

// Keeps no copy of session data, so two calls in a row may get different answers if the session
// changes between them.
class CTapiButtonsEngine : public IButtonsEngine {
 public:
  explicit CTapiButtonsEngine(const CView& view) : m_view(view) {}

  bool IsWaitingForReply() const override;
  BOOL HasConnectedCall() const override;
  BOOL CanHold() const override;
  BOOL CanMakeCall(int line) const override;
  BOOL CanRedial() const override;
  BOOL CanCompleteTransfer() const override;
  BOOL CanToggle() const override;
  BOOL IsNewConfMemberAddingPhase() const override;
  BOOL CanPark() const override;
  BOOL CanOrbitPark(int slot) const override;
  BOOL CanCampOn() const override;
  BOOL CanCallback() const override;
  BOOL CanLeaveMessage() const override;
  BOOL CanPage() const override;

  LONG Answer(int callIndex) override;
  LONG Drop(int callIndex) override;
  LONG Hold(const std::string& target) override;
  LONG Unhold(int callIndex) override;
  LONG SwapHold() override;
  LONG MakeCall(int line, const std::string& number, BOOL useNumber) override;
  LONG SetupTransfer(int line, const std::string& target) override;
  LONG CompleteTransfer(int mode) override;
  LONG Conference(const std::string& number) override;
  LONG Park(const std::string& target, int line) override;
  LONG ToggleOrbitPark(int slot, const std::string& orbit) override;
  LONG Redirect(const std::string& destination) override;
  LONG CampOn() override;
  LONG Callback() override;
  LONG LeaveMessage() override;
  LONG ReqDevSpecificPage(BYTE zone) override;
  LONG ReqDevSpecificVMTransfer(const std::string& number) override;
  LONG ReqDevSpecificCallRecordingWithVM(const std::string& number) override;
  LONG ReqDevSpecificOHVA() override;
  std::string GetLastDialled() const override;
  int RedoDiversion() override;

  BOOL IsValidLineIndex(int line) const override;
  std::string GetLineTel(int line) const override;
  UINT GetLineStateBitmap(const std::string& number, int* line) const override;
  std::optional<std::string> GetSpeedDialTel(DWORD key) const override;

 private:
  // Null without a session. It is const yet returns a modifiable session, because both the const
  // checks and the operations go through it.
  CTAPILine* Tapi() const;

  // Not owned; the view must outlive this object.
  const CView& m_view;
};
