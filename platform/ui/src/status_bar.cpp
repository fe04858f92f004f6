/*
 * Puts a status bar with text panes into a frame window. Create attaches the bar to the frame, and
 * SetIndicators then fills it, once, with one label per id. The methods after that address a pane
 * by its index in m_ids and m_panes, which grow together, and give an empty result or FALSE for an
 * index out of range.
 */
#include "ui/status_bar.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "ui/strings.h"

CStatusBar::~CStatusBar() {
  // Create handed this pointer to the frame, so it is withdrawn before the object goes away.
  if (m_pFrame) m_pFrame->RemoveControlBar(this);
  DestroyWindow();
}

BOOL CStatusBar::Create(CFrameWnd* parent, UINT id) {
  auto* window = parent ? dynamic_cast<QMainWindow*>(parent->GetWidget()) : nullptr;
  if (!window || GetSafeHwnd() || !CreateEx(nullptr, std::string(), nullptr)) return FALSE;
  auto* bar = new QStatusBar;
  window->setStatusBar(bar);
  AttachWidget(bar);
  m_pFrame = parent;
  m_nID = id;
  parent->AddControlBar(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  auto* bar = qobject_cast<QStatusBar*>(GetWidget());
  if (!bar || !ids || count < 0 || !m_ids.empty()) return FALSE;
  for (int i = 0; i < count; ++i) {
    auto* pane =
        new QLabel(QString::fromStdString(ids[i] ? ui::LoadString(ids[i]) : std::string()));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    if (i == 0) {
      // The first pane stretches over the free width; the others keep to the right end.
      bar->addWidget(pane, 1);
    } else {
      // The width of the initial text becomes the minimum, so a pane does not shrink when its text
      // is later shortened or cleared.
      pane->setMinimumWidth(pane->sizeHint().width());
      bar->addPermanentWidget(pane);
    }
    m_ids.push_back(ids[i]);
    m_panes.emplace_back(pane);
  }
  return TRUE;
}

// With repeated ids, such as several zeros, the first index is returned.
int CStatusBar::CommandToIndex(UINT id) const {
  for (std::size_t i = 0; i < m_ids.size(); ++i)
    if (m_ids[i] == id) return static_cast<int>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_ids[index] : 0;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text) {
  QLabel* pane = index >= 0 && index < GetCount() ? m_panes[index].data() : nullptr;
  if (!pane) return FALSE;
  pane->setText(QString::fromStdString(text));
  return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
  QLabel* pane = index >= 0 && index < GetCount() ? m_panes[index].data() : nullptr;
  return pane ? pane->text().toStdString() : std::string();
}

QRect CStatusBar::GetItemRect(int index) const {
  QLabel* pane = index >= 0 && index < GetCount() ? m_panes[index].data() : nullptr;
  const QWidget* bar = GetWidget();
  if (!pane || !bar) return {};
  return QRect(pane->mapTo(bar, QPoint(0, 0)), pane->size());
}
