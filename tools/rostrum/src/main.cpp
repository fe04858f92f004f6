// Rostrum: reports and statistics over the call log that Console writes. It takes no arguments
// of its own; Qt's are taken.
#include <QApplication>
#include <string>

#include "rostrum/data_environment.h"
#include "rostrum/main_window.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "rostrum",
    "Usage: rostrum [Qt options]\n"
    "Reports and statistics over the call log Console writes (the \"OrlenDesk Call Log\" data\n"
    "source). Qt's own options (such as -platform NAME) are taken.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  rostrum::frmMDIMain window(rostrum::DataEnvironment1::Instance());
  window.show();
  return app.exec();
}
