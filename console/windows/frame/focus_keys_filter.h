#pragma once
// The thin Qt side of the panes' key filters: a hook on a pane's widget and its controls that
// hands focus arrivals and key presses to the pane first, and the standard filter that posts to
// the frame what FilterPaneKey sends there.
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "windows/frame/focus_keys.h"

class QWidget;

// The key as the filters see it: a character or a virtual key; none for a key they ignore.
std::optional<PaneKey> PaneKeyOf(int qtKey, const std::string& text);

class CPaneKeyHook : public QObject {
 public:
  // onKey returns true when it took the key; the control then never sees it.
  using KeyHandler = std::function<bool(int qtKey, const std::string& text)>;
  CPaneKeyHook(QWidget* body, KeyHandler onKey, std::function<void()> onFocus);
  // A control of the pane whose keys and focus count as the pane's.
  void Watch(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyHandler m_onKey;
  std::function<void()> m_onFocus;
};

// The pane's filter for one key: what goes to the frame is posted to it (key data 1) and what
// is the pane's own job goes to onOwn. True when the key was consumed.
bool FilterPaneKeyToFrame(KeyPane pane, int qtKey, const std::string& text, PaneKeyContext context,
                          const std::function<void(PaneKey)>& onOwn);
