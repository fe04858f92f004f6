#pragma once
// What the main frame asks of the engine, through the document of its active view. The
// document implements it; a document that does not (or no active view) means no engine to ask.
#include <string>

#include "console/doc_commands.h"
#include "win/types.h"

class IFrameEngine {
 public:
  virtual ~IFrameEngine() = default;
  // Ends the telephony side as Console closes: CTAPILine::ShutDown(1).
  virtual void ShutDownTelephony() = 0;
  // True while the engine waits for a reply in a nested message loop: a close must wait for it.
  virtual bool IsWaitingForReply() const = 0;
  // CCastrelDoc::SendInstantMessage: the text for one station (0 = all); the request's result.
  virtual LRESULT SendInstantMessage(WORD station, const std::string& text) = 0;
  // The pause before a paced blind transfer is over: CTAPILine::OnTransferTimer.
  virtual void OnTransferTimer() = 0;
  // The views' first updates are done: call states are handled from now on.
  virtual void StartCallProcessing() = 0;
  // The enabled and checked state of a menu command by the document's rules; FALSE when the
  // document has no rule for it (the item stays as it is).
  virtual BOOL UpdateCommand(UINT id, COMMANDSTATE* state) { return FALSE; }
};
