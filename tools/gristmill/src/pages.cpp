/*
 * Builds the wizard's pages and checks what the user enters on them. The base class lays out a
 * page's own controls above a common row of buttons and reports Next and Back to the owner by
 * posted message; derived pages fill their controls in OnInitDialog and validate in OnNext. Pages
 * do not call one another: they pass results on through the owner's WizardState. Import fills
 * workbook, worksheet, range, column map and table in that order; export fills table, then
 * workbook. MakePage maps a template id to its page.
 */
#include "gristmill/pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gristmill/import_engine.h"
#include "ui/strings.h"
#include "win/debug.h"

namespace gristmill {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.trimmed().toStdString(); }

// There is no zero digit in column letters, hence the column - 1. Column 26 gives Z; 28 gives B
// from 27 % 26, then A from the remaining 1, so AB. Column 0 gives an empty text.
std::string ColumnLetters(std::size_t column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

template <class T>
T* Add(QWidget* page, QLayout* layout, int id, T* widget) {
  widget->setObjectName(QString::number(id));
  layout->addWidget(widget);
  return widget;
}

void Trace(const std::string& text) { OutputDebugString(text.c_str()); }

}  // namespace

// Numbers appear as the import would write them, rounded to whole digits: 12.7 shows as 13. Text
// is shown untrimmed, although CellText trims it, and other cell types show as blank.
std::string PreviewText(const excel::Value& cell) {
  switch (cell.Type()) {
    case excel::ValueType::Empty: return "<empty>";
    case excel::ValueType::Number: return CellText(cell);
    case excel::ValueType::Text: return std::string(cell.TextView());
    default: return {};
  }
}

// Entry 0 stands for no column and entry j for column j of the range, so the list index can be
// stored in the column map as it is. A header cell names its column only if it holds a number or
// text; otherwise the numbered form from string 10037 is used.
std::vector<std::string> ColumnEntries(const excel::ValueArray& values, bool headerRow) {
  std::vector<std::string> entries{ui::LoadString(10038)};
  const std::string format = ui::LoadString(10037);
  for (std::size_t j = 1; j <= values.Columns(); ++j) {
    const std::string numbered =
        QString::fromStdString(format).replace("%d", QString::number(j)).toStdString();
    const excel::Value& cell = values.At(1, j);
    const bool named = headerRow && (cell.Type() == excel::ValueType::Number ||
                                     cell.Type() == excel::ValueType::Text);
    entries.push_back(named ? CellText(cell) : numbered);
  }
  return entries;
}

CWizardPage::CWizardPage(CGristmillDlg* owner, UINT id, const char* name, const char* caption)
    : CDialog(id, owner->GetSafeHwnd()), m_pOwner(owner), m_name(name) {
  // The window keeps this caption when the page's widget is made.
  SetWindowText(caption);
}

// The same four buttons are made for each page; a page switches off those it cannot use in
// OnInitDialog, which therefore has to run after this.
QDialog* CWizardPage::CreateDialogWidget() {
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  BuildControls(dialog, layout);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const HWND hwnd = GetSafeHwnd();
  buttons->addWidget(ui::MakeCommandButton(dialog, "< Back", IDC_BACK, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "Next >", IDC_NEXT, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "Finish", IDC_FINISH, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "Cancel", IDCANCEL, hwnd));
  layout->addLayout(buttons);
  return dialog;
}

BOOL CWizardPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (wParam & 0xFFFF) {
    case IDC_NEXT: OnNext(); return TRUE;
    case IDC_BACK: OnBack(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

void CWizardPage::Disable(int id) {
  if (QWidget* item = GetDlgItem(id)) item->setEnabled(false);
}

// Called by a page once its entries are stored in the state. The template id tells the owner's
// OnNext which page is done. The window is only hidden, so Back finds it with its entries.
void CWizardPage::NextSucceeded() {
  m_pOwner->PostMessage(WMUSER_WIZARD_NEXT, GetTemplateId(), 0);
  ShowWindow(SW_HIDE);
  Trace(std::string("[Gristmill] Next on ") + m_name + " Dialog.\n");
}

// The owner destroys this window when it handles the message. Posting instead of sending lets the
// button's handler return first.
void CWizardPage::OnBack() {
  m_pOwner->PostMessage(WMUSER_WIZARD_BACK, GetTemplateId(), 0);
  ShowWindow(SW_HIDE);
  Trace(std::string("[Gristmill] Back on ") + m_name + " Dialog.\n");
}

void CWizardPage::OnCancel() {
  m_pOwner->PostMessage(WM_CLOSE);
  EndDialog(IDCANCEL);
}

// Shows at most maxRows rows, fewer if the values have fewer. The flag letters picks headings A,
// B, C for sheet columns, otherwise 1, 2, 3 for positions within the range.
void CWizardPage::ShowPreview(QTableWidget* grid, const excel::ValueArray& values,
                              std::size_t maxRows, bool letters) {
  const std::size_t rows = std::min(values.Rows(), maxRows);
  grid->setRowCount(static_cast<int>(rows));
  grid->setColumnCount(static_cast<int>(values.Columns()));
  QStringList headings;
  for (std::size_t c = 1; c <= values.Columns(); ++c)
    headings << (letters ? Q(ColumnLetters(c)) : QString::number(c));
  grid->setHorizontalHeaderLabels(headings);
  // The value array counts from 1 and the grid from 0, so value (1, 1) lands in item (0, 0). The
  // grid owns the items.
  for (std::size_t r = 1; r <= rows; ++r)
    for (std::size_t c = 1; c <= values.Columns(); ++c)
      grid->setItem(static_cast<int>(r - 1), static_cast<int>(c - 1),
                    new QTableWidgetItem(Q(PreviewText(values.At(r, c)))));
  // Each cell whole.
  grid->resizeColumnsToContents();
}

namespace {

// First import page: stores the opened workbook in the state. The path field is read-only, so a
// path comes only from the file dialog.
class COpenXlsDlg : public CWizardPage {
 public:
  explicit COpenXlsDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_OPEN_XLS, "OpenXls", "Excel Sheet Import Wizard") {}

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel("Select an Excel file to import.", page));
    auto* row = new QHBoxLayout;
    m_edit = Add(page, row, 1000, new QLineEdit(page));
    m_edit->setReadOnly(true);
    row->addWidget(ui::MakeCommandButton(page, "...", 1001, GetSafeHwnd()));
    layout->addLayout(row);
  }
  BOOL OnInitDialog() override {
    Disable(IDC_BACK);
    Disable(IDC_FINISH);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if ((wParam & 0xFFFF) != 1001) return CWizardPage::OnCommand(wParam, lParam);
    const QString file =
        QFileDialog::getOpenFileName(GetWidget(), {}, {}, "Excel files (*.xls *.xlsx)");
    if (!file.isEmpty()) m_edit->setText(file.trimmed());
    return TRUE;
  }

 public:
  void OnNext() override {
    WizardState& state = m_pOwner->State();
    const std::string path = S(m_edit->text());
    if (path.empty()) {
      m_pOwner->Message(10006, MB_ICONINFORMATION);
      return;
    }
    // The earlier workbook is closed before the new one is opened. If opening fails, the message
    // carries Excel's reason and the page stays up for another choice.
    state.CloseWorkbook();
    auto book = state.excel->Workbooks().Open(path);
    if (!book) {
      m_pOwner->Message(10005, book.status, MB_ICONHAND);
      return;
    }
    state.workbook = book.value;
    NextSucceeded();
  }

 private:
  QLineEdit* m_edit = nullptr;
};

// Lists the workbook's sheets and previews the clicked one. Needs state.workbook, which
// COpenXlsDlg sets before this page can be reached.
class CSelectWSDlg : public CWizardPage {
 public:
  explicit CSelectWSDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_SELECT_WS, "SelectWS", "Excel Sheet Import Wizard") {}

  // List rows count from 0 and worksheets from 1, hence index + 1. A sheet that cannot be fetched
  // leaves the earlier choice as it was.
  void ClickSheet(int index) {
    WizardState& state = m_pOwner->State();
    auto sheet = state.workbook->Worksheets().Item(index + 1);
    if (!sheet) return;
    state.worksheet = sheet.value;
    auto range = sheet.value->Range("A1", "Z10");
    if (range) {
      // This range is only a sample of ten rows and 26 columns, for the previews here and on the
      // range page. CMatchColumnsDlg replaces it with the range to import.
      state.range = range.value;
      state.hasRange = true;
      ShowPreview(m_grid, range.value.Value().value, 10, true);
    }
    m_label->setText(Q("'" + sheet.value->Name() + ui::LoadString(10007)));
    m_chosen = index + 1;
  }
  void OnNext() override {
    if (m_chosen == 0) {
      m_pOwner->Message(10008, MB_ICONINFORMATION);
      return;
    }
    m_pOwner->State().worksheet = m_pOwner->State().workbook->Worksheets().Item(m_chosen).value;
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel("Select a worksheet to import.", page));
    m_list = Add(page, layout, 1006, new QListWidget(page));
    m_label = Add(page, layout, 1022, new QLabel("' Worksheet Sample Data:", page));
    m_grid = Add(page, layout, 1008, new QTableWidget(page));
    QObject::connect(m_list, &QListWidget::itemClicked, m_list,
                     [this](QListWidgetItem* item) { ClickSheet(m_list->row(item)); });
  }
  BOOL OnInitDialog() override {
    Disable(IDC_FINISH);
    excel::Worksheets& sheets = m_pOwner->State().workbook->Worksheets();
    for (int i = 1; i <= sheets.Count(); ++i) m_list->addItem(Q(sheets.Item(i).value->Name()));
    // The page object outlives its window, so a choice from an earlier showing has to be dropped
    // here.
    m_chosen = 0;
    return TRUE;
  }

 private:
  QListWidget* m_list = nullptr;
  QLabel* m_label = nullptr;
  QTableWidget* m_grid = nullptr;
  int m_chosen = 0;
};

// Takes either the whole sheet or two corners typed as column and row. Nothing is resolved here:
// the corners stay text until CMatchColumnsDlg turns them into a range and sends the user back if
// that fails.
class CSelectRangeDlg : public CWizardPage {
 public:
  explicit CSelectRangeDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_SELECT_RANGE, "SelectRange", "Excel Sheet Import Wizard"),
        m_partial(!owner->State().wholeSheet) {}

  void OnNext() override {
    WizardState& state = m_pOwner->State();
    if (m_partial) {
      // In the order of the edits: for A1:F10 these are A, 1, F, 10. All four are needed; with one
      // blank nothing is stored.
      const std::string corners[4] = {S(m_edits[0]->text()), S(m_edits[1]->text()),
                                      S(m_edits[2]->text()), S(m_edits[3]->text())};
      for (const std::string& corner : corners)
        if (corner.empty()) {
          m_pOwner->Message(10010, MB_ICONINFORMATION);
          return;
        }
      state.startColumn = corners[0];
      state.startRow = corners[1];
      state.endColumn = corners[2];
      state.endRow = corners[3];
    }
    state.wholeSheet = !m_partial;
    state.headerRow = m_header->isChecked();
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel("Select the range to import.", page));
    auto* whole = Add(page, layout, 1013, new QRadioButton("Whole", page));
    auto* partial = Add(page, layout, 1005, new QRadioButton("Partial", page));
    auto* row = new QHBoxLayout;
    const int ids[4] = {1021, 1010, 1011, 1012};
    // Even positions take letters and odd ones digits, with the colon after the second, giving
    // column row : column row.
    for (int i = 0; i < 4; ++i) {
      m_edits[i] = Add(page, row, ids[i], new QLineEdit(page));
      const bool letters = i % 2 == 0;
      m_edits[i]->setValidator(new QRegularExpressionValidator(
          QRegularExpression(letters ? "[A-Za-z]*" : "[0-9]*"), m_edits[i]));
      // textEdited fires for typing but not for setText, so changing the text in the handler does
      // not call it again.
      if (letters)
        QObject::connect(
            m_edits[i], &QLineEdit::textEdited, m_edits[i],
            [edit = m_edits[i]](const QString& text) { edit->setText(text.toUpper()); });
      if (i == 1) row->addWidget(new QLabel(":", page));
    }
    layout->addLayout(row);
    layout->addWidget(new QLabel("eg) A1:F10", page));
    m_header = Add(page, layout, 1014,
                   new QCheckBox("The first row of the selected range is a column header.", page));
    m_grid = Add(page, layout, 1008, new QTableWidget(page));
    (m_partial ? partial : whole)->setChecked(true);
    // clicked is not emitted by setChecked, so the initial check does not reach SetPartial;
    // OnInitDialog calls it once the controls exist.
    QObject::connect(whole, &QRadioButton::clicked, whole, [this] { SetPartial(false); });
    QObject::connect(partial, &QRadioButton::clicked, partial, [this] { SetPartial(true); });
  }
  BOOL OnInitDialog() override {
    Disable(IDC_FINISH);
    const WizardState& state = m_pOwner->State();
    if (state.hasRange) ShowPreview(m_grid, state.range.Value().value, 10, true);
    m_header->setChecked(state.headerRow);
    SetPartial(m_partial);
    return TRUE;
  }

 private:
  void SetPartial(bool partial) {
    m_partial = partial;
    for (QLineEdit* edit : m_edits) edit->setEnabled(partial);
  }

  bool m_partial;
  QLineEdit* m_edits[4] = {};
  QCheckBox* m_header = nullptr;
  QTableWidget* m_grid = nullptr;
};

// Resolves the range to import, then lets the user pair the phone-book fields with its columns.
// The grid m_map shows the pairs; m_columnMap holds them as numbers and is what the import uses.
class CMatchColumnsDlg : public CWizardPage {
 public:
  explicit CMatchColumnsDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_MATCH_COL, "MatchColumns", "Excel Sheet Import Wizard") {}

  // The field list and the rows of m_map share the field order, so one index serves both. Pairing
  // field 0 with entry 3 stores 3 in m_columnMap[0]; entry 0 stores 0 and blanks the cell, which
  // undoes a pairing.
  void OnMatch() {
    const int f = m_fields->currentIndex();
    const int k = m_columns->currentIndex();
    if (f < 0 || k < 0) return;
    m_map->item(f, 1)->setText(k == 0 ? QString() : m_columns->itemText(k));
    m_columnMap[static_cast<std::size_t>(f)] = m_columns->itemData(k).toInt();
  }
  void OnNext() override {
    // ImportRows skips a row whose first two fields are both empty, so with neither of them
    // matched no row would be imported.
    if (m_columnMap[0] == 0 && m_columnMap[1] == 0) {
      m_pOwner->Message(10039, MB_ICONEXCLAMATION);
      return;
    }
    m_pOwner->State().columnMap = m_columnMap;
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel(
        "Match the phonebook fields with the excel column.\nThe name field is a necessity", page));
    m_grid = Add(page, layout, 1008, new QTableWidget(page));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Phonebook Field:", page));
    m_fields = Add(page, row, 1018, new QComboBox(page));
    row->addWidget(new QLabel("Excel Column:", page));
    m_columns = Add(page, row, 1023, new QComboBox(page));
    row->addWidget(ui::MakeCommandButton(page, "<->", 1024, GetSafeHwnd()));
    layout->addLayout(row);
    m_map = Add(page, layout, 1025, new QTableWidget(page));
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if ((wParam & 0xFFFF) != 1024) return CWizardPage::OnCommand(wParam, lParam);
    OnMatch();
    return TRUE;
  }
  BOOL OnInitDialog() override {
    Disable(IDC_FINISH);
    WizardState& state = m_pOwner->State();
    // The whole sheet means its used range. A partial one is put together from the stored corners:
    // A and 1 make A1, F and 10 make F10.
    const auto range = state.wholeSheet ? excel::Result<excel::Range>{excel::Status::Ok,
                                                                      state.worksheet->UsedRange()}
                                        : state.worksheet->Range(state.startColumn + state.startRow,
                                                                 state.endColumn + state.endRow);
    const auto values =
        range ? range.value.Value() : excel::Result<excel::ValueArray>{range.status, {}};
    // A range that cannot be read sends the user back: the page posts the Back message itself, and
    // the owner destroys it and shows the range page again. The lists stay unfilled.
    if (!values) {
      m_pOwner->Message(10057, MB_ICONEXCLAMATION);
      m_pOwner->PostMessage(WMUSER_WIZARD_BACK, GetTemplateId(), 0);
      ShowWindow(SW_HIDE);
      return TRUE;
    }
    // From here on the state holds the range to import, which CGristmillDlg::ImportRows reads
    // again.
    state.range = range.value;
    state.hasRange = true;
    ShowPreview(m_grid, values.value, 10, false);
    m_map->setRowCount(static_cast<int>(kFieldCount));
    m_map->setColumnCount(2);
    m_map->setHorizontalHeaderLabels({Q(ui::LoadString(10011)), Q(ui::LoadString(10012))});
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      m_map->setItem(static_cast<int>(k), 0,
                     new QTableWidgetItem(Q(ui::LoadString(PhoneBookFields()[k].headingId))));
      // The empty item has to exist, as OnMatch writes to it without a test.
      m_map->setItem(static_cast<int>(k), 1, new QTableWidgetItem);
      m_fields->addItem(PhoneBookFields()[k].listEntry);
    }
    // The field names whole; the matched column takes the rest.
    m_map->resizeColumnToContents(0);
    m_map->horizontalHeader()->setStretchLastSection(true);
    // 0 means the field has no column. Pairings start afresh whenever the page is built, since the
    // range may have changed.
    m_columnMap.fill(0);
    const auto entries = ColumnEntries(values.value, state.headerRow);
    // The item data is the column number that OnMatch stores: 0 for none, then 1 up to the last
    // column.
    for (std::size_t j = 0; j < entries.size(); ++j)
      m_columns->addItem(Q(entries[j]), static_cast<int>(j));
    m_columns->setCurrentIndex(entries.size() > 1 ? 1 : 0);
    m_fields->setCurrentIndex(0);
    return TRUE;
  }

 private:
  QTableWidget* m_grid = nullptr;
  QComboBox* m_fields = nullptr;
  QComboBox* m_columns = nullptr;
  QTableWidget* m_map = nullptr;
  std::array<int, kFieldCount> m_columnMap{};
};

// Chooses the table that receives the rows, existing or new. Nothing is created here; the name and
// newTarget go into the state, and ImportRows creates the table within its transaction.
class CSelectPBookDlg : public CWizardPage {
 public:
  explicit CSelectPBookDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_SELECT_PBOOK, "SelectPBook", "Excel Sheet Import Wizard"),
        m_newTable(owner->State().newTarget) {}

  void OnNext() override {
    WizardState& state = m_pOwner->State();
    if (!m_newTable) {
      if (m_tables->currentIndex() < 0) {
        m_pOwner->Message(10043, MB_ICONINFORMATION);
        m_tables->setFocus();
        return;
      }
      state.tableName = S(m_tables->currentText());
      state.newTarget = false;
      NextSucceeded();
      return;
    }
    const std::string name = S(m_name->text());
    // CheckNewTableName gives 0 for a usable name, otherwise the string id of the reason, which is
    // shown as it is.
    if (const UINT refusal = CheckNewTableName(name, m_pOwner->Database().TakenNames())) {
      m_pOwner->Message(refusal, MB_ICONINFORMATION);
      m_name->setFocus();
      return;
    }
    state.tableName = name;
    state.newTarget = true;
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(
        new QLabel("You can import the excel sheet into a new or existing phonebook table.\n"
                   "Select a phonebook table to save the imported data.",
                   page));
    m_newRadio = Add(page, layout, 1016, new QRadioButton("New Table", page));
    m_name = Add(page, layout, 1009, new QLineEdit(page));
    m_name->setMaxLength(29);
    // Letters, digits, blanks and '-', and everything from '_' (code 95) on.
    m_name->setValidator(new QRegularExpressionValidator(
        QRegularExpression("[A-Za-z0-9 \\-_-\\x{10FFFF}]*"), m_name));
    m_existingRadio = Add(page, layout, 1006, new QRadioButton("Existing Table", page));
    m_tables = Add(page, layout, 1017, new QComboBox(page));
    m_grid = Add(page, layout, 1008, new QTableWidget(page));
    QObject::connect(m_newRadio, &QRadioButton::clicked, m_newRadio, [this] { SetNewTable(true); });
    QObject::connect(m_existingRadio, &QRadioButton::clicked, m_existingRadio,
                     [this] { SetNewTable(false); });
  }
  BOOL OnInitDialog() override {
    Disable(IDC_FINISH);
    WizardState& state = m_pOwner->State();
    if (state.hasRange) ShowPreview(m_grid, state.range.Value().value, 10, false);
    for (const std::string& table : m_pOwner->Database().Tables()) m_tables->addItem(Q(table));
    SetNewTable(m_newTable);
    return TRUE;
  }

 private:
  // Also called from OnInitDialog, where no click has happened, so it checks the radio button
  // itself. The name edit and the table list are never enabled together.
  void SetNewTable(bool newTable) {
    m_newTable = newTable;
    (newTable ? m_newRadio : m_existingRadio)->setChecked(true);
    m_name->setEnabled(newTable && m_newRadio->isEnabled());
    m_tables->setEnabled(!newTable);
  }

  bool m_newTable;
  QRadioButton* m_newRadio = nullptr;
  QRadioButton* m_existingRadio = nullptr;
  QLineEdit* m_name = nullptr;
  QComboBox* m_tables = nullptr;
  QTableWidget* m_grid = nullptr;
};

// The confirmations of both runs: two texts, Finish ends the page.
class CConfirmPage : public CWizardPage {
 public:
  // The texts are kept as pointers, not copied, so they must outlive the page; MakePage passes
  // literals. The text after may be empty but not null.
  CConfirmPage(CGristmillDlg* owner, UINT id, const char* name, const char* caption,
               const char* intro, const char* between, const char* after, int firstId, int secondId)
      : CWizardPage(owner, id, name, caption),
        m_intro(intro),
        m_between(between),
        m_after(after),
        m_firstId(firstId),
        m_secondId(secondId) {}

  // Unlike the other pages this one ends its dialog instead of hiding it, as no later page leads
  // back to it. The posted message starts the import or export in the owner.
  void OnNext() override {
    m_pOwner->PostMessage(WMUSER_WIZARD_NEXT, GetTemplateId(), 0);
    Trace(std::string("[Gristmill] Finish on ") + m_name + " Dialog.\n");
    EndDialog(IDOK);
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel(m_intro, page));
    m_first = Add(page, layout, m_firstId, new QLabel(page));
    layout->addWidget(new QLabel(m_between, page));
    m_second = Add(page, layout, m_secondId, new QLabel(page));
    if (*m_after) layout->addWidget(new QLabel(m_after, page));
  }
  BOOL OnInitDialog() override {
    Disable(IDC_NEXT);
    const WizardState& state = m_pOwner->State();
    if (GetTemplateId() == IDD_FINISH) {
      m_first->setText(state.worksheet ? Q(state.worksheet->Name()) : QString());
      m_second->setText(Q(state.tableName));
    } else {
      m_first->setText(Q(state.tableName));
      m_second->setText(Q(state.exportFile));
    }
    return TRUE;
  }

 private:
  const char* m_intro;
  const char* m_between;
  const char* m_after;
  int m_firstId, m_secondId;
  QLabel* m_first = nullptr;
  QLabel* m_second = nullptr;
};

// First export page, so Back is disabled. The list shows the tables followed by one entry for all
// of them.
class CSelectTableDlg : public CWizardPage {
 public:
  explicit CSelectTableDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_SELECT_TABLE, "SelectTable", "Export to Excel Wizard") {}

  void OnNext() override {
    const int index = m_list->currentIndex();
    if (index < 0) {
      m_pOwner->Message(10058, MB_ICONEXCLAMATION);
      m_list->setFocus();
      return;
    }
    // The entry for all tables is the last: with 3 tables the count is 4 and index 3 stands for
    // all. It is stored as "*", which CGristmillDlg::ExportTables expands.
    const bool all = index == m_list->count() - 1;
    m_pOwner->State().tableName = all ? "*" : S(m_list->currentText());
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(new QLabel("Select a phonebook table to export.", page));
    layout->addWidget(new QLabel("Table Name:", page));
    m_list = Add(page, layout, 1027, new QComboBox(page));
  }
  BOOL OnInitDialog() override {
    Disable(IDC_BACK);
    Disable(IDC_FINISH);
    for (const std::string& table : m_pOwner->Database().Tables()) m_list->addItem(Q(table));
    m_list->addItem(Q(ui::LoadString(10059)));
    m_list->setCurrentIndex(0);
    return TRUE;
  }

 private:
  QComboBox* m_list = nullptr;
};

// Chooses the workbook that receives the sheets. An existing file is opened here, so a failure
// shows before the confirmation page; saving waits until the export is done.
class CSelectXlsDlg : public CWizardPage {
 public:
  explicit CSelectXlsDlg(CGristmillDlg* owner)
      : CWizardPage(owner, IDD_SELECT_XLS, "SelectXls", "Export to Excel Wizard") {}

  void OnNext() override {
    WizardState& state = m_pOwner->State();
    const std::string path = S(m_path->text());
    if (path.empty()) {
      m_pOwner->Message(10060, MB_ICONEXCLAMATION);
      return;
    }
    state.CloseWorkbook();
    if (m_newFile) {
      state.workbook = state.excel->Workbooks().Add();
    } else {
      auto book = state.excel->Workbooks().Open(path);
      if (!book) {
        m_pOwner->Message(10005, book.status, MB_ICONEXCLAMATION);
        return;
      }
      state.workbook = book.value;
    }
    state.exportFile = path;
    // newTarget is shared with the import, where it means a new table; here it decides between
    // SaveAs and Save.
    state.newTarget = m_newFile;
    NextSucceeded();
  }

 protected:
  void BuildControls(QWidget* page, QVBoxLayout* layout) override {
    layout->addWidget(
        new QLabel("Select an Excel file to export the selected phonebook table.", page));
    m_path = Add(page, layout, 1000, new QLineEdit(page));
    m_path->setReadOnly(true);
    auto* row = new QHBoxLayout;
    row->addWidget(ui::MakeCommandButton(page, "Browse", 1001, GetSafeHwnd()));
    row->addWidget(ui::MakeCommandButton(page, "New", 1026, GetSafeHwnd()));
    layout->addLayout(row);
  }
  BOOL OnInitDialog() override {
    Disable(IDC_FINISH);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id != 1001 && id != 1026) return CWizardPage::OnCommand(wParam, lParam);
    const QString filter = "Excel files (*.xlsx *.xls)";
    const QString file = id == 1001 ? QFileDialog::getOpenFileName(GetWidget(), {}, {}, filter)
                                    : QFileDialog::getSaveFileName(GetWidget(), {}, {}, filter);
    if (!file.isEmpty()) {
      m_path->setText(file.trimmed());
      // Set only together with the path, so a cancelled file dialog leaves both as they were.
      m_newFile = id == 1026;
    }
    return TRUE;
  }

 private:
  QLineEdit* m_path = nullptr;
  bool m_newFile = false;
};

}  // namespace

// Returns null for an unknown id, which ShowPage does not test for: a new page needs a case here
// as well as its place in OnNext, OnBack and DestroyPages.
std::unique_ptr<CWizardPage> MakePage(CGristmillDlg* owner, UINT id) {
  switch (id) {
    case IDD_OPEN_XLS: return std::make_unique<COpenXlsDlg>(owner);
    case IDD_SELECT_WS: return std::make_unique<CSelectWSDlg>(owner);
    case IDD_SELECT_RANGE: return std::make_unique<CSelectRangeDlg>(owner);
    case IDD_MATCH_COL: return std::make_unique<CMatchColumnsDlg>(owner);
    case IDD_SELECT_PBOOK: return std::make_unique<CSelectPBookDlg>(owner);
    case IDD_FINISH:
      return std::make_unique<CConfirmPage>(
          owner, IDD_FINISH, "Finish", "Excel Sheet Import Wizard",
          "Now it is ready to import the selected Excel sheet.", "worksheet will be imported into",
          "phone book table.", 1019, 1020);
    case IDD_SELECT_TABLE: return std::make_unique<CSelectTableDlg>(owner);
    case IDD_SELECT_XLS: return std::make_unique<CSelectXlsDlg>(owner);
    case IDD_FINISH2:
      return std::make_unique<CConfirmPage>(
          owner, IDD_FINISH2, "FinishExport", "Export to Excel Wizard",
          "Now it is ready to export the selected phone book table into the Excel file.",
          "phone book table will be exported to", "", 1028, 1029);
    default: return nullptr;
  }
}

}  // namespace gristmill
