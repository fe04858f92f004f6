// Gristmill: moves contacts between workbooks and the phone-book tables of a phone-book database,
// one import or one export per start. It takes no arguments.
#include <QApplication>
#include <string>

#include "gristmill/gristmill_dlg.h"
#include "win/program_options.h"

namespace {

const win::ProgramUsage kUsage{"gristmill", "Usage: gristmill\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kUsage)) return *answered;
  if (argc > 1) return win::RefuseArguments(kUsage, std::string("takes no arguments: ") + argv[1]);
  QApplication app(argc, argv);
  if (gristmill::RefuseBesideClientProgram() || gristmill::ActivatePreviousInstance() ||
      !gristmill::RegisterWizardClass())
    return 0;
  {
    gristmill::CGristmillDlg dialog;
    dialog.DoModal();
  }
  UnregisterClass(gristmill::kWizardWindowClass);
  return 0;
}
