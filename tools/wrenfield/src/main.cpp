// Wrenfield: turns one phone-book table into an outgoing BLF group of Console. Console starts it
// with no arguments.
#include <QApplication>
#include <string>

#include "win/program_options.h"
#include "wrenfield/main_window.h"

int main(int argc, char** argv) {
  const win::ProgramUsage usage{"wrenfield", "Usage: wrenfield\n"};
  if (auto answered = win::AnswerStandardOption(argc, argv, usage)) return *answered;
  if (argc > 1) return win::RefuseArguments(usage, std::string("takes no arguments: ") + argv[1]);
  QApplication app(argc, argv);
  wrenfield::frmMain window;
  window.show();
  window.LoadTableList();
  return app.exec();
}
