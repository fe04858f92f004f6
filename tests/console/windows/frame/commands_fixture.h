#pragma once
// Console's main frame with a document that also answers the frame's commands, and stand-in
// programs in a temporary install folder that note the folder they ran in.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/frame_fixture.h"
#include "testing/temp_root.h"
#include "windows/frame/frame_commands.h"

namespace frame_test {

struct CommandRecord {
  std::vector<UINT> engineCommands;
  std::vector<UINT> statusPanes;
  int reloads = 0;
  int redos = 0;
};

class CommandDocument : public EngineDocument, public IFrameCommands {
 public:
  CommandDocument(EngineRecord& engine, CommandRecord& record)
      : EngineDocument(engine), m_record(record) {}
  BOOL OnEngineCommand(UINT id) override {
    m_record.engineCommands.push_back(id);
    return TRUE;
  }
  void OnDblClkStatusPane(UINT paneId, int) override { m_record.statusPanes.push_back(paneId); }
  LRESULT ReloadOutgoingList() override { return 40 + ++m_record.reloads; }
  int RedoDiversion() override { return ++m_record.redos; }

 private:
  CommandRecord& m_record;
};

// Keeps the commands the pane got as well.
template <class Pane>
class WithCommands : public Pane {
 public:
  using Pane::Pane;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) this->m_got.push_back({message, wParam, lParam});
    return Pane::WindowProc(message, wParam, lParam);
  }
};

class RecordingBLF : public WithCommands<Recording<CConsolePane>>, public IBLFTooltipPane {
 public:
  RecordingBLF() : WithCommands<Recording<CConsolePane>>(ConsoleView::BLF) {}
  void ToggleTooltip() override { ++m_nToggles; }
  int m_nToggles = 0;
};
using CommandPane = WithCommands<Recording<CConsolePane>>;
using CommandButtons = WithCommands<RecordingButtons>;

class CommandFrame : public CMainFrame {
 protected:
  std::unique_ptr<CConsolePane> NewPane(ConsoleView kind) override {
    switch (kind) {
      case ConsoleView::Buttons: return std::make_unique<CommandButtons>();
      case ConsoleView::BLF: return std::make_unique<RecordingBLF>();
      default: return std::make_unique<CommandPane>(kind);
    }
  }
};

// A started Console whose document answers the frame's commands into record.
struct CommandConsole : RunningConsole {
  CommandConsole()
      : RunningConsole(
            [this](EngineRecord& engine) {
              return std::make_unique<CommandDocument>(engine, record);
            },
            [] { return std::make_unique<CommandFrame>(); }) {}
  // Lets posted messages run.
  void Settle() {
    int ticks = 0;
    ui_test::PumpUntil([&] { return ++ticks > 3; }, 200);
  }
  void Command(UINT id) {
    Frame()->SendMessage(WM_COMMAND, id, 0);
    Settle();
  }

  CommandRecord record;
};

// An install folder whose programs write the folder they run in to "<name>.ran".
struct InstallFolder {
  InstallFolder() : folder(testing_support::MakeTempDir("install")) {
    // Blanks around the folder, as an installer may leave them.
    EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "PATH",
                                    " " + folder.string() + " "));
  }
  ~InstallFolder() { win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY); }
  void AddProgram(const std::string& name) const {
    const auto program = folder / name;
    const std::string marker = (folder / (name + ".ran")).string();
    std::ofstream(program) << "#!/bin/sh\npwd > '" << marker << ".tmp'; mv '" << marker << ".tmp' '"
                           << marker << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  // The folder the program ran in, empty when it did not run within the limit.
  std::string RanIn(const std::string& name, std::chrono::milliseconds limit) const {
    const auto marker = folder / (name + ".ran");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(marker)) {
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string line;
    std::getline(std::ifstream(marker), line);
    return line;
  }

  std::filesystem::path folder;
};

}  // namespace frame_test
