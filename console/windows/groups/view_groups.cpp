/*
 * Runs the list of BLF groups: it fills the rows from the document and turns clicks, keys, menu
 * commands, label edits and lamp drops into document calls. CGroupsList and its delegate receive
 * the Qt events and hand them to CViewGroups, which asks the rules in group_rows what is
 * permitted. The document's last selected group is the shared state: a pick stores the name there
 * first and then posts WMUSER_BLF_GROUP_CHANGED to the main window, and the same message arriving
 * here moves the selection to that name. LoadGroupList does nothing until OnInitialUpdate has
 * completed its first fill.
 */
#include "windows/groups/view_groups.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include "console/blf_context.h"
#include "console/blf_groups.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/clipboard.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/pane_keys.h"
#include "windows/dialogs/name_edit.h"

namespace {

constexpr const char* kViewName = "CViewGroups::PreTranslateMessage";

// The list's label editor: the name editor, and the end of an edit goes through the view.
class CGroupNameDelegate : public QStyledItemDelegate {
 public:
  CGroupNameDelegate(CViewGroups& view, QObject* parent)
      : QStyledItemDelegate(parent), m_view(view) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    // Refusing here leaves the row without an editor. On success the view already counts as
    // editing, which changes how PreTranslateKey treats keys.
    if (!m_view.OnBeginLabelEdit(index.row())) return nullptr;
    auto* editor = new CNameEdit(parent);
    editor->setMaxLength(GROUP_NAME_LIMIT);
    return editor;
  }
  // The model is left alone: OnEndLabelEdit writes the row's text itself, and only once the
  // document has accepted the rename, so a refused name leaves the old one showing.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    const std::string text = static_cast<QLineEdit*>(editor)->text().toStdString();
    // Set before the view is told, so that destroyEditor, which runs later, does not report the
    // same edit again as cancelled.
    m_committed = true;
    m_view.OnEndLabelEdit(&text);
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // An edit closed without its text being taken (Esc, focus moved away) was cancelled.
    if (!m_committed && m_view.IsEditing()) m_view.OnEndLabelEdit(nullptr);
    m_committed = false;
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 private:
  CViewGroups& m_view;
  mutable bool m_committed = false;
};

class CGroupsList : public QListWidget {
 public:
  explicit CGroupsList(CViewGroups& view) : m_view(view) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // An edit starts with a click on the row that is already selected or with the platform's edit
    // key; rows without ItemIsEditable ignore both.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The list does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new CGroupNameDelegate(view, this));
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // itemClicked comes from the mouse, so SelectRow can move the selection without running
    // OnClick.
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_view.OnClick(row(item)); });
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    m_view.OnSetFocus();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!m_view.PreTranslateKey(PaneVirtualKey(event->key()), event->text().toStdString()))
      QListWidget::keyPressEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    const CGroupMenuState state = m_view.MenuState();
    QMenu menu(this);
    const auto add = [&](UINT id, const char* text, bool enabled) {
      QAction* action = menu.addAction(QString::fromUtf8(text));
      action->setEnabled(enabled);
      action->setData(id);
    };
    add(ID_GROUP_NEW, "&New Group", state.newGroup);
    menu.addSeparator();
    add(ID_GROUP_DELETE, "&Delete", state.deleteGroup);
    add(ID_GROUP_RENAME, "&Rename", state.rename);
    menu.addSeparator();
    add(ID_GROUP_REFRESH, "Refresh", true);
    // exec returns null when the menu is dismissed. The chosen id goes through WindowProc as
    // WM_COMMAND, so the menu and commands sent from elsewhere share one path.
    if (QAction* chosen = menu.exec(event->globalPos()))
      m_view.SendMessage(WM_COMMAND, chosen->data().toUInt(), 0);
  }
  void dragEnterEvent(QDragEnterEvent* event) override { DragOver(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { DragOver(event); }
  void dragLeaveEvent(QDragLeaveEvent*) override { m_view.ClearDropMark(); }
  void dropEvent(QDropEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Outside the rows the index is invalid and -1 goes on, which CheckGroupDrop refuses as
    // Invalid.
    if (!m_view.OnDrop(index.isValid() ? index.row() : -1, event->mimeData()))
      return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

 private:
  // Accepts a lamp drag anywhere over the list, even on a row that would refuse it; the frame
  // alone shows whether a drop would count, and OnDrop decides again.
  void DragOver(QDropEvent* event) {
    if (!OffersFormat(event->mimeData(), LampClipboardFormat())) {
      m_view.ClearDropMark();
      return event->ignore();
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    m_view.MarkDrop(index.isValid() ? index.row() : -1);
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  CViewGroups& m_view;
};

// Substitutes by search rather than by formatting, so a percent sign in a group name stays as
// typed. Only the first %s is replaced, and a text without one comes back unchanged.
std::string WithName(UINT textId, const std::string& name) {
  std::string text = ui::LoadString(textId);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

CViewGroups::CViewGroups() : CConsolePane(ConsoleView::Groups) {
  bool station = false, trunk = false;
  ReadHideFlags(&station, &trunk);
  m_rows.SetHidden(station, trunk);
}

// Called here because a virtual call made during destruction reaches this class's WindowProc only
// while this destructor body runs; in the base destructor the override is gone.
CViewGroups::~CViewGroups() { DestroyWindow(); }

BOOL CViewGroups::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pList = new CGroupsList(*this);
  m_pList->setObjectName(QStringLiteral("pane-%1").arg(IDD_GROUPS));
  AttachWidget(m_pList);
  return TRUE;
}

// Adds up the text, both side margins, the scroll bar and both frame edges. With a focus margin of
// 2, a text 90 wide, a bar of 16 and a frame of 1, that is 90 + 6 + 16 + 2 = 114.
int CViewGroups::MinimumWidth() const {
  if (!m_pList) return 0;
  QStyle* style = m_pList->style();
  // A row's text sits inside the item's focus margins, one pixel more on each side.
  const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pList) + 1);
  const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
  return m_pList->fontMetrics().horizontalAdvance(QString::fromUtf8(BLF_TOTAL_STATION)) + margins +
         bar + 2 * m_pList->frameWidth();
}

// Null when there is no document or it does not implement IGroupsViewDocument, so the callers test
// it.
IGroupsViewDocument* CViewGroups::Document() {
  return dynamic_cast<IGroupsViewDocument*>(CView::GetDocument());
}

void CViewGroups::ReadHideFlags(bool* hideStation, bool* hideTrunk) const {
  *hideStation = ReadOptionDword(OPT_HIDE_TOTAL_STATION) != 0;
  *hideTrunk = ReadOptionDword(OPT_HIDE_TOTAL_TRUNK) != 0;
}

void CViewGroups::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  PostToMainFrame(message, wParam, lParam);
}

int CViewGroups::GetRowCount() const { return m_pList ? m_pList->count() : 0; }

std::string CViewGroups::GetRowText(int row) const {
  const QListWidgetItem* item = m_pList ? m_pList->item(row) : nullptr;
  return item ? item->text().toStdString() : std::string();
}

int CViewGroups::GetSelectedRow() const {
  if (!m_pList) return -1;
  const QList<QListWidgetItem*> selected = m_pList->selectedItems();
  return selected.isEmpty() ? -1 : m_pList->row(selected.front());
}

void CViewGroups::SelectRow(int row) {
  QListWidgetItem* item = m_pList ? m_pList->item(row) : nullptr;
  if (!item) return;
  m_pList->setCurrentItem(item);
  item->setSelected(true);
  m_pList->scrollToItem(item);
}

void CViewGroups::OnInitialUpdate() {
  TraceLog("[CViewGroups::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  IGroupsViewDocument* document = Document();
  if (!document || !document->IsTapiReady()) return;
  // The station groups go into the database before the list is loaded, so the load can pick them
  // up. A failure is reported, and the groups are loaded all the same.
  if (document->ReqDevSpecificStationGroupList() != 0)
    MessageBoxFromIds(GetSafeHwnd(), IDS_STATION_GROUP_LIST_FAILED, MB_ICONEXCLAMATION);
  document->LoadBLFGroupList();
  AppendRows(false);
  m_bInitialised = true;
  TraceLog("[CViewGroups::OnInitialUpdate] end");
}

// Adds below whatever is already listed, so a rebuild clears the list first. The skip test matches
// CGroupRows::RowsOf.
void CViewGroups::AppendRows(bool skipOutgoing) {
  IGroupsViewDocument* document = Document();
  if (!document || !m_pList) return;
  const std::string current = document->GetLastSelectedGroup();
  for (const std::string& name : document->GetGroupNames()) {
    TraceLog("OnInitialUpdate -> BLG Group Name : %s", name.c_str());
    if (m_rows.IsHidden(name) || (skipOutgoing && GroupKindOf(name) == GroupKind::Outgoing))
      continue;
    auto* item = new QListWidgetItem(QString::fromStdString(name), m_pList);
    if (CanEditGroupLabel(name)) item->setFlags(item->flags() | Qt::ItemIsEditable);
    TraceLog("OnInitialUpdate -> BLG Group Name : %s is inserted into BLF List", name.c_str());
    // The row just added is the last one, hence count() - 1. An empty current name selects
    // nothing.
    if (!current.empty() && EqualNoCase(name, current)) SelectRow(m_pList->count() - 1);
  }
}

void CViewGroups::LoadGroupList() {
  IGroupsViewDocument* document = Document();
  if (!m_bInitialised || !document) return;
  m_pList->clear();
  AppendRows(!document->AreOutgoingGroupsAvailable());
  // If the current group is no longer listed, for example because it has just been hidden, no row
  // was selected and the first takes its place.
  if (GetSelectedRow() < 0 && GetRowCount() > 0) MakeRowZeroCurrent();
}

void CViewGroups::MakeRowZeroCurrent() {
  if (IGroupsViewDocument* document = Document(); document && GetRowCount() > 0) {
    document->SetLastSelectedGroup(GetRowText(0));
    SelectRow(0);
    PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  }
}

void CViewGroups::OnGroupNewFromDoc(WPARAM isStation, LPARAM position) {
  IGroupsViewDocument* document = Document();
  if (!document || !m_pList) return;
  const std::vector<std::string>& names = document->GetGroupNames();
  const int row =
      m_rows.RowIndexOf(static_cast<int>(position), document->GetDefaultGroupCount(), names);
  // A position equal to the number of names passes RowIndexOf but has no name to read, so it is
  // refused here; with 6 names the last valid position is 5.
  if (row < 0 || static_cast<std::size_t>(position) >= names.size()) {
    TraceLog("[CViewGroups::OnGroupNewFromDoc] invalid group insertion index(%d)",
             static_cast<int>(position));
    return;
  }
  const std::string& name = names[static_cast<std::size_t>(position)];
  // Built without a parent, because a parent would append it at the end instead of at its row.
  auto* item = new QListWidgetItem(QString::fromStdString(name));
  if (CanEditGroupLabel(name)) item->setFlags(item->flags() | Qt::ItemIsEditable);
  m_pList->insertItem(row, item);
  if (isStation) return;
  SelectRow(row);
  PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
}

void CViewGroups::OnStationGroupHided(LPARAM position) {
  IGroupsViewDocument* document = Document();
  if (!document || !m_pList) return;
  const int row = m_rows.RowIndexOf(static_cast<int>(position), document->GetDefaultGroupCount(),
                                    document->GetGroupNames());
  if (row < 0 || row >= GetRowCount()) {
    TraceLog("[CViewGroups::OnStationGroupHided] invalid group index(%d)",
             static_cast<int>(position));
    return;
  }
  const std::string name = GetRowText(row);
  // Taken before the delete, so the answer does not depend on what DeleteBLFGroup does to the last
  // selected group.
  const bool wasCurrent = EqualNoCase(name, document->GetLastSelectedGroup());
  document->DeleteBLFGroup(name);
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete m_pList->takeItem(row);
  if (wasCurrent) MakeRowZeroCurrent();
}

void CViewGroups::OnBLFGroupChanged() {
  IGroupsViewDocument* document = Document();
  if (!document) return;
  const std::string current = document->GetLastSelectedGroup();
  // Nothing is posted from here, so receiving the message does not send it out again. Without a
  // match the selection stays put.
  for (int row = GetRowCount() - 1; row >= 0; --row) {
    if (EqualNoCase(GetRowText(row), current)) return SelectRow(row);
  }
}

void CViewGroups::OnOptionChange() {
  TraceLog("CViewGroups->WMUSER_OPTION_CHANGE detected");
  bool station = false, trunk = false;
  ReadHideFlags(&station, &trunk);
  if (station == m_rows.HidesTotalStation() && trunk == m_rows.HidesTotalTrunk()) return;
  // A total group that goes out of sight also leaves the DID rows that showed it.
  if (IGroupsViewDocument* document = Document()) {
    // Only a switch from shown to hidden deletes the group. The old flags in m_rows tell the two
    // apart, so SetHidden has to come after these lines, yet before LoadGroupList, which filters
    // by the new flags.
    if (trunk && !m_rows.HidesTotalTrunk()) document->DeleteBLFGroup(BLF_TOTAL_TRUNK);
    if (station && !m_rows.HidesTotalStation()) document->DeleteBLFGroup(BLF_TOTAL_STATION);
  }
  m_rows.SetHidden(station, trunk);
  LoadGroupList();
}

void CViewGroups::OnClick(int row) {
  TraceLog("item %d clicked", row);
  IGroupsViewDocument* document = Document();
  const std::string name = GetRowText(row);
  // A click on the group already current posts nothing; OnGroupRefresh posts even then.
  if (!document || name.empty() || EqualNoCase(name, document->GetLastSelectedGroup())) return;
  document->SetLastSelectedGroup(name);
  PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
}

void CViewGroups::OnGroupRefresh() {
  const int row = GetSelectedRow();
  if (row < 0) return LoadGroupList();
  IGroupsViewDocument* document = Document();
  const std::string name = GetRowText(row);
  if (!document || name.empty()) return;
  if (!EqualNoCase(name, document->GetLastSelectedGroup())) document->SetLastSelectedGroup(name);
  PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
}

void CViewGroups::OnGroupDelete() {
  IGroupsViewDocument* document = Document();
  const int row = m_pList ? m_pList->currentRow() : -1;
  if (!document || row < 0) return;
  const std::string name = GetRowText(row);
  // The menu greys Delete for these; a command reaching here by another way is refused too.
  if (GroupKindOf(name) == GroupKind::System) return;
  const std::string caption = ui::LoadString(IDS_APP_TITLE);
  if (MessageBox(GetSafeHwnd(), WithName(IDS_GROUP_DELETE_ASK, name), caption,
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (document->DeleteBLFGroup(name) != 0) {
    MessageBox(GetSafeHwnd(), WithName(IDS_GROUP_DROP_FAILED, name), caption, MB_ICONHAND);
    return;
  }
  delete m_pList->takeItem(row);
  // The first row becomes current after a delete, even when the deleted group was not the one
  // shown.
  MakeRowZeroCurrent();
}

void CViewGroups::OnGroupRename() {
  QListWidgetItem* item = m_pList ? m_pList->currentItem() : nullptr;
  if (item && CanEditGroupLabel(item->text().toStdString())) m_pList->editItem(item);
}

BOOL CViewGroups::OnBeginLabelEdit(int row) {
  const std::string name = GetRowText(row);
  if (row < 0 || !CanEditGroupLabel(name)) return FALSE;
  // Kept for OnEndLabelEdit: the rename needs the old name, and the new text goes to this row.
  m_strOldName = name;
  m_nEditRow = row;
  m_bEditing = true;
  return TRUE;
}

BOOL CViewGroups::OnEndLabelEdit(const std::string* text) {
  BOOL taken = FALSE;
  IGroupsViewDocument* document = Document();
  // No text, an empty text and a missing document all end as a cancelled edit.
  const bool changed = text && !text->empty() && document;
  if (!changed) {
    TraceLog("[OnEndLabelEdit] cancelled");
  } else if (EqualNoCase(*text, m_strOldName)) {
    // Case is ignored, so changing "sales" to "Sales" also ends here without a rename.
    TraceLog("[OnEndLabelEdit] nothing changed");
  } else if (document->RenameBLFGroup(m_strOldName, *text) == 0) {
    TraceLog("[OnEndLabelEdit] S_OK");
    if (QListWidgetItem* item = m_pList->item(m_nEditRow))
      item->setText(QString::fromStdString(*text));
    taken = TRUE;
  } else {
    MessageBoxFromIds(GetSafeHwnd(), IDS_GROUP_RENAME_FAILED, MB_ICONHAND);
  }
  // Reset on each outcome, otherwise keys would stay in editing mode and destroyEditor could
  // report another end.
  m_bEditing = false;
  m_strOldName.clear();
  m_nEditRow = -1;
  return taken;
}

CGroupMenuState CViewGroups::MenuState() const {
  auto* document = dynamic_cast<IGroupsViewDocument*>(CView::GetDocument());
  const int row = GetSelectedRow();
  // Without a document the count is taken as BLF_MAX_GROUPS, so New Group is greyed.
  return GroupMenuState(row < 0 ? std::string() : GetRowText(row),
                        document ? document->GetGroupCount() : BLF_MAX_GROUPS);
}

bool CViewGroups::PreTranslateKey(WPARAM vk, const std::string& text) {
  switch (GroupKeyAction(vk, m_bEditing)) {
    case GroupKey::Pass: return false;
    case GroupKey::PostChar:
    case GroupKey::PostVirtualKey: return PostPaneKey(kViewName, vk, text);
    case GroupKey::SelectFocused: {
      IGroupsViewDocument* document = Document();
      const int row = m_pList ? m_pList->currentRow() : -1;
      if (document && row >= 0) {
        document->SetLastSelectedGroup(GetRowText(row));
        SelectRow(row);
        PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
      }
      return true;
    }
  }
  return false;
}

void CViewGroups::MarkDrop(int row) {
  IGroupsViewDocument* document = Document();
  QListWidgetItem* item = m_pList && row >= 0 ? m_pList->item(row) : nullptr;
  if (!document || !item ||
      CheckGroupDrop(row, GetRowText(row), document->GetGroupCount(),
                     document->GetLastSelectedGroup()) != GroupDrop::Accept)
    return ClearDropMark();
  // Made on first need. Its parent is the viewport because visualItemRect gives viewport
  // coordinates.
  if (!m_pDropMark) m_pDropMark = new CDropMark(m_pList->viewport());
  m_pDropMark->Mark(m_pList->visualItemRect(item));
}

void CViewGroups::ClearDropMark() {
  if (m_pDropMark) m_pDropMark->Clear();
}

bool CViewGroups::OnDrop(int row, const QMimeData* data) {
  TraceLog("[CViewGroups::OnDrop] Dropped on item[%d]", row);
  ClearDropMark();
  IGroupsViewDocument* document = Document();
  if (!document) return false;
  // Checked again although MarkDrop has asked the same, because DragOver accepts the drag over
  // refused rows too.
  switch (CheckGroupDrop(row, GetRowText(row), document->GetGroupCount(),
                         document->GetLastSelectedGroup())) {
    case GroupDrop::Invalid:
      TraceLog("[CViewGroups::OnDrop] Dropped on a default group or on an invalid entry[%d]", row);
      return false;
    case GroupDrop::System:
      TraceLog("[CViewGroups::OnDrop] Dropped on a system group[%d]", row);
      return false;
    case GroupDrop::Outgoing:
      TraceLog("[CViewGroups::OnDrop] Dropped on a outgoing speed group[%d]", row);
      return false;
    case GroupDrop::Source:
      TraceLog("[CViewGroups::OnDrop] Dropped on the source group[%d]", row);
      return false;
    case GroupDrop::Accept: break;
  }
  CDragItem lamps;
  const QString mime = QString::fromStdString(ui::ClipboardFormatMimeType(LampClipboardFormat()));
  // The tests run left to right, so data is not touched when null and the lamps are loaded only
  // from the expected format.
  if (!data || !data->hasFormat(mime) || !lamps.Load(data->data(mime))) {
    TraceLog("[CViewGroups::OnDrop] pDataObject unavailable");
    return false;
  }
  // The drop counts only when a lamp went into the group, so the source learns of a failure.
  const std::string target = GetRowText(row);
  if (document->CopyDevices(target, lamps.GetIndex(), lamps.GetSource()) <= 0) return false;
  if (m_pList) m_pList->setFocus();
  SelectRow(row);
  document->SetLastSelectedGroup(target);
  PostToMainWindow(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  return true;
}

void CViewGroups::OnSetFocus() {
  TraceLog("CViewGroups::OnSetFocus");
  if (IConsoleFrame* frame = GetMainFrame()) frame->SendMessage(WMUSER_FOCUSED, 0, IDD_GROUPS);
  PostToMainWindow(WMUSER_BLF_FOCUSED, 0, 0);
}

LRESULT CViewGroups::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_GROUP_NEW: OnGroupNewFromDoc(wParam, lParam); return 0;
    case WMUSER_STATION_GROUP_HIDDEN: OnStationGroupHided(lParam); return 0;
    case WMUSER_BLF_GROUP_CHANGED: OnBLFGroupChanged(); return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    case WMUSER_F6:
      if (m_pList) m_pList->setFocus();
      return 0;
    case WM_COMMAND:
      // The command id is the low 16 bits: 0x00010123 gives 0x0123. The high bits may carry a
      // notification code.
      switch (static_cast<UINT>(wParam & 0xFFFF)) {
        // The view makes no group itself; it passes the command on, and WMUSER_GROUP_NEW is what
        // later inserts a row.
        case ID_GROUP_NEW: PostToMainWindow(WM_COMMAND, ID_GROUP_NEW, 0); return 0;
        case ID_GROUP_DELETE: OnGroupDelete(); return 0;
        case ID_GROUP_RENAME: OnGroupRename(); return 0;
        case ID_GROUP_REFRESH: OnGroupRefresh(); return 0;
        default: break;
      }
      break;
    default: break;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}
