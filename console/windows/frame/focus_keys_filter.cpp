/*
 * Joins Qt events to the key tables. The hook reports focus and key presses to its handlers and
 * stops a key when the handler returns true; FilterPaneKeyToFrame turns a key into a PaneKey, asks
 * FilterPaneKey, then posts it, hands it to onOwn or lets it pass.
 */
#include "windows/frame/focus_keys_filter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include "console/messages.h"
#include "ui/window.h"

std::optional<PaneKey> PaneKeyOf(int qtKey, const std::string& text) {
  if (const WPARAM key = VirtualKeyOfQtKey(qtKey)) return PaneKey{false, key};
  // Backspace needs its own case, since its text is a control character that the isPrint test
  // below would reject.
  if (qtKey == Qt::Key_Backspace) return PaneKey{true, VK_BACK};
  const QString typed = QString::fromStdString(text);
  if (typed.isEmpty() || !typed.at(0).isPrint()) return std::nullopt;
  return PaneKey{true, typed.at(0).unicode()};
}

CPaneKeyHook::CPaneKeyHook(QWidget* body, KeyHandler onKey, std::function<void()> onFocus)
    : QObject(body), m_onKey(std::move(onKey)), m_onFocus(std::move(onFocus)) {
  // The body is watched from the start and, as parent, deletes the hook; other controls need their
  // own Watch call.
  Watch(body);
}

void CPaneKeyHook::Watch(QWidget* control) {
  if (control) control->installEventFilter(this);
}

bool CPaneKeyHook::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && m_onFocus) m_onFocus();
  if (event->type() == QEvent::KeyPress && m_onKey) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (m_onKey(key->key(), key->text().toStdString())) return true;
  }
  return QObject::eventFilter(watched, event);
}

bool FilterPaneKeyToFrame(KeyPane pane, int qtKey, const std::string& text, PaneKeyContext context,
                          const std::function<void(PaneKey)>& onOwn) {
  const std::optional<PaneKey> key = PaneKeyOf(qtKey, text);
  if (!key) return false;
  const PaneKeyAction action = FilterPaneKey(pane, *key, context);
  IConsoleFrame* frame = GetMainFrame();
  switch (action.kind) {
    case PaneKeyAction::Pass: return false;
    case PaneKeyAction::ToFrame:
      // Without a main frame nothing is posted, yet the key still counts as consumed and the
      // control does not act on it.
      if (frame) frame->PostMessage(key->isChar ? WMUSER_CHAR : WMUSER_VIRTUAL_KEY, key->code, 1);
      return true;
    case PaneKeyAction::ToFrameCommand:
      if (frame) frame->PostMessage(WM_COMMAND, action.command, 0);
      return true;
    case PaneKeyAction::Own:
      if (onOwn) onOwn(*key);
      return true;
    case PaneKeyAction::Swallow: return true;
  }
  return false;
}
