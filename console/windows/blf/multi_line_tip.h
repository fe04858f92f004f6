#pragma once
// The BLF list's tooltip: a small top-most window that shows a lamp's text of several lines
// over the lamp while the mouse rests on it. It hides as soon as the mouse leaves the lamp, and
// a click on it goes on to the lamp beneath.
#include <QPointer>
#include <QRect>
#include <string>
#include <vector>

class QWidget;
class CMultiLineTipWidget;

inline constexpr const char* MULTILINE_TIP_CLASS = "VANTOMULTILINETIP";

// The tip's lines: the text split at "\n", trailing blanks removed, empty parts left out.
std::vector<std::string> SplitTipText(const std::string& text);

class CMultiLineTip {
 public:
  CMultiLineTip();
  ~CMultiLineTip();
  CMultiLineTip(const CMultiLineTip&) = delete;
  CMultiLineTip& operator=(const CMultiLineTip&) = delete;

  // owner is the widget whose client coordinates Show takes and that mouse input goes on to.
  bool Create(QWidget* owner);
  // Shows the text over the item (owner's coordinates); offset is where the label begins.
  void Show(const QRect& itemRect, const QRect& labelRect, const std::string& text, int offset);
  void Hide();
  bool IsVisible() const;
  QWidget* Widget() const;
  // What it shows: the lines and, in its own coordinates, the area it stays for.
  const std::vector<std::string>& Lines() const { return m_lines; }
  QRect HotRect() const { return m_hot; }

 private:
  friend class CMultiLineTipWidget;
  QPointer<QWidget> m_pOwner;
  QPointer<CMultiLineTipWidget> m_pWidget;
  std::vector<std::string> m_lines;
  QRect m_hot;
  int m_nLineHeight = 0;
};
