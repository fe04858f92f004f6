/*
 * Shows the DID queue, one row per number with check box, name and BLF group, and passes the
 * operator's changes to CDIDTable. Create builds the widgets and their callbacks; OnInitialUpdate
 * fills the engine's list from the exchange or the database, and FillRows copies it into the rows.
 * WMUSER_DID_RELOAD later repeats the download through OnDidReload. m_bInitialised and m_bFilling
 * keep changes made by code from passing for the operator's clicks, and m_bReloadPending remembers
 * a reload asked for during another. A check or group choice that the table refuses is taken back
 * on screen and reported.
 */
#include "windows/queue/view_q.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "win/registry.h"
#include "windows/calllist/pane_keys.h"
#include "windows/groups/view_groups.h"

namespace {

constexpr const char* kViewName = "[CViewQ::PreTranslateMessage]";
constexpr int kListLeft = 1;
constexpr int kListTop = 27;
constexpr int kTextBottom = 20;
const QColor kTextColour(6, 36, 86);

// Red is in the low byte: 0x562406 gives red 6, green 36 and blue 86.
QColor ColourOf(DWORD bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace

// The view's widget: the title bar with its focus frame, the list below it.
class CQueueBody : public QWidget {
 public:
  explicit CQueueBody(CViewQ& view) : m_view(view) { setFocusPolicy(Qt::StrongFocus); }
  bool m_bFocusFrame = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colours come from the document when it also implements ICallViewDocument; otherwise the
    // fallbacks are painted.
    auto* colours = dynamic_cast<ICallViewDocument*>(m_view.CView::GetDocument());
    const auto colour = [&](ConsoleColour which, QColor fallback) {
      return colours ? ColourOf(colours->GetColour(which)) : fallback;
    };
    const int w = width();
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 1, 25)),
                     colour(ConsoleColour::TitleBk, Qt::gray));
    painter.setPen(colour(ConsoleColour::TitleText, Qt::white));
    const QString title = QString::fromStdString(ui::LoadString(10004));
    const QFontMetrics metrics = painter.fontMetrics();
    // Centres the title: a width of 300 and a title of 60 give x = 120. drawText wants the
    // baseline, so the descent is taken off to put the lower edge of the letters at kTextBottom.
    painter.drawText(w / 2 - metrics.horizontalAdvance(title) / 2, kTextBottom - metrics.descent(),
                     title);
    // Without the focus the frame takes the title bar's own background colour and so blends into
    // it.
    painter.setPen(
        colour(m_bFocusFrame ? ConsoleColour::TitleFs : ConsoleColour::TitleBk, Qt::gray));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(w - 2, 24)));
  }
  void resizeEvent(QResizeEvent* event) override { PlaceList(event->size()); }
  void focusInEvent(QFocusEvent*) override { m_view.OnSetFocus(); }

 public:
  // The list is looked up by its object name, so a resize before it exists does nothing. A body of
  // 200 by 300 gives a list of 198 by 271, which leaves 27 pixels above it for the title bar and 2
  // below.
  void PlaceList(QSize size) {
    if (QWidget* list = findChild<QWidget*>(QStringLiteral("did-list")))
      list->setGeometry(kListLeft, kListTop, size.width() - 2, size.height() - 29);
  }

 private:
  CViewQ& m_view;
};

namespace {

// Keys from the list go through the view's filter first.
class CQueueKeys : public QObject {
 public:
  explicit CQueueKeys(CViewQ& view, QObject* parent) : QObject(parent), m_view(view) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // True keeps a key the view has taken from reaching the list as well.
      if (m_view.PreTranslateKey(PaneVirtualKey(key->key()), key->text().toStdString()))
        return true;
    }
    // The focus on the list counts as the focus on the pane; the body's own focusInEvent does not
    // see it.
    if (event->type() == QEvent::FocusIn) m_view.OnSetFocus();
    return QObject::eventFilter(watched, event);
  }

 private:
  CViewQ& m_view;
};

}  // namespace

CViewQ::CViewQ() : CConsolePane(ConsoleView::Queue) {}

// Called while the object is still a CViewQ: from a base class destructor its overrides, OnDestroy
// among them, would no longer be reached.
CViewQ::~CViewQ() { DestroyWindow(); }

BOOL CViewQ::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CQueueBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(IDD_Q));
  m_pList = new CEditListCtrl;
  // From here on the body owns the list, and PlaceList finds it by the name set below.
  m_pList->setParent(m_pBody);
  m_pList->setObjectName(QStringLiteral("did-list"));
  // Column 2, the BLF group, is the one that opens the drop-down.
  m_pList->SetOwner(IDD_Q, 2);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Turns off Qt's own cell editors, which would write text without asking OnBlfEdited.
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->SetChoices([this] { return BlfChoices(); });
  m_pList->SetEndEdit(
      [this](int row, int, const std::string& text) { return OnBlfEdited(row, text); });
  // itemChanged also fires for new text and for changes made by code. Column 0 is picked out here;
  // OnItemChanged drops the rest by its flags. With the list as context object, the connection
  // ends with the list.
  QObject::connect(
      m_pList, &QTreeWidget::itemChanged, m_pList, [this](QTreeWidgetItem* item, int column) {
        if (column == 0)
          OnItemChanged(m_pList->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
      });
  m_pList->installEventFilter(new CQueueKeys(*this, m_pList));
  AttachWidget(m_pBody);
  return TRUE;
}

IQueueViewDocument* CViewQ::Document() {
  return dynamic_cast<IQueueViewDocument*>(CView::GetDocument());
}

// Built on first use, once there is a TAPI line, and kept from then on. It holds on to the session
// and the list it was given at that moment, so both must outlive its use. Null until then, which
// callers test.
CDIDTable* CViewQ::Table() {
  IQueueViewDocument* document = Document();
  if (!m_pTable && document && document->GetTapiLine())
    m_pTable = std::make_unique<CDIDTable>(document->GetConfigSession(),
                                           document->GetTapiLine()->m_DIDList);
  return m_pTable.get();
}

void CViewQ::OnInitialUpdate() {
  TraceLog("[CViewQ::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  IQueueViewDocument* document = Document();
  if (!document) return;
  CDBSession* config = document->GetConfigSession();
  // Without the database the pane stays uninitialised. With TAPI ready, the operator is told and
  // the main frame is asked to close; otherwise the return is silent.
  if (!config || !config->IsOpen()) {
    if (document->IsTapiReady()) {
      MessageBoxFromIds(GetSafeHwnd(), IDS_CONFIG_DB_FAILED, MB_ICONHAND);
      PostToMainFrame(WM_CLOSE, 0, 0);
    }
    return;
  }
  LoadColumnWidths(m_pBody ? m_pBody->width() : 0);
  QPalette palette = m_pList->palette();
  palette.setColor(QPalette::Text, kTextColour);
  m_pList->setPalette(palette);
  CDIDTable* table = Table();
  if (!table) return;
  CDIDList& list = document->GetTapiLine()->m_DIDList;
  // A failed download leaves the list as it was; the stored rows stand in for it.
  if (!ReadOptionDword(OPT_DID_INFO) ||
      table->LoadQInfoFromKP([document] { return document->ReqDevSpecificDID(); }) != 0) {
    // Also the normal way to fill the list when the DID option is off: the exchange is then not
    // asked at all. The list is emptied because the load only adds to it.
    list.RemoveAll();
    table->LoadDIDListFromDB();
  }
  FillRows();
  document->LoadCallerLists(ReadOptionDword(OPT_CLI_INFO) != 0);
  m_bInitialised = true;
  if (m_pBody) m_pBody->PlaceList(m_pBody->size());
  TraceLog("[CViewQ::OnInitialUpdate] end");
  // A reload the exchange asked for while the start waited for its table.
  if (m_bReloadPending) OnDidReload();
}

// The width that shows sample in full in the list's font, but at least DID_DEFAULT_WIDTH. With a
// focus margin of 2, extra is 2 * 3 + 4 = 10; an indicator of 16 and a spacing of 6 make it 32 for
// column 0.
int CViewQ::FitWidth(int column, const char* sample) const {
  if (!m_pList) return DID_DEFAULT_WIDTH;
  QStyle* style = m_pList->style();
  // The text's margins on each side, and the first column's check box.
  int extra = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pList) + 1) + 4;
  if (column == 0) {
    extra += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_pList) +
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_pList);
  }
  const int text = QFontMetrics(m_pList->font()).horizontalAdvance(QString::fromUtf8(sample));
  return std::max(DID_DEFAULT_WIDTH, text + extra);
}

void CViewQ::LoadColumnWidths(int clientWidth) {
  // A missing value reads as 0 and a stored 0xFFFFFFFF becomes -1; the tests for <= 0 below
  // replace both by a computed width.
  const auto read = [](const char* name, int* width) {
    DWORD value = 0;
    *width = win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_DID_KEY, name, &value)
                 ? static_cast<int>(value)
                 : 0;
  };
  read("Tel Width", &m_nTelWidth);
  read("Name Width", &m_nNameWidth);
  read("BLF Width", &m_nBlfWidth);
  if (m_nTelWidth <= 0) m_nTelWidth = FitWidth(0, DID_TEL_SAMPLE);
  if (m_nNameWidth <= 0) m_nNameWidth = FitWidth(1, DID_NAME_SAMPLE);
  // The BLF column gets what is left: 400 less 120, 150 and 10 gives 120. In a narrow pane this
  // can be negative; the max below then raises it to the smallest width at which EditSubLabel
  // still opens.
  if (m_nBlfWidth <= 0) m_nBlfWidth = clientWidth - m_nTelWidth - m_nNameWidth - 10;
  m_pList->setColumnCount(3);
  m_pList->setHeaderLabels({QString::fromStdString(ui::LoadString(10034)),
                            QString::fromStdString(ui::LoadString(10035)),
                            QString::fromStdString(ui::LoadString(10165))});
  m_pList->setColumnWidth(0, m_nTelWidth);
  m_pList->setColumnWidth(1, m_nNameWidth);
  m_pList->setColumnWidth(2, std::max(m_nBlfWidth, INPLACE_MIN_COLUMN_WIDTH));
}

void CViewQ::SaveColumnWidths() {
  // Saves once, and not before LoadColumnWidths has set up the three columns: a pane whose start
  // broke off would otherwise overwrite the stored widths with meaningless ones.
  if (m_bSaved || !m_pList || m_pList->columnCount() < 3) return;
  m_bSaved = true;
  const auto width = [this](int column) {
    // A hidden column reports 0 and is stored with the default width.
    const int w = m_pList->columnWidth(column);
    return static_cast<DWORD>(w > 0 ? w : DID_DEFAULT_WIDTH);
  };
  if (!win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_DID_KEY, "Tel Width", width(0)))
    MessageBox(GetSafeHwnd(), "It failed to modify the list column's width in Registry.",
               ui::LoadString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_DID_KEY, "Name Width", width(1));
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_DID_KEY, "BLF Width", width(2));
}

void CViewQ::OnDestroy() {
  // The widths are read from the list widget, so this comes before the base class's own OnDestroy.
  SaveColumnWidths();
  CConsolePane::OnDestroy();
}

// Rebuilds all rows in the order of the engine's list. Row numbers and item pointers from before
// the call are no longer valid.
void CViewQ::FillRows() {
  IQueueViewDocument* document = Document();
  if (!document || !m_pList) return;
  m_bFilling = true;
  m_pList->clear();
  for (const auto& entry : document->GetTapiLine()->m_DIDList.Items()) {
    auto* item = new QTreeWidgetItem({QString::fromStdString(entry->strNumber),
                                      QString::fromStdString(entry->strName),
                                      QString::fromStdString(entry->strBlfGroup)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, entry->bChecked ? Qt::Checked : Qt::Unchecked);
    m_pList->addTopLevelItem(item);
  }
  m_bFilling = false;
}

HRESULT CViewQ::OnDidReload() {
  IQueueViewDocument* document = Document();
  CDIDTable* table = Table();
  if (!document || !table) return E_FAIL;
  // A reload asked for while one waits for the exchange runs once that one is done.
  if (table->IsLoading()) {
    m_bReloadPending = true;
    return DID_BUSY;
  }
  HRESULT result = 0;
  // The request waits in a message loop, so another reload can arrive inside the call; it only
  // sets the flag, and the loop goes round again. Three requests during one wait cost one more
  // pass, not three. The result is that of the last pass.
  do {
    // Cleared before the wait, not after it, or a request that came in meanwhile would be lost.
    m_bReloadPending = false;
    m_bFilling = true;
    // With no rows on screen during the wait, the operator cannot check a number in a list that is
    // being refilled.
    m_pList->clear();
    m_bFilling = false;
    result = table->LoadQInfoFromKP([document] { return document->ReqDevSpecificDID(); });
    if (result == 0) FillRows();
  } while (m_bReloadPending);
  return result;
}

void CViewQ::SetRowChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
    // Without the flag, itemChanged would bring this back as a click and write the table again.
    m_bFilling = true;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_bFilling = false;
  }
}

void CViewQ::OnItemChanged(int row, bool checked) {
  // A row of -1 is what indexOfTopLevelItem gives for an item that is not in the list.
  if (!m_bInitialised || m_bFilling || row < 0) return;
  CDIDTable* table = Table();
  if (!table) return;
  const std::string tel = GetCell(row, 0);
  bool unknown = false;
  if (table->SetDIDChecked(tel, checked ? 1 : 0, &unknown) == 0) return;
  // The box had already changed on screen when this was called, so a refused change is turned back
  // before the message appears. unknown tells a number missing from the list from a failed UPDATE.
  SetRowChecked(row, !checked);
  MessageBoxFromIds(GetSafeHwnd(), unknown ? IDS_DID_CONFIG_FAILED : IDS_DID_TABLE_FAILED,
                    MB_ICONEXCLAMATION);
}

std::vector<std::string> CViewQ::BlfChoices() {
  // The empty first choice lets the operator take a DID out of its group.
  std::vector<std::string> choices{std::string()};
  IQueueViewDocument* document = Document();
  if (!document) return choices;
  const auto* groups = dynamic_cast<CViewGroups*>(
      GetMainFrame() ? GetMainFrame()->FindView(ConsoleView::Groups) : nullptr);
  // Names hidden in the groups view are left out; while that view is not there, every name is
  // offered.
  for (const std::string& name : document->GetGroupNames())
    if (!groups || !groups->Rows().IsHidden(name)) choices.push_back(name);
  return choices;
}

// The row is identified by its number in column 0. Returning false makes the list put the old text
// back.
bool CViewQ::OnBlfEdited(int row, const std::string& text) {
  CDIDTable* table = Table();
  if (table && table->SetBlfGroup(GetCell(row, 0), text) == 0) return true;
  MessageBoxFromIds(GetSafeHwnd(), IDS_DID_TABLE_FAILED, MB_ICONEXCLAMATION);
  return false;
}

void CViewQ::UpdateBlfGroupName(BOOL, const std::string& oldName, const std::string& newName) {
  bool changed = false;
  for (int row = 0; row < GetRowCount(); ++row) {
    // Compared without regard to case, so "sales" follows when "Sales" is renamed.
    if (!EqualNoCase(GetCell(row, 2), oldName)) continue;
    m_pList->topLevelItem(row)->setText(2, QString::fromStdString(newName));
    changed = true;
  }
  CDIDTable* table = Table();
  // The one rename below covers all the rows, so it runs after the loop, and not at all when no
  // row showed the old group.
  if (!changed || !table) return;
  if (table->RenameBlfGroup(oldName, newName) != 0)
    MessageBoxFromIds(GetSafeHwnd(), IDS_DID_TABLE_FAILED, MB_ICONEXCLAMATION);
}

void CViewQ::RemoveMissingBlfGroups() {
  IQueueViewDocument* document = Document();
  CDIDTable* table = Table();
  if (!document || !table) return;
  for (int row = 0; row < GetRowCount(); ++row) {
    const std::string group = GetCell(row, 2);
    // An empty cell means no group, so there is nothing that could be missing.
    if (group.empty() || document->IsBLFGroup(group)) continue;
    // Every row of the missing group is cleared by the one statement; a failure is logged and
    // the cell kept, so that what is shown stays what is stored.
    if (table->RenameBlfGroup(group, std::string()) != 0) {
      TraceLog("[CViewQ::RemoveMissingBlfGroups] clearing %s failed", group.c_str());
      continue;
    }
    // Starts at the row itself and clears later rows of the same group too, so the outer loop
    // skips them. With "Sales" in rows 0 and 3, the statement runs once, at row 0.
    for (int other = row; other < GetRowCount(); ++other)
      if (EqualNoCase(GetCell(other, 2), group)) m_pList->topLevelItem(other)->setText(2, {});
  }
}

// Answers from the rows, not from the engine's list, so the result is empty while a reload has
// them cleared. The first row with the number decides.
std::string CViewQ::GetBlfGroupOfDID(const std::string& tel) const {
  for (int row = 0; row < GetRowCount(); ++row)
    if (EqualNoCase(GetCell(row, 0), tel)) return GetCell(row, 2);
  return {};
}

// No list counts as no rows, so the loops over the rows can use m_pList without a test of their
// own.
int CViewQ::GetRowCount() const { return m_pList ? m_pList->topLevelItemCount() : 0; }

std::string CViewQ::GetCell(int row, int column) const {
  // A row out of range gives an empty text, which callers cannot tell from an empty cell.
  const QTreeWidgetItem* item = m_pList ? m_pList->topLevelItem(row) : nullptr;
  return item ? item->text(column).toStdString() : std::string();
}

bool CViewQ::IsRowChecked(int row) const {
  const QTreeWidgetItem* item = m_pList ? m_pList->topLevelItem(row) : nullptr;
  return item && item->checkState(0) == Qt::Checked;
}

// The result tells CQueueKeys whether the list still gets the key.
bool CViewQ::PreTranslateKey(WPARAM vk, const std::string& text) {
  return PostPaneKey(kViewName, vk, text);
}

// Reached from the body and from the list alike. The frame stays lit until WMUSER_KILL_FOCUS
// arrives, since losing the Qt focus does not clear it here.
void CViewQ::OnSetFocus() {
  TraceLog("[CViewQ::OnSetFocus]");
  PostToMainFrame(WMUSER_FOCUSED, 0, IDD_Q);
  if (m_pBody) {
    m_pBody->m_bFocusFrame = true;
    m_pBody->update();
  }
}

LRESULT CViewQ::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Can be entered again before the first call returns, as the reload waits in a message loop;
    // OnDidReload is written for that. Its result is not passed on to the sender.
    case WMUSER_DID_RELOAD: OnDidReload(); return 0;
    case WMUSER_KILL_FOCUS:
      TraceLog("[CViewQ::OnUserKillFocus]");
      if (m_pBody) {
        m_pBody->m_bFocusFrame = false;
        m_pBody->update();
      }
      return 0;
    default: return CConsolePane::WindowProc(message, wParam, lParam);
  }
}
