/*
 * Forwards the buttons' questions and commands to the TAPI session behind the view's document.
 * Each call finds the session afresh through Tapi() and hands it to Ask for a check or to Send for
 * an operation, which supply the answer when there is no session. The lookups at the end read the
 * line table and the speed dials directly, so they test the index or record before using it.
 * Nothing is cached here, so there is no state to keep in step with the document.
 */
#include "windows/buttons/buttons_engine.h"

#include "console/castrel_doc.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "ui/app.h"
#include "windows/blf/blf_document.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/lamp_state.h"

namespace {

// A check on the session; FALSE without one.
template <class Check>
BOOL Ask(const CTAPILine* tapi, Check check) {
  // The check sees a const session, so a predicate cannot start an operation through it.
  return tapi ? check(*tapi) : FALSE;
}

// An operation on the session; -1 (nothing sent) without one.
template <class Operation>
LONG Send(CTAPILine* tapi, Operation operation) {
  // The operation runs before Send returns, which is why the callers' lambdas may capture their
  // parameters by reference.
  return tapi ? operation(*tapi) : -1;
}

}  // namespace

// The cast asks whether the document offers a session at all: a null document and one of another
// type both end as nullptr. The pointer is fetched for each call and not stored, so a changed
// document or session is picked up by the next call.
CTAPILine* CTapiButtonsEngine::Tapi() const {
  auto* document = dynamic_cast<IConsoleDocument*>(m_view.GetDocument());
  return document ? document->GetTapiLine() : nullptr;
}

// No session counts as not waiting. A command is then not held back by this test, but its checks
// answer FALSE and its operation returns -1.
bool CTapiButtonsEngine::IsWaitingForReply() const {
  const CTAPILine* tapi = Tapi();
  return tapi && tapi->IsWaitingForReply();
}

BOOL CTapiButtonsEngine::HasConnectedCall() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.HasConnectedCall(); });
}
BOOL CTapiButtonsEngine::CanHold() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanHold(); });
}
BOOL CTapiButtonsEngine::CanMakeCall(int line) const {
  return Ask(Tapi(), [line](const CTAPILine& t) { return t.CanMakeCall(line); });
}
BOOL CTapiButtonsEngine::CanRedial() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanRedial(); });
}
BOOL CTapiButtonsEngine::CanCompleteTransfer() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanCompleteTransfer(); });
}
BOOL CTapiButtonsEngine::CanToggle() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanToggle(); });
}
BOOL CTapiButtonsEngine::IsNewConfMemberAddingPhase() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.IsNewConfMemberAddingPhase(); });
}
BOOL CTapiButtonsEngine::CanPark() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanPark(); });
}
BOOL CTapiButtonsEngine::CanOrbitPark(int slot) const {
  return Ask(Tapi(), [slot](const CTAPILine& t) { return t.CanOrbitPark(slot); });
}
BOOL CTapiButtonsEngine::CanCampOn() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanCampOn(); });
}
BOOL CTapiButtonsEngine::CanCallback() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanCallback(); });
}
BOOL CTapiButtonsEngine::CanLeaveMessage() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanLeaveMessage(); });
}
BOOL CTapiButtonsEngine::CanPage() const {
  return Ask(Tapi(), [](const CTAPILine& t) { return t.CanPage(); });
}

// Like the operations below, passes on the session's own result and does not consult the matching
// Can... predicate first; asking is up to the caller.
LONG CTapiButtonsEngine::Answer(int callIndex) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Answer(callIndex); });
}
LONG CTapiButtonsEngine::Drop(int callIndex) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Drop(callIndex); });
}
LONG CTapiButtonsEngine::Hold(const std::string& target) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Hold(target); });
}
LONG CTapiButtonsEngine::Unhold(int callIndex) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Unhold(callIndex); });
}
LONG CTapiButtonsEngine::SwapHold() {
  return Send(Tapi(), [](CTAPILine& t) { return t.SwapHold(); });
}
LONG CTapiButtonsEngine::MakeCall(int line, const std::string& number, BOOL useNumber) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.MakeCall(line, number, useNumber); });
}
LONG CTapiButtonsEngine::SetupTransfer(int line, const std::string& target) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.SetupTransfer(line, target); });
}
LONG CTapiButtonsEngine::CompleteTransfer(int mode) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.CompleteTransfer(mode); });
}
LONG CTapiButtonsEngine::Conference(const std::string& number) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Conference(number); });
}
LONG CTapiButtonsEngine::Park(const std::string& target, int line) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Park(target, line); });
}
LONG CTapiButtonsEngine::ToggleOrbitPark(int slot, const std::string& orbit) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.ToggleOrbitPark(slot, orbit); });
}
LONG CTapiButtonsEngine::Redirect(const std::string& destination) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.Redirect(destination); });
}
LONG CTapiButtonsEngine::CampOn() {
  return Send(Tapi(), [](CTAPILine& t) { return t.CampOn(); });
}
LONG CTapiButtonsEngine::Callback() {
  return Send(Tapi(), [](CTAPILine& t) { return t.Callback(); });
}
LONG CTapiButtonsEngine::LeaveMessage() {
  return Send(Tapi(), [](CTAPILine& t) { return t.LeaveMessage(); });
}
LONG CTapiButtonsEngine::ReqDevSpecificPage(BYTE zone) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.ReqDevSpecificPage(zone); });
}
LONG CTapiButtonsEngine::ReqDevSpecificVMTransfer(const std::string& number) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.ReqDevSpecificVMTransfer(number); });
}
LONG CTapiButtonsEngine::ReqDevSpecificCallRecordingWithVM(const std::string& number) {
  return Send(Tapi(), [&](CTAPILine& t) { return t.ReqDevSpecificCallRecordingWithVM(number); });
}
LONG CTapiButtonsEngine::ReqDevSpecificOHVA() {
  return Send(Tapi(), [](CTAPILine& t) { return t.ReqDevSpecificOHVA(); });
}

// Returns a copy, empty when there is no session, so a caller cannot tell that case from a session
// with nothing dialled yet.
std::string CTapiButtonsEngine::GetLastDialled() const {
  const CTAPILine* tapi = Tapi();
  return tapi ? tapi->m_strLastDialled : std::string();
}

// Repeating is done by the document and not by the session, hence the cast to the concrete class.
// Any other document gives 0, the same answer as nothing to repeat.
int CTapiButtonsEngine::RedoDiversion() {
  auto* document = dynamic_cast<CCastrelDoc*>(m_view.GetDocument());
  return document ? document->RedoDiversion() : 0;
}

BOOL CTapiButtonsEngine::IsValidLineIndex(int line) const {
  return Ask(Tapi(), [line](const CTAPILine& t) { return t.IsValidLine(line); });
}

// The index is tested before the table is read: a negative one cast to size_t would become a huge
// offset.
std::string CTapiButtonsEngine::GetLineTel(int line) const {
  const CTAPILine* tapi = Tapi();
  if (!tapi || !tapi->IsValidLine(line)) return std::string();
  return tapi->m_pLines[static_cast<std::size_t>(line)].strAddress;
}

// A non-negative *line is taken as it is and the number is then ignored; a negative one, or a null
// pointer, leads to a search by number. If a given index is no longer valid there is no second
// search in the same call: *line becomes -1 and the blank icon is returned, so the next call with
// that variable searches by number.
UINT CTapiButtonsEngine::GetLineStateBitmap(const std::string& number, int* line) const {
  const CTAPILine* tapi = Tapi();
  int found = line ? *line : -1;
  if (tapi && found < 0) found = tapi->FindLineByTel(number);
  // Also catches a failed search, since the index found is validated like one passed in.
  if (!tapi || !tapi->IsValidLine(found)) {
    if (line) *line = -1;
    return IDI_BLANK_STATE;
  }
  if (line) *line = found;
  return LampCardIconId(CBLFLamps::LineState(tapi->m_pLines[static_cast<std::size_t>(found)]));
}

// An empty optional means that the record is missing; a record whose number is blank still returns
// a string, an empty one. The text is copied, so the result does not depend on the record staying
// in the list.
std::optional<std::string> CTapiButtonsEngine::GetSpeedDialTel(DWORD key) const {
  auto* document = dynamic_cast<IBLFViewDocument*>(m_view.GetDocument());
  const CSpeedDialRecord* record = document ? document->GetSpeedDials().FindByKey(key) : nullptr;
  if (!record) return std::nullopt;
  return record->strTel;
}
