// Saves a PNG of each tool's windows into the folder given, on a 1024x768 and on a 1920x1080
// screen, and appends a line per picture ("file<TAB>window") to its index.txt: Rostrum's main
// window with each report window, its About box, Gristmill's first dialog and every wizard page,
// Wrenfield's main window. Run in the root Console ran in, so that the call log and the phone book
// are there.
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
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
  // Every picture's file and name carry the screen's size.
  Pictures(QString folder, QString screen)
      : m_folder(std::move(folder)), m_screen(std::move(screen)) {}
  ~Pictures() {
    QFile index(m_folder + QStringLiteral("/index.txt"));
    if (!index.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&index);
    for (const QString& row : m_rows) out << row << '\n';
  }
  void Save(QWidget* widget, const QString& file, const QString& what) {
    Settle();
    const QString name = file + '-' + m_screen + ".png";
    const bool saved = widget && widget->grab().save(m_folder + '/' + name, "PNG");
    m_rows.push_back(name + '\t' + what + " on a " + m_screen + " screen" +
                     (saved ? QString() : QStringLiteral(" (not saved)")));
  }
  int Failures() const {
    int failures = 0;
    for (const QString& row : m_rows) failures += row.endsWith(QStringLiteral("(not saved)"));
    return failures;
  }

 private:
  QString m_folder;
  QString m_screen;
  std::vector<QString> m_rows;
};

void Rostrum(Pictures& pictures) {
  rostrum::frmMDIMain window(rostrum::DataEnvironment1::Instance());
  window.show();
  pictures.Save(&window, "rostrum-main", "Rostrum: main window \"" + window.windowTitle() + '"');
  // Each window after Run over today's calls, in the main window as it has grown to hold it.
  for (const char* form : {"frmStat", "frmTotal", "frmInbound", "frmOutbound", "frmTrunk",
                           "frmStation", "frmDID", "frmTel", "frmXfer"}) {
    rostrum::PeriodForm* child = window.ShowChild(form);
    if (!child) continue;
    child->cmdLookup()->click();
    QMdiSubWindow* sub = window.MdiArea()->activeSubWindow();
    pictures.Save(&window, QStringLiteral("rostrum-%1").arg(form),
                  QStringLiteral("Rostrum: %1 window \"%2\" after Run")
                      .arg(form, sub ? sub->windowTitle() : QString()));
    window.MdiArea()->closeAllSubWindows();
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
  state.tableName = "Customers";
  state.exportFile = "/home/operator/Customers.xlsx";
}

void DamagedWorkbook(Pictures& pictures, gristmill::CGristmillDlg& dialog);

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
    // The sheet page as after a click on the sheet, with its sample.
    if (auto* sheets = qobject_cast<QListWidget*>(page->GetDlgItem(1006));
        id == IDD_SELECT_WS && sheets && sheets->count() > 0) {
      sheets->setCurrentRow(0);
      emit sheets->itemClicked(sheets->item(0));
    }
    pictures.Save(page->GetWidget(), QStringLiteral("gristmill-page-%1").arg(id),
                  QStringLiteral("Gristmill: wizard page %1 \"%2\"")
                      .arg(id)
                      .arg(page->GetWidget()->windowTitle()));
    page->GetWidget()->hide();
  }
  DamagedWorkbook(pictures, dialog);
  dialog.GetWidget()->hide();
}

// The first page given a file that is no workbook: the box that says why it cannot be opened,
// pictured while it is open and then closed.
void DamagedWorkbook(Pictures& pictures, gristmill::CGristmillDlg& dialog) {
  auto page = gristmill::MakePage(&dialog, gristmill::IDD_OPEN_XLS);
  auto* edit = page && page->Create() ? qobject_cast<QLineEdit*>(page->GetDlgItem(1000)) : nullptr;
  if (!edit) return;
  const QString damaged = QDir::temp().filePath(QStringLiteral("gallery-damaged.xlsx"));
  std::ofstream(damaged.toStdString()) << "PK\x03\x04 not a workbook";
  edit->setText(damaged);
  page->GetWidget()->show();
  QTimer::singleShot(300, [&pictures] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      pictures.Save(box, "gristmill-box-damaged-file",
                    "Gristmill: the box for a damaged workbook \"" + box->windowTitle() + '"');
      box->reject();
    }
  });
  page->OnNext();
  page->GetWidget()->hide();
  QFile::remove(damaged);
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

// Runs the gallery again for each screen size, on an offscreen screen of that size.
static int EachScreen(const char* folder) {
  int failed = 0;
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
    const std::string config = std::string(folder) + "/screen-" + std::to_string(width) + ".json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": "
                          << width << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    const std::string platform = "offscreen:configfile=" + config;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height);
    const pid_t child = fork();
    if (child == 0) {
      setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
      execl("/proc/self/exe", "harborline-gallery-tools", folder, screen.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    failed |= child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
              WEXITSTATUS(status) != 0;
    std::remove(config.c_str());
  }
  return failed ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc == 2) return EachScreen(argv[1]);
  if (argc != 3) {
    std::fprintf(stderr, "Usage: harborline-gallery-tools FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  Pictures pictures(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  UseStringsOf("rostrum");
  Rostrum(pictures);
  UseStringsOf("gristmill");
  Gristmill(pictures);
  UseStringsOf("wrenfield");
  Wrenfield(pictures);
  return pictures.Failures() == 0 ? 0 : 1;
}
