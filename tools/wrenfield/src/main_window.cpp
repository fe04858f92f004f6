/*
 * Lets the user pick a phone-book table and carries the build through from the click to the reload
 * message. LoadTableList has to run first: it opens m_phoneBook, and cmdOK_Click does nothing
 * while that connection is closed. A build then asks before replacing an existing group, collects
 * the entries, rewrites the group and notifies Console, and an early return at one step leaves the
 * later ones undone.
 */
#include "wrenfield/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace wrenfield {
namespace {

QString Text(UINT id) { return QString::fromStdString(ui::LoadString(id)); }

// The wait cursor while the list fills; restored on every way out.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so this call needs exactly one matching restore.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The widgets get this window as parent, which deletes them; the raw pointers are not owned here.
frmMain::frmMain(Translator translate)
    : m_translate(std::move(translate)),
      m_label1(new QLabel(Text(IDS_EXPLANATION), this)),
      m_label2(new QLabel(Text(IDS_TABLE_LIST), this)),
      m_lstTables(new QListWidget(this)),
      m_cmdOK(new QPushButton(Text(IDS_RUN), this)) {
  setObjectName("frmMain");
  setWindowTitle(Text(IDS_CAPTION));
  m_label1->setObjectName("Label1");
  m_label1->setWordWrap(true);
  m_label2->setObjectName("Label2");
  m_lstTables->setObjectName("lstTables");
  m_cmdOK->setObjectName("cmdOK");
  // Run stays disabled until a table is clicked, as a fresh list has nothing to build from.
  m_cmdOK->setEnabled(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(m_label1, 0, 0, 1, 2);
  layout->addWidget(m_label2, 1, 0, 1, 2);
  layout->addWidget(m_lstTables, 2, 0);
  layout->addWidget(m_cmdOK, 2, 1, Qt::AlignBottom | Qt::AlignRight);
  resize(420, 300);

  QObject::connect(m_lstTables, &QListWidget::itemClicked, this,
                   [this] { m_cmdOK->setEnabled(true); });
  QObject::connect(m_lstTables, &QListWidget::itemDoubleClicked, this, [this] {
    m_cmdOK->setEnabled(true);
    cmdOK_Click();
  });
  QObject::connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

frmMain::~frmMain() = default;

void frmMain::Warn(const std::string& text) { Inform(text, MB_OK | MB_ICONEXCLAMATION); }

// Returns the button pressed, which cmdOK_Click compares with IDYES.
int frmMain::Inform(const std::string& text, UINT type) {
  return MessageBox(nullptr, text, kProgramName, type);
}

void frmMain::LoadTableList() {
  WaitCursor wait;
  m_lstTables->clear();
  const std::string path = PhoneBookPath();
  if (path.empty()) {
    Warn("The phone-book database is not set up (PBook DBPath is missing).");
    return;
  }
  if (FAILED(m_phoneBook.OpenFile(path))) {
    Warn(m_phoneBook.LastError().empty() ? "The phone-book database cannot be opened: " + path
                                         : m_phoneBook.LastError());
    return;
  }
  std::vector<std::string> names;
  if (FAILED(m_phoneBook.ListTables(&names))) {
    Warn(m_phoneBook.LastError());
    return;
  }
  // Tests for a prefix, in exact case: "MSysObjects", a system table of the database engine, is
  // left out, while "Msys1" would be listed.
  for (const std::string& name : names)
    if (name.rfind("MSys", 0) != 0) m_lstTables->addItem(QString::fromStdString(name));
}

void frmMain::cmdOK_Click() {
  QListWidgetItem* item = m_lstTables->currentItem();
  if (!item || !m_phoneBook.IsOpen()) return;
  const std::string table = item->text().toStdString();
  const std::string group = GroupNameFor(table);

  // Each build opens the BLF database anew and reads the registry again.
  db::Connection blf;
  const std::string blfPath = BlfPath();
  if (blfPath.empty()) return Warn("The BLF database is not set up (BLF DBPath is missing).");
  if (FAILED(blf.OpenFile(blfPath)))
    return Warn(blf.LastError().empty() ? "The BLF database cannot be opened: " + blfPath
                                        : blf.LastError());

  // Asked before anything is read or written, so declining leaves the group as it was. No is the
  // default button, so a stray Enter does not replace it.
  if (TableExistsExactly(blf, group) && Inform(ui::LoadString(IDS_ASK_UPDATE_GROUP),
                                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;

  Collection collected;
  std::string error;
  if (!CollectEntries(m_phoneBook, table, OutsideAccess(), m_translate, &collected, &error))
    return Warn(error);
  for (const std::string& skipped : collected.skipped) Warn(skipped);
  // Tests for rows, not for entries: a table with 5 rows but no usable number goes on and leaves
  // an existing group empty.
  if (!collected.hasRows) {
    Inform(ui::LoadString(IDS_NO_NUMBERS), MB_OK | MB_ICONINFORMATION);
    return;
  }

  RewriteReport report;
  if (!RewriteGroup(blf, group, collected.entries, &report, &error)) return Warn(error);
  if (!report.createFailure.empty()) Warn(report.createFailure);
  for (const std::string& skipped : report.skipped) Warn(skipped);

  Inform("'" + table + ui::LoadString(IDS_GROUP_ADDED), MB_OK | MB_ICONINFORMATION);
  // Comes after the commit in RewriteGroup, so Console reloads finished tables. The result is
  // ignored because a build is also valid with no Console running.
  NotifyConsole();
}

}  // namespace wrenfield
