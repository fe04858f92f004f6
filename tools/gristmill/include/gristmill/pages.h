#pragma once
// The wizard's pages: modeless dialogs owned by the main dialog. Next checks the page's input,
// writes it into the wizard state, posts WMUSER_WIZARD_NEXT and hides the page; Back posts
// WMUSER_WIZARD_BACK; Cancel closes the whole wizard.
#include <string>

#include "excel/value.h"
#include "gristmill/gristmill_dlg.h"

class QTableWidget;
class QVBoxLayout;

namespace gristmill {

// Buttons every page has.
inline constexpr int IDC_BACK = 3;
inline constexpr int IDC_NEXT = 1003;
inline constexpr int IDC_FINISH = 1;

// How a sheet cell shows in a preview grid.
std::string PreviewText(const excel::Value& cell);
// The names list 1023 gives the range's columns after "Delete".
std::vector<std::string> ColumnEntries(const excel::ValueArray& values, bool headerRow);

class CWizardPage : public CDialog {
 public:
  CWizardPage(CGristmillDlg* owner, UINT id, const char* name, const char* caption);

  // Next (or Finish) as the button does it.
  virtual void OnNext() = 0;
  virtual void OnBack();

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override { OnNext(); }
  void OnCancel() override;
  // Fills the page's own controls above the buttons.
  virtual void BuildControls(QWidget* page, QVBoxLayout* layout) = 0;
  void NextSucceeded();
  void Disable(int id);
  // Shows rows of the values, with letters or numbers over the columns.
  void ShowPreview(QTableWidget* grid, const excel::ValueArray& values, std::size_t maxRows,
                   bool letters);

  CGristmillDlg* m_pOwner;
  const char* m_name;
};

std::unique_ptr<CWizardPage> MakePage(CGristmillDlg* owner, UINT id);

}  // namespace gristmill
