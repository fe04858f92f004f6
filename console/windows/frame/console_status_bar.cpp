/*
 * Turns engine values into pane texts and double-clicks into messages. SetPaneValue finds the
 * pane's index, has StatusPaneText make the text and repaints; a double-click goes from the event
 * filter through HitTest to a pane id posted to the main frame. kIndicators both creates the panes
 * and sets the order of the hit test.
 */
#include "windows/frame/console_status_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "console/messages.h"
#include "console/views.h"
#include "ui/strings.h"

namespace {

// The message pane must stay first, because SetMessageText writes to index 0. Its id is also 0,
// the value a hit test gives for no pane, so a receiver sees 0 in both cases.
constexpr UINT kIndicators[] = {0,
                                ID_INDICATOR_REC,
                                ID_INDICATOR_CBK,
                                ID_INDICATOR_MSG,
                                ID_INDICATOR_VM,
                                ID_INDICATOR_DND,
                                ID_INDICATOR_AVAIL,
                                ID_INDICATOR_CRL,
                                59137,
                                59138,
                                59139};

// The pane's own string without the blanks that give the pane its width.
std::string PaneName(UINT paneId) {
  std::string name = ui::LoadString(paneId);
  // For "REC  " the last non-blank is at 2 and the erase starts at 3. A name of blanks only gives
  // npos, which wraps to 0 when 1 is added, so everything goes.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Replaces the first %d alone, so "Plan %d" with 3 becomes "Plan 3". A string without %d comes
// back unchanged and the value is dropped.
std::string Format(UINT formatId, LPARAM value) {
  const std::string format = ui::LoadString(formatId);
  const auto at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(static_cast<int>(value)) + format.substr(at + 2);
}

// Double-clicks on the bar's widget, handed to the bar.
class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(CMainStatusBar& bar, QObject* parent) : QObject(parent), m_bar(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (mouse->button() == Qt::LeftButton && widget && m_bar.GetWidget())
        m_bar.OnLButtonDblClk(widget->mapTo(m_bar.GetWidget(), mouse->position().toPoint()));
    }
    // The base version returns false, so the double-click still reaches the widget.
    return QObject::eventFilter(watched, event);
  }

 private:
  CMainStatusBar& m_bar;
};

}  // namespace

std::span<const UINT> StatusIndicators() { return kIndicators; }

std::string StatusPaneText(UINT paneId, LPARAM value) {
  const int number = static_cast<int>(value);
  switch (paneId) {
    case ID_INDICATOR_CBK:
    case ID_INDICATOR_MSG:
    case ID_INDICATOR_VM:
      return number > 0 ? PaneName(paneId) + "(" + std::to_string(number) + ")" : std::string();
    case ID_INDICATOR_REC: return number >= 1 ? PaneName(paneId) : std::string();
    // Here the value is itself a string id, not a count or a flag.
    case ID_INDICATOR_DND: return ui::LoadString(static_cast<UINT>(value));
    case ID_INDICATOR_AVAIL: return ui::LoadString(number != 0 ? IDS_AVAIL : IDS_UNAVAIL);
    case ID_INDICATOR_CRL:
      // Zero shows the pane's own string with its trailing blanks, which PaneName would remove.
      return number != 0 ? Format(IDS_RING_PLAN_PANE, value) : ui::LoadString(ID_INDICATOR_CRL);
    default: return {};
  }
}

UINT HitTestStatusPanes(const std::vector<StatusPaneRect>& panes, QPoint point) {
  for (const StatusPaneRect& pane : panes)
    if (pane.rect.contains(point)) return pane.id;
  return 0;
}

BOOL CMainStatusBar::Create(CFrameWnd* parent) {
  if (!CStatusBar::Create(parent) ||
      !SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
    return FALSE;
  // The panes leave mouse clicks to the bar, so the bar sees a double-click on any of them.
  QWidget* bar = GetWidget();
  // The bar's widget owns the filter and deletes it. The filter keeps a reference to this object,
  // which must therefore outlive the widget's events.
  bar->installEventFilter(new DoubleClickFilter(*this, bar));
  return TRUE;
}

void CMainStatusBar::SetPaneValue(UINT paneId, LPARAM value) {
  const int index = CommandToIndex(paneId);
  if (index < 0) return;
  SetPaneText(index, StatusPaneText(paneId, value));
  if (QWidget* bar = GetWidget()) bar->update();
}

void CMainStatusBar::SetMessageText(const std::string& text) {
  SetPaneText(0, text);
  if (QWidget* bar = GetWidget()) bar->update();
}

UINT CMainStatusBar::HitTest(QPoint point) const {
  std::vector<StatusPaneRect> panes;
  for (UINT id : kIndicators) {
    const int index = CommandToIndex(id);
    if (index >= 0) panes.push_back({id, GetItemRect(index)});
  }
  return HitTestStatusPanes(panes, point);
}

void CMainStatusBar::OnLButtonDblClk(QPoint point) {
  if (IConsoleFrame* frame = GetMainFrame())
    frame->PostMessage(WMUSER_STATUS_DBLCLK, HitTest(point), 0);
}
