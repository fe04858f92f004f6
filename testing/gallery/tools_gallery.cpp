// Saves a PNG of each tool's windows into the folder given, and appends a line per picture
// ("file<TAB>window") to its index.txt: Rostrum's main window with each report window, its About
// box, Gristmill's first dialog and every wizard page, Wrenfield's main window. Run in the root
// Console ran in, so that the call log and the phone book are there.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMdiSubWindow>
#include <QTextStream>
#include <cstdio>
#include <string>
#include <vector>

#include "gristmill/gristmill_dlg.h"
#include "gristmill/pages.h"
#include "rostrum/data_environment.h"
#include "rostrum/forms.h"
#include "rostrum/main_window.h"
#include "ui/strings.h"
#include "wrenfield/main_window.h"

namespace {

void Settle() {
  for (int round = 0; round < 5; ++round) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
  }
}

class Pictures {
 public:
  explicit Pictures(QString folder) : m_folder(std::move(folder)) {}
  ~Pictures() {
    QFile index(m_folder + QStringLiteral("/index.txt"));
    if (!index.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&index);
    for (const QString& row : m_rows) out << row << '\n';
  }
  void Save(QWidget* widget, const QString& file, const QString& what) {
    Settle();
    const bool saved = widget && widget->grab().save(m_folder + '/' + file + ".png", "PNG");
    m_rows.push_back(file + ".png\t" + what + (saved ? QString() : QStringLiteral(" (not saved)")));
  }
  int Failures() const {
    int failures = 0;
    for (const QString& row : m_rows) failures += row.endsWith(QStringLiteral("(not saved)"));
    return failures;
  }

 private:
  QString m_folder;
  std::vector<QString> m_rows;
};

void Rostrum(Pictures& pictures) {
  rostrum::frmMDIMain window(rostrum::DataEnvironment1::Instance());
  window.show();
  pictures.Save(&window, "rostrum-main", "Rostrum: main window \"" + window.windowTitle() + '"');
  // Each window as it opens, then after Run over today's calls.
  for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
    window.resize(size);
    const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
    for (const char* form : {"frmStat", "frmTotal", "frmInbound", "frmOutbound", "frmTrunk",
                             "frmStation", "frmDID", "frmTel", "frmXfer"}) {
      rostrum::PeriodForm* child = window.ShowChild(form);
      if (!child) continue;
      child->cmdLookup()->click();
      QMdiSubWindow* sub = window.MdiArea()->activeSubWindow();
      pictures.Save(&window, QStringLiteral("rostrum-%1%2").arg(form, suffix),
                    QStringLiteral("Rostrum: %1 window \"%2\" after Run, main window %3x%4")
                        .arg(form, sub ? sub->windowTitle() : QString())
                        .arg(size.width())
                        .arg(size.height()));
      window.MdiArea()->closeAllSubWindows();
    }
  }
  rostrum::dlgAbout about;
  if (about.Create())
    pictures.Save(about.GetWidget(), "rostrum-about",
                  "Rostrum: About box \"" + about.GetWidget()->windowTitle() + '"');
}

// A small sheet for the pages that show one.
void GiveWorkbook(gristmill::WizardState& state) {
  state.excel = std::make_unique<excel::Application>();
  state.workbook = state.excel->Workbooks().Add();
  state.worksheet = state.workbook->Worksheets().Item(1).value;
  excel::ValueArray rows(3, 4);
  const char* cells[3][4] = {{"Name", "Company", "Telephone", "Mobile"},
                             {"Ann Archer", "Harborline", "01632960123", "07700900123"},
                             {"Bob Brewer", "Quayside Ltd", "01632960456", "07700900456"}};
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 4; ++column)
      rows.Set(row + 1, column + 1, excel::Value::Text(cells[row][column]));
  if (auto range = state.worksheet->Range("A1", "D3")) {
    range.value.SetValue(rows);
    state.range = range.value;
    state.hasRange = true;
  }
}

void Gristmill(Pictures& pictures) {
  gristmill::CGristmillDlg dialog;
  if (!dialog.Create()) return;
  dialog.GetWidget()->show();
  pictures.Save(dialog.GetWidget(), "gristmill-main",
                "Gristmill: first dialog \"" + dialog.GetWidget()->windowTitle() + '"');
  GiveWorkbook(dialog.State());
  using namespace gristmill;
  for (const UINT id :
       {IDD_OPEN_XLS, IDD_SELECT_WS, IDD_SELECT_RANGE, IDD_MATCH_COL, IDD_SELECT_PBOOK, IDD_FINISH,
        IDD_SELECT_TABLE, IDD_SELECT_XLS, IDD_FINISH2}) {
    auto page = MakePage(&dialog, id);
    if (!page || !page->Create()) continue;
    pictures.Save(page->GetWidget(), QStringLiteral("gristmill-page-%1").arg(id),
                  QStringLiteral("Gristmill: wizard page %1 \"%2\"")
                      .arg(id)
                      .arg(page->GetWidget()->windowTitle()));
    page->GetWidget()->hide();
  }
  dialog.GetWidget()->hide();
}

void Wrenfield(Pictures& pictures) {
  wrenfield::frmMain window;
  window.show();
  window.LoadTableList();
  pictures.Save(&window, "wrenfield-main",
                "Wrenfield: main window \"" + window.windowTitle() + '"');
}

}  // namespace

// Each tool's string table is ":/strings/en.txt": only the tool being pictured keeps its own.
static void UseStringsOf(const char* tool) {
  Q_CLEANUP_RESOURCE(rostrum);
  Q_CLEANUP_RESOURCE(gristmill);
  Q_CLEANUP_RESOURCE(wrenfield);
  const std::string name = tool;
  if (name == "rostrum") Q_INIT_RESOURCE(rostrum);
  if (name == "gristmill") Q_INIT_RESOURCE(gristmill);
  if (name == "wrenfield") Q_INIT_RESOURCE(wrenfield);
  ui::SetStringLanguage("en");
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Usage: harborline-gallery-tools FOLDER\n");
    return 2;
  }
  Pictures pictures(QString::fromLocal8Bit(argv[1]));
  UseStringsOf("rostrum");
  Rostrum(pictures);
  UseStringsOf("gristmill");
  Gristmill(pictures);
  UseStringsOf("wrenfield");
  Wrenfield(pictures);
  return pictures.Failures() == 0 ? 0 : 1;
}
