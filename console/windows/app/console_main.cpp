// The console program.
#include <QApplication>
#include <string>

#include "win/program_options.h"
#include "windows/app/castrel_app.h"
#include "windows/app/castrel_document.h"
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

  // The document starts the engine (TAPI, lines, databases) with the application's ways of
  // showing things; the frame makes its views itself.
  CCastrelApp app(CCastrelTemplateClasses{
      [&app] { return std::make_unique<CCastrelDocument>(app.GetUi()); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  });
  CStopSignals stopSignals([&app](int signal) { app.OnStopSignal(signal); });
  return ui::RunApplicationInProcess(app);
}
