#pragma once
// Console's document as the framework holds it: the engine's document (start, stop, call table,
// call log, commands) with the session's events pumped by the GUI loop, and the engine side the
// main frame and the call views ask for.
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
  LRESULT SendInstantMessage(WORD station, const std::string& text) override {
    return CCastrelDoc::SendInstantMessage(station, text);
  }
  void OnTransferTimer() override { GetTapiLine()->OnTransferTimer(); }
  void StartCallProcessing() override { CCastrelDoc::StartCallProcessing(); }
  BOOL OnDocumentCommand(UINT id) override { return CCastrelDoc::OnCommand(id); }

 protected:
  void SetDocumentTitle(const std::string& title) override;
  void SetFrameTitle(const std::string& title) override;
  void ActivateMainWindow() override;

 private:
  std::unique_ptr<CTapiEventPump> m_pEvents;
  bool m_bShutDown = false;
};
