#pragma once
// Console's document as the framework holds it: the engine's document (start, stop, call table,
// call log) with the session's events pumped by the GUI loop, and the engine side the main frame
// and the call views ask for.
#include <memory>
#include <string>

#include "console/castrel_doc.h"
#include "ui/app.h"
#include "windows/app/tapi_events.h"
#include "windows/frame/frame_engine.h"

class CCastrelDocument : public CDocument, public CCastrelDoc, public IFrameEngine {
 public:
  explicit CCastrelDocument(IConsoleUi& ui);
  ~CCastrelDocument() override;

  // The engine's title becomes the framework's.
  BOOL OnNewDocument() override;
  using CDocument::GetTitle;

  // IFrameEngine
  void ShutDownTelephony() override;
  bool IsWaitingForReply() const override { return GetTapiLine()->IsWaitingForReply(); }
  // The instant-message request goes out through the device-specific requests; until a link
  // takes it, 1: not sent.
  LRESULT SendInstantMessage(WORD station, const std::string& text) override;
  void OnTransferTimer() override { GetTapiLine()->OnTransferTimer(); }
  void StartCallProcessing() override;

 private:
  std::unique_ptr<CTapiEventPump> m_pEvents;
  bool m_bShutDown = false;
};
