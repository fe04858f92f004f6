#pragma once
// The instant-message history: each line wraps to the list's width, and the operator's own
// lines are drawn in another colour than the stations' lines.
#include <QColor>
#include <QListWidget>
#include <functional>
#include <string>

class CMessageListBox : public QListWidget {
 public:
  using OwnLineTest = std::function<bool(const std::string&)>;
  CMessageListBox(OwnLineTest isOwnLine, QWidget* parent);

  static QColor TextColour(bool ownLine) {
    return ownLine ? QColor(25, 68, 165) : QColor(2, 131, 68);
  }
  static QColor SelectedBackground() { return QColor(254, 239, 160); }
  static QColor FocusFrame() { return QColor(244, 132, 30); }
  bool IsOwnLine(const std::string& line) const { return m_isOwnLine(line); }
  // The height of one text line, as the last measured item found it.
  int GetLineHeight() const { return m_nLineHeight; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CMessageItemDelegate;
  OwnLineTest m_isOwnLine;
  int m_nLineHeight = 0;
};
