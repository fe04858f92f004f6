/*
 * Runs the wizard's start dialog and steers the import and export runs from it. The user picks a
 * database, Import or Export opens it and shows the first page, and from then on pages post their
 * template id back with WMUSER_WIZARD_NEXT or WMUSER_WIZARD_BACK; OnNext and OnBack choose what
 * follows. Pages leave their choices in m_state, which the finishing step reads after the page
 * windows are gone. The start-up functions guard against a second instance and have to run before
 * the dialog is constructed. Cleanup releases pages, Excel and database in that order.
 */
#include "gristmill/gristmill_dlg.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cctype>

#include "gristmill/about_dlg.h"
#include "gristmill/export_engine.h"
#include "gristmill/import_engine.h"
#include "gristmill/pages.h"
#include "ui/strings.h"
#include "win/debug.h"

namespace gristmill {

namespace {

constexpr int IDC_PHONEBOOK = 1030;
constexpr int IDC_BROWSE_PHONEBOOK = 1031;
constexpr int IDC_IMPORT = 1002;
constexpr int IDC_EXPORT = 1003;

const char* PageName(UINT id) {
  switch (id) {
    case IDD_OPEN_XLS: return "IDD_OPEN_XLS";
    case IDD_SELECT_WS: return "IDD_SELECT_WS";
    case IDD_SELECT_RANGE: return "IDD_SELECT_RANGE";
    case IDD_MATCH_COL: return "IDD_MATCH_COL";
    case IDD_SELECT_PBOOK: return "IDD_SELECT_PBOOK";
    case IDD_FINISH: return "IDD_FINISH";
    case IDD_SELECT_XLS: return "IDD_SELECT_XLS";
    case IDD_SELECT_TABLE: return "IDD_SELECT_TABLE";
    case IDD_FINISH2: return "IDD_FINISH2";
    default: return "?";
  }
}

void Trace(const std::string& text) { OutputDebugString(text.c_str()); }

constexpr const char* kClientWindowClass = "QuenvaleControlClass";

}  // namespace

// True means the caller must end the program: a window of the other class exists and the user has
// been told.
bool RefuseBesideClientProgram() {
  if (!FindWindow(kClientWindowClass)) return false;
  MessageBox(nullptr, ui::LoadString(10068), "Gristmill", MB_ICONHAND);
  return true;
}

// Finds a running wizard by its window class, which is why RegisterWizardClass gives the dialog a
// class of its own. True means the caller should quit.
bool ActivatePreviousInstance() {
  const HWND previous = FindWindow(kWizardWindowClass);
  if (!previous) return false;
  if (IsIconic(previous)) ShowWindow(previous, SW_RESTORE);
  // The last active popup, such as an open message box, comes to the front; without one this is
  // the window itself.
  SetForegroundWindow(GetLastActivePopup(previous));
  return true;
}

bool RegisterWizardClass() {
  WNDCLASS wizardClass;
  wizardClass.lpszClassName = kWizardWindowClass;
  if (!RegisterClass(&wizardClass)) {
    Trace("[Gristmill] failed to register this class\n");
    return false;
  }
  Trace("[Gristmill] class registered\n");
  return true;
}

CGristmillDlg::CGristmillDlg() : CDialog(102) {
  SetWindowText(ui::LoadString(IDS_CAPTION));
  // Without a registered class the dialog keeps its default one.
  if (IsClassRegistered(kWizardWindowClass)) SetWindowClass(kWizardWindowClass);
}

CGristmillDlg::~CGristmillDlg() { Cleanup(); }

int CGristmillDlg::Message(UINT textId, UINT type) {
  return MessageBoxFromIds(GetSafeHwnd(), textId, type, IDS_CAPTION);
}

// Adds Excel's reason as a second paragraph, made into a sentence: a status text "file not found"
// would end up as "File not found."
int CGristmillDlg::Message(UINT textId, excel::Status reason, UINT type) {
  std::string why = excel::StatusText(reason);
  if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  return MessageBox(GetSafeHwnd(), ui::LoadString(textId) + "\n\n" + why + ".",
                    ui::LoadString(IDS_CAPTION), type);
}

QDialog* CGristmillDlg::CreateDialogWidget() {
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(
      new QLabel("Start Excel Import/Export Wizard.\nImport Excel sheets into a phonebook table of "
                 "a Harborline CTI "
                 "product, or export a phonebook table into an Excel file.",
                 dialog));
  layout->addWidget(new QLabel("Select a phonebook file:", dialog));
  auto* row = new QHBoxLayout;
  auto* path = new QLineEdit(dialog);
  path->setObjectName(QString::number(IDC_PHONEBOOK));
  path->setReadOnly(true);
  row->addWidget(path);
  const HWND hwnd = GetSafeHwnd();
  row->addWidget(ui::MakeCommandButton(dialog, "...", IDC_BROWSE_PHONEBOOK, hwnd));
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui::MakeCommandButton(dialog, "Import", IDC_IMPORT, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "Export", IDC_EXPORT, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "Cancel", IDCANCEL, hwnd));
  layout->addLayout(buttons);
  return dialog;
}

BOOL CGristmillDlg::OnInitDialog() {
  QWidget* dialog = GetWidget();
  // The window manager owns the title bar's menu, so the dialog's own menu stands in for the
  // system menu.
  if (const std::string about = ui::LoadString(IDS_ABOUTBOX); !about.empty()) {
    auto* separator = new QAction(dialog);
    separator->setSeparator(true);
    auto* item = new QAction(QString::fromStdString(about), dialog);
    item->setObjectName(QString::number(IDM_ABOUTBOX));
    const HWND hwnd = GetSafeHwnd();
    // Posting the command sends the menu choice through WindowProc to OnSysCommand, as a
    // system-menu entry would go. The handle is captured by value, so the action does not hold the
    // dialog object.
    QObject::connect(item, &QAction::triggered, dialog,
                     [hwnd] { ::PostMessage(hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); });
    dialog->addActions({separator, item});
    dialog->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  dialog->setWindowIcon(ProgramIcon());
  m_state = WizardState{};
  m_state.excel = std::make_unique<excel::Application>();
  return TRUE;
}

BOOL CGristmillDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (wParam & 0xFFFF) {
    case IDC_BROWSE_PHONEBOOK: OnBrowsePhoneBook(); return TRUE;
    case IDC_IMPORT: OnImport(); return TRUE;
    case IDC_EXPORT: OnExport(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CGristmillDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_WIZARD_NEXT: OnNext(static_cast<UINT>(wParam)); return 0;
    case WMUSER_WIZARD_BACK: OnBack(static_cast<UINT>(wParam)); return 0;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;
    default: return CDialog::WindowProc(message, wParam, lParam);
  }
}

void CGristmillDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of a WM_SYSCOMMAND id itself, so they are masked off before
  // comparing.
  if ((nID & 0xFFF0) != IDM_ABOUTBOX) {
    CDialog::WindowProc(WM_SYSCOMMAND, nID, lParam);
    return;
  }
  CAboutDlg about(GetSafeHwnd());
  about.DoModal();
}

void CGristmillDlg::OnBrowsePhoneBook() {
  const QString file = QFileDialog::getOpenFileName(GetWidget(), {}, {}, "Access files (*.mdb)");
  if (file.isEmpty()) return;
  static_cast<QLineEdit*>(GetDlgItem(IDC_PHONEBOOK))->setText(file.trimmed());
}

// Results: 0 is success; kNoPhoneBookFile leaves the dialog open for another try; any other value
// is itself the string id of the error, and the wizard closes after showing it.
bool CGristmillDlg::OpenPhoneBook() {
  const auto* edit = static_cast<QLineEdit*>(GetDlgItem(IDC_PHONEBOOK));
  const int result = m_database.OpenPhoneBook(edit ? edit->text().toStdString() : std::string());
  if (result == 0) return true;
  if (result == kNoPhoneBookFile) {
    Message(10070, MB_ICONEXCLAMATION);
    return false;
  }
  Message(static_cast<UINT>(result), MB_ICONEXCLAMATION);
  PostMessage(WM_CLOSE);
  return false;
}

void CGristmillDlg::OnImport() {
  if (!OpenPhoneBook()) return;
  if (Message(10002, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    Message(10009, MB_ICONEXCLAMATION);
    PostMessage(WM_CLOSE);
    return;
  }
  ShowPage(IDD_OPEN_XLS);
}

void CGristmillDlg::OnExport() {
  if (!OpenPhoneBook()) return;
  ShowPage(IDD_SELECT_TABLE);
}

CWizardPage* CGristmillDlg::Page(UINT id) const {
  const auto it = m_pages.find(id);
  return it == m_pages.end() ? nullptr : it->second.get();
}

// Pages are made on first use and kept in m_pages. One that still has a window was only hidden and
// comes back with its entries; one whose window was destroyed is created again by the same object,
// so its OnInitDialog must reset what it fills.
void CGristmillDlg::ShowPage(UINT id) {
  auto& page = m_pages[id];
  if (!page) page = MakePage(this, id);
  if (!page->GetSafeHwnd()) {
    if (!page->Create()) return;
  } else {
    page->ShowWindow(SW_SHOW);
  }
  ShowWindow(SW_HIDE);
}

void CGristmillDlg::OnNext(UINT id) {
  Trace(std::string("[Gristmill] OnNext from ") + PageName(id) + "\n");
  switch (id) {
    case IDD_OPEN_XLS: ShowPage(IDD_SELECT_WS); break;
    case IDD_SELECT_WS: ShowPage(IDD_SELECT_RANGE); break;
    case IDD_SELECT_RANGE: ShowPage(IDD_MATCH_COL); break;
    case IDD_MATCH_COL: ShowPage(IDD_SELECT_PBOOK); break;
    case IDD_SELECT_PBOOK: ShowPage(IDD_FINISH); break;
    case IDD_FINISH: FinishImport(); break;
    case IDD_SELECT_TABLE: ShowPage(IDD_SELECT_XLS); break;
    case IDD_SELECT_XLS: ShowPage(IDD_FINISH2); break;
    case IDD_FINISH2: FinishExport(); break;
    default: break;
  }
}

// The first page of each run has no entry in the map, so Back from it does nothing.
void CGristmillDlg::OnBack(UINT id) {
  Trace(std::string("[Gristmill] OnBack from ") + PageName(id) + "\n");
  static const std::map<UINT, UINT> previous = {
      {IDD_SELECT_WS, IDD_OPEN_XLS},     {IDD_SELECT_RANGE, IDD_SELECT_WS},
      {IDD_MATCH_COL, IDD_SELECT_RANGE}, {IDD_SELECT_PBOOK, IDD_MATCH_COL},
      {IDD_FINISH, IDD_SELECT_PBOOK},    {IDD_SELECT_XLS, IDD_SELECT_TABLE},
      {IDD_FINISH2, IDD_SELECT_XLS}};
  const auto to = previous.find(id);
  if (to == previous.end()) return;
  // The page is built afresh from the wizard state when it is shown again.
  if (CWizardPage* page = Page(id)) page->DestroyWindow();
  ShowPage(to->second);
}

// The values are read from m_state.range, which the column-matching page set to the chosen area;
// columnMap counts columns within that range, so the two belong together. A table that cannot be
// created gets its own message before FinishImport's general one.
int CGristmillDlg::ImportRows() {
  if (!m_state.hasRange) return db::E_FAIL;
  const auto values = m_state.range.Value();
  if (!values) return db::E_FAIL;
  ImportRequest request;
  request.table = m_state.tableName;
  request.newTable = m_state.newTarget;
  request.headerRow = m_state.headerRow;
  request.columnMap = m_state.columnMap;
  const ImportResult result =
      gristmill::ImportRows(m_database.Connection(), values.value, request, ReadImportContext());
  if (result.tableCreateFailed) Message(10054, MB_ICONHAND);
  return result.hr;
}

int CGristmillDlg::ExportTables() {
  if (!m_state.workbook) return db::E_FAIL;
  // CSelectTableDlg stores "*" for the entry that means all tables.
  const std::vector<std::string> tables =
      m_state.tableName == "*" ? m_database.Tables() : std::vector<std::string>{m_state.tableName};
  std::array<std::string, kFieldCount> headings;
  for (std::size_t k = 0; k < kFieldCount; ++k)
    headings[k] = ui::LoadString(PhoneBookFields()[k].headingId);
  const ExportResult result = gristmill::ExportTables(
      m_database.Connection(), m_state.workbook->Worksheets(), tables, headings);
  if (result.messageId != 0) Message(result.messageId, MB_ICONHAND);
  // Returning here leaves a partly filled workbook unsaved.
  if (db::FAILED(result.hr)) return result.hr;
  // A new workbook has no file yet and is saved under the chosen path; an opened one goes back to
  // its own file.
  const excel::Status saved =
      m_state.newTarget ? m_state.workbook->SaveAs(m_state.exportFile, excel::FileFormat::Excel9795)
                        : m_state.workbook->Save();
  return saved == excel::Status::Ok ? 0 : db::E_FAIL;
}

// Reached through a message the last page posted. The page windows go first, then the import runs;
// the close is posted, so this handler finishes before the dialog ends.
void CGristmillDlg::FinishImport() {
  DestroyPages();
  const int result = ImportRows();
  Message(result != 0 ? 10055 : 10056, result != 0 ? MB_ICONHAND : MB_ICONINFORMATION);
  PostMessage(WM_CLOSE);
}

void CGristmillDlg::FinishExport() {
  DestroyPages();
  const int result = ExportTables();
  Message(result != 0 ? 10061 : 10062, result != 0 ? MB_ICONHAND : MB_ICONINFORMATION);
  PostMessage(WM_CLOSE);
}

// Walks the id list rather than the map, so erasing cannot disturb the iteration. A new page's id
// has to be added to the list. Running it again on an empty map does nothing.
void CGristmillDlg::DestroyPages() {
  for (UINT id : {IDD_OPEN_XLS, IDD_SELECT_WS, IDD_SELECT_RANGE, IDD_MATCH_COL, IDD_SELECT_PBOOK,
                  IDD_FINISH, IDD_SELECT_TABLE, IDD_SELECT_XLS, IDD_FINISH2}) {
    auto it = m_pages.find(id);
    if (it == m_pages.end()) continue;
    if (it->second && it->second->GetSafeHwnd()) it->second->DestroyWindow();
    m_pages.erase(it);
  }
}

void CGristmillDlg::OnCancel() {
  Trace("[CGristmillDlg] OnCancel()\n");
  EndDialog(IDCANCEL);
}

void CGristmillDlg::OnClose() {
  Trace("[CGristmillDlg] OnClose()\n");
  EndDialog(IDCANCEL);
}

void CGristmillDlg::OnDestroy() {
  Trace("[CGristmillDlg] OnDestroy()\n");
  Cleanup();
}

// Runs from OnDestroy and again from the destructor, so each step must bear repetition. Range,
// worksheet and workbook are let go before Quit, since they belong to the Excel instance that ends
// there.
void CGristmillDlg::Cleanup() {
  DestroyPages();
  m_state.range = {};
  m_state.hasRange = false;
  m_state.worksheet.reset();
  m_state.CloseWorkbook();
  if (m_state.excel) {
    m_state.excel->Quit();
    m_state.excel.reset();
  }
  m_database.Close();
  Trace("[Gristmill] Member Variables * Globals cleared\n");
}

}  // namespace gristmill
