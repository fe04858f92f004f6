#pragma once
// The wizard's main dialog: the phone-book file, Import and Export, and the pages that follow
// each other on WMUSER_WIZARD_NEXT and WMUSER_WIZARD_BACK until Finish runs an engine.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "excel/excel.h"
#include "gristmill/phone_book_database.h"
#include "gristmill/phone_book_fields.h"
#include "ui/dialog.h"

namespace gristmill {

inline constexpr UINT WMUSER_WIZARD_NEXT = 0x1501;
inline constexpr UINT WMUSER_WIZARD_BACK = 0x1502;
inline constexpr UINT IDS_CAPTION = 10000;

enum PageId : UINT {
  IDD_OPEN_XLS = 129,
  IDD_SELECT_WS = 130,
  IDD_SELECT_RANGE = 132,
  IDD_MATCH_COL = 134,
  IDD_SELECT_PBOOK = 135,
  IDD_FINISH = 137,
  IDD_SELECT_XLS = 139,
  IDD_SELECT_TABLE = 140,
  IDD_FINISH2 = 141,
};

// What the pages chose and the engines use; one record for the whole run.
struct WizardState {
  std::unique_ptr<excel::Application> excel;
  std::shared_ptr<excel::Workbook> workbook;
  std::shared_ptr<excel::Worksheet> worksheet;
  excel::Range range;
  bool hasRange = false;
  std::string tableName;
  std::string exportFile;
  std::string startColumn, startRow, endColumn, endRow;
  std::array<int, kFieldCount> columnMap{};
  bool headerRow = false;
  bool wholeSheet = true;
  bool newTarget = false;

  // Without saving: only the export's Finish saves.
  void CloseWorkbook() {
    if (workbook) workbook->Close(false);
    workbook.reset();
  }
};

class CWizardPage;

// True, after saying so, while the sibling client program's window exists: the wizard does not
// run beside it.
bool RefuseBesideClientProgram();

// The class of the wizard's main window, which a second start finds.
inline constexpr const char* kWizardWindowClass = "VantoGrmClass";
// True after bringing an earlier copy of the wizard to the front: this start ends then.
bool ActivatePreviousInstance();
// Registers the wizard's window class; false when that fails.
bool RegisterWizardClass();

class CGristmillDlg : public CDialog {
 public:
  CGristmillDlg();
  ~CGristmillDlg() override;

  WizardState& State() { return m_state; }
  PhoneBookDatabase& Database() { return m_database; }
  // A message box with the wizard's caption.
  int Message(UINT textId, UINT type);
  // The string and, below it, why the workbook layer refused a file.
  int Message(UINT textId, excel::Status reason, UINT type);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CWizardPage* Page(UINT id) const;

  int ImportRows();
  int ExportTables();

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  void OnClose() override;
  void OnDestroy() override;

 private:
  // Commands 16 to 31 show the About box; the others have their default handling.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnBrowsePhoneBook();
  void OnImport();
  void OnExport();
  // 0 when the database is open, else the program goes on or ends as its message says.
  bool OpenPhoneBook();
  void ShowPage(UINT id);
  void OnNext(UINT id);
  void OnBack(UINT id);
  void FinishImport();
  void FinishExport();
  void DestroyPages();
  void Cleanup();

  WizardState m_state;
  PhoneBookDatabase m_database;
  std::map<UINT, std::unique_ptr<CWizardPage>> m_pages;
};

}  // namespace gristmill
