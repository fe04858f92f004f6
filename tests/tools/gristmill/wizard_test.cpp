// The wizard as the user drives it: the main dialog, the pages, the messages, and the temporary
// data source, which is gone however the run ends.
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include "gristmill/about_dlg.h"
#include "gristmill/gristmill_dlg.h"
#include "gristmill/pages.h"
#include "gristmill_fixture.h"
#include "testing/db_fixture.h"
#include "testing/gui_app.h"
#include "ui/strings.h"

namespace {

using namespace gristmill;
using namespace gristmill_test;
using Strings = std::vector<std::string>;

// Drives the dialog by posting the commands its buttons would send, and records each message box
// instead of showing it. Every test starts with a new database file and a newly created dialog.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::GuiApp();
    // The answer is read when the box appears, so a test can change m_answer at any time before
    // the step that asks.
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& box) {
      m_shown.push_back(box.text);
      return m_answer;
    });
    m_file = db_test::NewDatabase("pbook.mdb");
    ASSERT_TRUE(m_dlg.Create());
  }
  // The handler holds a pointer to this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { ui::SetMessageBoxHandler({}); }

  void Command(HWND window, int id) {
    ::PostMessage(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
    // A posted command runs only when the queue is pumped. The condition is never true, so the
    // pump takes its full time and the command's effects, such as a message or the next page, can
    // be checked afterwards.
    ui_test::PumpUntil([] { return false; }, 30);
  }
  void Choose(const std::filesystem::path& file) {
    static_cast<QLineEdit*>(m_dlg.GetDlgItem(1030))->setText(QString::fromStdString(file.string()));
  }
  CWizardPage* Shown(UINT id) {
    // The page may not exist yet when this is called, so each poll looks it up again and tests the
    // pointer first.
    ui_test::PumpUntil([&] { return m_dlg.Page(id) && m_dlg.Page(id)->IsWindowVisible(); }, 2000);
    CWizardPage* page = m_dlg.Page(id);
    // Only records the failure, because the function must return a value; the page returned can be
    // null.
    EXPECT_TRUE(page && page->IsWindowVisible()) << id;
    // Every shown page bears its wizard's caption, not the program's name.
    const bool exporting = id == IDD_SELECT_TABLE || id == IDD_SELECT_XLS || id == IDD_FINISH2;
    if (page) {
      EXPECT_EQ(page->GetWidget()->windowTitle().toStdString(),
                exporting ? "Export to Excel Wizard" : "Excel Sheet Import Wizard")
          << id;
    }
    return page;
  }
  template <class T>
  T* Item(CWizardPage* page, int id) {
    // The cast is not checked, so T has to be the real widget type behind the id.
    return static_cast<T*>(page->GetDlgItem(id));
  }
  bool DataSourceListed() {
    return db_test::ListedDataSources().find(kDataSourceName) != std::string::npos;
  }
  bool Ended() {
    // The dialog counts as ended when its window is hidden or already gone.
    ui_test::PumpUntil([&] { return !m_dlg.GetWidget() || !m_dlg.GetWidget()->isVisible(); }, 30);
    return !m_dlg.GetWidget() || !m_dlg.GetWidget()->isVisible();
  }
  // Import, the workbook, its first sheet, Next: the sheet page, now hidden.
  CWizardPage* ToFirstSheet(const std::filesystem::path& book) {
    Choose(m_file);
    Command(m_dlg.GetSafeHwnd(), 1002);
    CWizardPage* open = Shown(IDD_OPEN_XLS);
    Item<QLineEdit>(open, 1000)->setText(QString::fromStdString(book.string()));
    Command(open->GetSafeHwnd(), IDC_NEXT);
    CWizardPage* sheets = Shown(IDD_SELECT_WS);
    // The page acts on the list's itemClicked signal, so the test emits it for the first sheet.
    // Without a click, Next is refused with message 10008.
    emit Item<QListWidget>(sheets, 1006)->itemClicked(Item<QListWidget>(sheets, 1006)->item(0));
    Command(sheets->GetSafeHwnd(), IDC_NEXT);
    return sheets;
  }
  std::string Last() const { return m_shown.empty() ? "" : m_shown.back(); }

  std::filesystem::path m_file;
  CGristmillDlg m_dlg;
  std::vector<std::string> m_shown;
  int m_answer = IDYES;
};

TEST_F(Wizard, TheSystemMenuShowsTheAboutBoxAndTheDialogBearsTheProgramIcon) {
  std::vector<std::string> modal;
  // Notes the template id and caption of each modal dialog and answers it at once, so that nothing
  // waits for a user.
  ui::SetModalDialogHandler([&](CDialog& dialog) {
    modal.push_back(std::to_string(dialog.GetTemplateId()) + " " +
                    dialog.GetWidget()->windowTitle().toStdString());
    return IDOK;
  });
  QWidget* dialog = m_dlg.GetWidget();
  // The action is found by its object name, which is the command id written in decimal.
  auto* item = dialog->findChild<QAction*>(QString::number(IDM_ABOUTBOX));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), ui::LoadString(IDS_ABOUTBOX));
  EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
  item->trigger();
  ui_test::PumpUntil([&] { return !modal.empty(); }, 2000);
  // 16 to 31 are the About box's; the window commands are not.
  for (const WPARAM command : {WPARAM{31}, WPARAM{32}, WPARAM{0xF020}})
    ::PostMessage(m_dlg.GetSafeHwnd(), WM_SYSCOMMAND, command, 0);
  // Runs the full time instead of stopping at the first dialog, so one wrongly opened by 32 or
  // 0xF020 would be recorded too.
  ui_test::PumpUntil([] { return false; }, 50);
  // The handler refers to the local vector, so it is removed before that goes out of scope.
  ui::SetModalDialogHandler({});
  // One entry comes from the menu action and one from system command 31. The system uses the low
  // four bits of such a command itself, so 31 masks to 16, while 32 and 0xF020 do not.
  EXPECT_EQ(modal, (std::vector<std::string>{"100 About Gristmill", "100 About Gristmill"}));

  const QImage drawn = ProgramIcon().pixmap(64, 64).toImage();
  ASSERT_FALSE(drawn.isNull()) << "the SVG is drawn";
  // A picture that was never painted would be transparent here, so one covered pixel shows that
  // something was really drawn.
  EXPECT_GT(qAlpha(drawn.pixel(48, 40)), 0);
  EXPECT_EQ(dialog->windowIcon().pixmap(64, 64).toImage(), drawn);
}

TEST_F(Wizard, ImportWithoutAFileAsksForOneAndStays) {
  Command(m_dlg.GetSafeHwnd(), 1002);
  EXPECT_EQ(Last(), ui::LoadString(10070));
  // The refusal comes before any work: no page has been made and no data source registered.
  EXPECT_FALSE(m_dlg.Page(IDD_OPEN_XLS));
  EXPECT_FALSE(DataSourceListed());
}

TEST_F(Wizard, AnsweringNoEndsTheRunAndRemovesTheDataSource) {
  m_answer = IDNO;
  Choose(m_file);
  Command(m_dlg.GetSafeHwnd(), 1002);
  EXPECT_EQ(Last(), ui::LoadString(10009));
  // The data source outlives the answer and goes only when the dialog's window is destroyed, so
  // both states are checked.
  EXPECT_TRUE(DataSourceListed());
  m_dlg.DestroyWindow();
  EXPECT_FALSE(DataSourceListed());
}

TEST_F(Wizard, AFileThatIsNoDatabaseEndsTheRunAndRemovesTheDataSource) {
  const auto bad = m_file.parent_path() / "not.mdb";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // wizard opens it.
  std::ofstream(bad) << "not a database";
  Choose(bad);
  Command(m_dlg.GetSafeHwnd(), 1003);
  EXPECT_EQ(Last(), ui::LoadString(10040));
  m_dlg.DestroyWindow();
  EXPECT_FALSE(DataSourceListed());
}

TEST_F(Wizard, ImportIntoANewTableThroughEveryPage) {
  const auto book =
      WriteXlsx("people.xlsx", "People",
                {{T("Name"), T("Tel")}, {T("Lee"), T("2 555 0001")}, {T("Kim"), excel::Value()}});
  Choose(m_file);
  Command(m_dlg.GetSafeHwnd(), 1002);
  ASSERT_TRUE(DataSourceListed());

  CWizardPage* open = Shown(IDD_OPEN_XLS);
  // Next is tried with nothing filled in on this page and on several later ones. Each time the
  // message must appear and the page must stay usable for the real input that follows.
  Command(open->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10006));
  Item<QLineEdit>(open, 1000)->setText(QString::fromStdString(book.string()));
  Command(open->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* sheets = Shown(IDD_SELECT_WS);
  Command(sheets->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10008));
  auto* list = Item<QListWidget>(sheets, 1006);
  ASSERT_EQ(list->count(), 1);
  emit list->itemClicked(list->item(0));
  EXPECT_EQ(Item<QLabel>(sheets, 1022)->text().toStdString(), "'People' Worksheet Example Data:");
  Command(sheets->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* range = Shown(IDD_SELECT_RANGE);
  // This choice needs corners, and none are given, so Next is refused with 10010. The test then
  // goes back to the other choice and ticks the header box.
  Item<QRadioButton>(range, 1005)->click();
  Command(range->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10010));
  Item<QRadioButton>(range, 1013)->click();
  Item<QCheckBox>(range, 1014)->setChecked(true);
  Command(range->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* match = Shown(IDD_MATCH_COL);
  // Every field name whole in the map, the matched column beside it up to the grid's edge.
  auto* map = Item<QTableWidget>(match, 1025);
  ASSERT_EQ(map->rowCount(), 24);
  for (int row = 0; row < map->rowCount(); ++row) {
    const QString field = map->item(row, 0)->text();
    // Measured with the grid's own font, so the check holds whatever font the machine uses.
    EXPECT_GE(map->columnWidth(0), map->fontMetrics().horizontalAdvance(field))
        << field.toStdString();
  }
  EXPECT_GE(map->columnWidth(0) + map->columnWidth(1), map->viewport()->width());
  auto* columns = Item<QComboBox>(match, 1023);
  // One entry stands before the two sheet columns, so the index in this list equals the column
  // number. The texts come from the header row.
  ASSERT_EQ(columns->count(), 3);
  EXPECT_EQ(columns->itemText(1).toStdString(), "Name");
  Command(match->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10039));
  // Nothing has been selected yet, so this pairs the first field with the first column, the
  // choices the page opens with.
  Command(match->GetSafeHwnd(), 1024);  // Name <- column 1
  // The field list counts from 0, so index 4 is the fifth field, which ends up in office1no.
  Item<QComboBox>(match, 1018)->setCurrentIndex(4);
  columns->setCurrentIndex(2);
  Command(match->GetSafeHwnd(), 1024);  // Office Tel 1 <- column 2
  Command(match->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* target = Shown(IDD_SELECT_PBOOK);
  Item<QRadioButton>(target, 1016)->click();
  // Both names are refused and the page stays. Only the message for the second is checked here;
  // the table name test further down covers each refusal.
  for (const char* refused : {"", "business"}) {
    Item<QLineEdit>(target, 1009)->setText(refused);
    Command(target->GetSafeHwnd(), IDC_NEXT);
  }
  EXPECT_EQ(Last(), ui::LoadString(10053));
  Item<QLineEdit>(target, 1009)->setText("Staff");
  Command(target->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* finish = Shown(IDD_FINISH);
  EXPECT_EQ(Item<QLabel>(finish, 1019)->text().toStdString(), "People");
  EXPECT_EQ(Item<QLabel>(finish, 1020)->text().toStdString(), "Staff");
  // The sentence reads to its end.
  Strings texts;
  // The labels are joined in the order Qt lists the page's children, so the sentence reads
  // correctly only if they were created in reading order.
  for (const QLabel* label : finish->GetWidget()->findChildren<QLabel*>())
    texts.push_back(label->text().toStdString());
  EXPECT_EQ(texts, (Strings{"Now it is ready to import the selected Excel sheet.", "People",
                            "worksheet will be imported into", "Staff", "phone book table."}));
  Command(finish->GetSafeHwnd(), IDC_FINISH);
  EXPECT_EQ(Last(), ui::LoadString(10056));
  EXPECT_TRUE(Ended());
  m_dlg.DestroyWindow();
  EXPECT_FALSE(DataSourceListed());

  // Opened anew after the dialog is destroyed, so the rows are read from the file and not through
  // the wizard's own connection.
  db::Connection db;
  ASSERT_EQ(db.OpenFile(m_file), db::S_OK);
  // Kim has no number. No location is set up, so the placeholder has empty codes and is stored as
  // "--", with an empty match copy.
  EXPECT_EQ(
      ReadRows(db, "Staff", {"name", "office1no", "office1no_mr"}),
      (std::vector<std::vector<std::string>>{{"Lee", "25550001", "25550001"}, {"Kim", "--", ""}}));
}

TEST_F(Wizard, CancelOnAPageClosesTheWizardAndRemovesTheDataSource) {
  Choose(m_file);
  Command(m_dlg.GetSafeHwnd(), 1003);
  CWizardPage* tables = Shown(IDD_SELECT_TABLE);
  // Has to hold before the cancel; otherwise the last check would pass without anything having
  // been removed.
  ASSERT_TRUE(DataSourceListed());
  Command(tables->GetSafeHwnd(), IDCANCEL);
  EXPECT_TRUE(Ended());
  m_dlg.DestroyWindow();
  EXPECT_FALSE(DataSourceListed());
}

TEST_F(Wizard, ExportEveryTableIntoAnExistingWorkbook) {
  {
    // The block closes this connection before the wizard opens the same file.
    db::Connection db;
    ASSERT_EQ(db.OpenFile(m_file), db::S_OK);
    CreatePhoneBook(db, "Business");
    CreatePhoneBook(db, "Personal");
    ASSERT_EQ(db.Execute("INSERT INTO [Personal] (name) VALUES ('Mina')"), db::S_OK);
    // Kept by the programs for themselves, in a layout of their own: neither listed nor exported.
    ASSERT_EQ(db.Execute("CREATE TABLE [__ACCOUNTS] (id LONG, secret BINARY)"), db::S_OK);
  }
  const auto book = WriteXlsx("out.xlsx", "Kept", {{T("old")}});
  Choose(m_file);
  Command(m_dlg.GetSafeHwnd(), 1003);
  CWizardPage* tables = Shown(IDD_SELECT_TABLE);
  auto* list = Item<QComboBox>(tables, 1027);
  // Two phone books and the entry for all of them, which comes last. The __ACCOUNTS table is not
  // among them.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(2).toStdString(), ui::LoadString(10059));
  list->setCurrentIndex(2);
  Command(tables->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* file = Shown(IDD_SELECT_XLS);
  Command(file->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10060));
  Item<QLineEdit>(file, 1000)->setText(QString::fromStdString(book.string()));
  Command(file->GetSafeHwnd(), IDC_NEXT);

  CWizardPage* finish = Shown(IDD_FINISH2);
  // When every table is exported, the page shows a star in place of a table name.
  EXPECT_EQ(Item<QLabel>(finish, 1028)->text().toStdString(), "*");
  Command(finish->GetSafeHwnd(), IDC_FINISH);
  EXPECT_EQ(Last(), ui::LoadString(10062));
  m_dlg.DestroyWindow();
  EXPECT_FALSE(DataSourceListed());

  excel::Application app;
  auto saved = app.Workbooks().Open(book);
  ASSERT_TRUE(saved.ok());
  excel::Worksheets& sheets = saved.value->Worksheets();
  // The workbook's own sheet is kept, and the two new ones stand before it.
  ASSERT_EQ(sheets.Count(), 3);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the sheet's name open.
  EXPECT_EQ(sheets.Item(1).value->Name().rfind("Personal_", 0), 0u);
  // Row 1 holds the headings, so the first contact is in row 2.
  EXPECT_EQ(sheets.Item(1).value->UsedRange().Value().value.At(2, 1), T("Mina"));
  EXPECT_EQ(sheets.Item(2).value->Name().rfind("Business_", 0), 0u);
  EXPECT_EQ(sheets.Item(3).value->Name(), "Kept");
}

TEST(NewTableName, RefusalsInTheirOrder) {
  ui_test::GuiApp();
  const std::vector<std::string> tables = {"Staff", "FindResults2"};
  // An empty name gives 10042, and one in the list gives 10044 whatever its case. 10053 is for
  // names that are refused although the list does not hold them, as with "findresults" beside
  // FindResults2. 0 means accepted.
  struct Case {
    const char* name;
    UINT refusal;
  } cases[] = {{"", 10042},      {"staff", 10044}, {"BUSINESS", 10053}, {"findresults", 10053},
               {"Other", 10053}, {"Staff2", 0}};
  for (const Case& c : cases) EXPECT_EQ(CheckNewTableName(c.name, tables), c.refusal) << c.name;
}

TEST(PhoneBookTables, EveryTableButThoseTheProgramsKeepForThemselves) {
  db::Connection db;
  db_test::OpenNewDatabase(db, "many.mdb");
  // These names are left out whatever the case of their letters. FindResults, without the
  // underscores, is listed.
  for (const char* kept : {"__findresults", "__PRIVATE", "__Accounts"}) CreatePhoneBook(db, kept);
  CreatePhoneBook(db, "FindResults");
  for (int i = 10; i < 35; ++i) CreatePhoneBook(db, "T" + std::to_string(i));
  const auto tables = ListPhoneBookTables(db);
  // 10 to 34 makes 25 tables, and FindResults is the 26th.
  ASSERT_EQ(tables.size(), 26u);
  EXPECT_EQ(tables.front(), "FindResults");
  EXPECT_EQ(tables.back(), "T34");
}

}  // namespace

namespace {

TEST(Start, RefusedWhileTheClientProgramsWindowExists) {
  ui_test::GuiApp();
  std::vector<std::string> shown;
  ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& box) {
    shown.push_back(box.text);
    return IDOK;
  });
  // Called first while no such window exists. It must neither refuse nor show a message, which the
  // exact list of messages below confirms.
  EXPECT_FALSE(RefuseBesideClientProgram());
  WNDCLASS clientClass;
  clientClass.lpszClassName = "QuenvaleControlClass";
  ASSERT_NE(RegisterClass(&clientClass), 0);
  CWnd client;
  ASSERT_TRUE(client.CreateEx("QuenvaleControlClass", "client"));
  // The check goes by window class, so a plain window of that class is enough to stand for the
  // program.
  EXPECT_TRUE(RefuseBesideClientProgram());
  EXPECT_EQ(shown, std::vector<std::string>{ui::LoadString(10068)});
  ui::SetMessageBoxHandler({});
}

TEST_F(Wizard, BackRebuildsTheRangePageAndKeepsTheSheetPage) {
  const auto book =
      WriteXlsx("two.xlsx", "First", {{T("Name")}, {T("Leonora Featherstonehaugh-Whitcombe")}});
  CWizardPage* sheets = ToFirstSheet(book);
  CWizardPage* range = Shown(IDD_SELECT_RANGE);
  // The preview shows each cell whole.
  for (CWizardPage* page : {sheets, range}) {
    auto* preview = Item<QTableWidget>(page, 1008);
    ASSERT_GE(preview->rowCount(), 2);
    // Row 1 holds a long name, so a column left at a default width would cut it off.
    EXPECT_GE(preview->columnWidth(0),
              preview->fontMetrics().horizontalAdvance(preview->item(1, 0)->text()));
  }
  // The changes made here are never confirmed with Next, so going back shows which of them outlive
  // the page.
  Item<QRadioButton>(range, 1005)->click();
  Item<QLineEdit>(range, 1021)->setText("A");
  Item<QCheckBox>(range, 1014)->setChecked(true);
  Command(range->GetSafeHwnd(), IDC_BACK);
  // The same object must come back. Its chosen sheet is still set, so the Next below works without
  // another click.
  ASSERT_EQ(Shown(IDD_SELECT_WS), sheets);
  EXPECT_EQ(Item<QLabel>(sheets, 1022)->text().toStdString(), "'First' Worksheet Example Data:");
  Command(sheets->GetSafeHwnd(), IDC_NEXT);
  // The pointer has to be fetched again, because the earlier range page was replaced.
  range = Shown(IDD_SELECT_RANGE);
  // Built afresh: empty corners, the header box as last confirmed (never), Partial kept.
  EXPECT_EQ(Item<QLineEdit>(range, 1021)->text().toStdString(), "");
  EXPECT_FALSE(Item<QCheckBox>(range, 1014)->isChecked());
  EXPECT_TRUE(Item<QRadioButton>(range, 1005)->isChecked());
}

TEST_F(Wizard, FilesThatAreNoSoundWorkbookAndARangePastTheSheetAreRefused) {
  const auto notBook = m_file.parent_path() / "notes.xls";
  std::ofstream(notBook) << "plain text";
  Choose(m_file);
  Command(m_dlg.GetSafeHwnd(), 1002);
  CWizardPage* open = Shown(IDD_OPEN_XLS);
  // The reason stands below the wizard's own message.
  const std::string failed = ui::LoadString(10005) + "\n\n";
  struct Case {
    std::filesystem::path file;
    std::string reason;
  } cases[] = {
      {notBook, "The file is not a workbook."},
      // .xls files that fault the library that reads them (found by fuzzing).
      {std::filesystem::path(EXCEL_TEST_DATA) / "xls-iconv-underflow.xls",
       "The workbook is damaged."},
      {std::filesystem::path(EXCEL_TEST_DATA) / "xls-leak.xls", "The workbook is damaged."},
  };
  for (const auto& c : cases) {
    Item<QLineEdit>(open, 1000)->setText(QString::fromStdString(c.file.string()));
    Command(open->GetSafeHwnd(), IDC_NEXT);
    EXPECT_EQ(Last(), failed + c.reason) << c.file;
    // A refused file leaves the page open, so the next case can be typed into the same field.
    EXPECT_TRUE(open->IsWindowVisible());
  }
  // A sound .xls goes on to its sheets.
  Item<QLineEdit>(open, 1000)
      ->setText(QString::fromStdString(WriteXls("good.xls", {{T("Name")}, {T("Lee")}}).string()));
  Command(open->GetSafeHwnd(), IDC_NEXT);
  CWizardPage* sheets = Shown(IDD_SELECT_WS);
  ASSERT_EQ(Item<QListWidget>(sheets, 1006)->count(), 1);
  emit Item<QListWidget>(sheets, 1006)->itemClicked(Item<QListWidget>(sheets, 1006)->item(0));
  EXPECT_EQ(Item<QLabel>(sheets, 1022)->text().toStdString(), "'Contacts' Worksheet Example Data:");

  // Destroying and creating the dialog again starts a second run from the main dialog within the
  // same test.
  m_dlg.DestroyWindow();
  ASSERT_TRUE(m_dlg.Create());
  ToFirstSheet(WriteXlsx("small.xlsx", "S", {{T("Lee")}}));
  CWizardPage* range = Shown(IDD_SELECT_RANGE);
  Item<QRadioButton>(range, 1005)->click();
  // The corners are A1 and B1048577. An .xlsx sheet has 1048576 rows, so the second corner lies
  // one row past the end.
  const char* corners[] = {"A", "1", "B", "1048577"};
  const int ids[] = {1021, 1010, 1011, 1012};
  for (int i = 0; i < 4; ++i) Item<QLineEdit>(range, ids[i])->setText(corners[i]);
  Command(range->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10057));
  // The page shown must be the same object, so the refusal neither moved on nor rebuilt it.
  EXPECT_EQ(Shown(IDD_SELECT_RANGE), range);
}

// However many tables there are, a new one can be made, and it cannot take the name of a table
// the list leaves out.
TEST_F(Wizard, ManyTablesStillLeaveANewTableThatMayNotTakeAHiddenName) {
  {
    db::Connection db;
    ASSERT_EQ(db.OpenFile(m_file), db::S_OK);
    for (int i = 10; i < 35; ++i) CreatePhoneBook(db, "T" + std::to_string(i));
    ASSERT_EQ(db.Execute("CREATE TABLE [__Private] (x LONG)"), db::S_OK);
  }
  const auto book = WriteXlsx("one.xlsx", "S", {{T("Lee")}});
  ToFirstSheet(book);
  Command(Shown(IDD_SELECT_RANGE)->GetSafeHwnd(), IDC_NEXT);
  CWizardPage* match = Shown(IDD_MATCH_COL);
  // The page opens with the first field and the first column selected, so one press is enough to
  // match the name.
  Command(match->GetSafeHwnd(), 1024);
  Command(match->GetSafeHwnd(), IDC_NEXT);
  CWizardPage* target = Shown(IDD_SELECT_PBOOK);
  // Only the 25 phone books are listed; __Private exists in the file but does not appear.
  EXPECT_EQ(Item<QComboBox>(target, 1017)->count(), 25);
  ASSERT_TRUE(Item<QRadioButton>(target, 1016)->isEnabled());
  Item<QRadioButton>(target, 1016)->click();
  // The name differs from the hidden table only in case. It gets 10044, the refusal for a name
  // already taken, so the check must use the full list of tables and not the one shown.
  Item<QLineEdit>(target, 1009)->setText("__private");
  Command(target->GetSafeHwnd(), IDC_NEXT);
  EXPECT_EQ(Last(), ui::LoadString(10044));
  EXPECT_EQ(Shown(IDD_SELECT_PBOOK), target);
}

}  // namespace

namespace {

TEST(Start, ASecondStartFindsTheRunningWizardAndBringsItToTheFront) {
  ui_test::GuiApp();
  // No wizard window exists yet, so there is nothing to bring forward and this start may go on.
  EXPECT_FALSE(ActivatePreviousInstance());
  ASSERT_TRUE(RegisterWizardClass());
  // The class is already registered, so a second attempt reports failure.
  EXPECT_FALSE(RegisterWizardClass());
  CGristmillDlg running;
  ASSERT_TRUE(running.Create());
  // Minimized first, so that bringing it to the front also has to restore it; both are checked
  // below.
  running.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(ActivatePreviousInstance());
  EXPECT_EQ(GetForegroundWindow(), running.GetSafeHwnd());
  EXPECT_FALSE(running.IsIconic());
}

}  // namespace
