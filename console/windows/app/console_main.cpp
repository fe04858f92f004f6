// The console program.
#include <QApplication>
#include <string>

#include "win/program_options.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"
#include "windows/app/stop_signals.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "console",
    "Usage: console [Qt options]\n"
    "Harborline Operator, the operator console. A second start raises the running Console.\n"
    "Qt's own options (such as -platform NAME, -style NAME, -display DISPLAY) are taken.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  QApplication qtApp(argc, argv);  // takes Qt's own options out of argv
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  qtApp.setQuitOnLastWindowClosed(false);

  // The document's start (TAPI, lines, databases) and the first view join the template with
  // their own classes; until then the frame opens on a plain document with no views.
  CCastrelApp app(CCastrelTemplateClasses{
      [] { return std::make_unique<CDocument>(); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  });
  CStopSignals stopSignals([&app](int signal) { app.OnStopSignal(signal); });
  return ui::RunApplicationInProcess(app);
}
