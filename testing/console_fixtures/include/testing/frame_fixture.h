#pragma once
// Console's main frame in the test process: an application whose document answers for the
// engine and counts what the frame asked of it, and panes that keep the messages they got.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"

namespace frame_test {

using console_test::Message;

// The WinPos key as the installation makes it, with a colour in it; removed at the end.
struct WinPosKey {
  WinPosKey() {
    EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "Title Bk", "1,2,3"));
  }
  ~WinPosKey() { win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY); }
  void Set(const char* name, DWORD value) const {
    EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, name, value));
  }
};

// What the frame asked of the engine; it outlives the document, which goes with the frame.
struct EngineRecord {
  int m_nShutDowns = 0;
  int m_nTransferTimers = 0;
  int m_nCallProcessingStarts = 0;
  bool m_bWaiting = false;
  std::vector<std::string> m_sent;
};

class EngineDocument : public CDocument, public IFrameEngine {
 public:
  explicit EngineDocument(EngineRecord& record) : m_record(record) {}
  void ShutDownTelephony() override { ++m_record.m_nShutDowns; }
  bool IsWaitingForReply() const override { return m_record.m_bWaiting; }
  LRESULT SendInstantMessage(WORD station, const std::string& text) override {
    m_record.m_sent.push_back(std::to_string(station) + ":" + text);
    return 7;
  }
  void OnTransferTimer() override { ++m_record.m_nTransferTimers; }
  void StartCallProcessing() override { ++m_record.m_nCallProcessingStarts; }

 private:
  EngineRecord& m_record;
};

// Keeps every message the pane's window got.
template <class Pane>
class Recording : public Pane {
 public:
  using Pane::Pane;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= 0x400) m_got.push_back({message, wParam, lParam});
    return Pane::WindowProc(message, wParam, lParam);
  }
  std::vector<Message> m_got;
};

class RecordingButtons : public Recording<CConsolePane>, public IButtonsPane {
 public:
  RecordingButtons() : Recording(ConsoleView::Buttons) {}
  int GetSelectedLamp() const override { return m_nSelectedLamp; }
  void RefreshDestinationIcon() override { ++m_nRefreshes; }
  int m_nSelectedLamp = -1;
  int m_nRefreshes = 0;
};

class RecordingActive : public Recording<CConsolePane>, public IActivePane {
 public:
  RecordingActive() : Recording<CConsolePane>(ConsoleView::Active) {}
  int GetForwardRowLine(int row) const override { return m_forwardLines[row]; }
  void UpdateForwardLamp(int flag) override { m_flags.push_back(flag); }
  int m_forwardLines[3] = {-1, -1, -1};
  std::vector<int> m_flags;
};

// The frame with recording panes in every cell.
class TestFrame : public CMainFrame {
 protected:
  std::unique_ptr<CConsolePane> NewPane(ConsoleView kind) override {
    switch (kind) {
      case ConsoleView::Buttons: return std::make_unique<RecordingButtons>();
      case ConsoleView::Active: return std::make_unique<RecordingActive>();
      default: return std::make_unique<Recording<CConsolePane>>(kind);
    }
  }
};

template <class Pane = Recording<CConsolePane>>
Pane& PaneOf(CMainFrame& frame, ConsoleView kind) {
  auto* pane = dynamic_cast<Pane*>(frame.GetPane(kind));
  EXPECT_NE(pane, nullptr);
  return *pane;
}

// A started Console whose document is an EngineDocument (or what document makes); message
// boxes are answered from m_answers in turn, then with m_nAnswer, and their texts kept.
struct RunningConsole {
  RunningConsole()
      : RunningConsole(
            [](EngineRecord& engine) { return std::make_unique<EngineDocument>(engine); },
            [] { return std::make_unique<TestFrame>(); }) {}
  RunningConsole(std::function<std::unique_ptr<CDocument>(EngineRecord&)> document,
                 FrameFactory frame)
      : app(CCastrelTemplateClasses{[this, document] { return document(engine); }, std::move(frame),
                                    nullptr}) {
    ui_test::GuiApp();
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      m_asked.push_back(request.text);
      if (m_answers.empty()) return m_nAnswer;
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
  }
  ~RunningConsole() {
    ui::SetMessageBoxHandler(nullptr);
    app.CloseAllDocuments();
    app.ExitInstance();
  }
  bool Start() { return app.InitInstance() && Frame() != nullptr; }
  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
  bool Closed() const { return app.m_pMainWnd == nullptr; }

  EngineRecord engine;
  CCastrelApp app;
  std::deque<int> m_answers;
  int m_nAnswer = IDOK;
  std::vector<std::string> m_asked;
};

}  // namespace frame_test
