#pragma once
// The BLF view's lamp list (control 1094): small-icon rows in several columns, several rows
// selectable, each row one lamp of the view's table with its state's icon and, for a line, its
// state's colours. The rows are the table's; a changed lamp repaints its own row only.
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/window.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/multi_line_tip.h"

inline constexpr UINT IDC_BLF_LIST = 1094;

class CBlfLampModel;
class CBlfListEvents;

class CBlfListCtrl : public CWnd {
 public:
  using ColourSource = std::function<std::optional<CLampColours>(int row)>;
  using PaintObserver = std::function<void(int row, LampState state)>;
  using TipTextSource = std::function<std::string(int row)>;
  using DragStarter = std::function<void()>;

  CBlfListCtrl();
  ~CBlfListCtrl() override;

  // Gives the list its window and its widget, a child of parent, over the view's lamps.
  BOOL Create(QWidget* parent, UINT controlId, CBLFLamps& lamps);
  QListView* GetListView() const;

  // The 17 state icons, by lamp-state index.
  void SetImageList(std::vector<QPixmap> images);
  bool HasImageList() const;
  void SetColourSource(ColourSource source) { m_colours = std::move(source); }
  // Called after a row was painted, with the state it was painted in.
  void SetPaintObserver(PaintObserver observer) { m_paintObserver = std::move(observer); }

  // The rows were refilled or cleared.
  void ResetRows();
  // One row's icon or text changed.
  void RedrawItem(int row);
  // Takes the row out of the lamps and the list; the other rows keep their selection.
  void DeleteItem(int row);
  int GetItemCount() const;

  int GetColumnWidth() const { return m_nColumnWidth; }
  void SetColumnWidth(int width);
  int GetStringWidth(const std::string& text) const;
  // How wide a lamp with this text is drawn: its image, the text and the style's margins.
  int GetItemWidth(const std::string& text) const;
  // Where the style draws the text of a lamp this wide.
  QRect ItemTextRect(const std::string& text, int width) const;

  // The focused row when it is selected, else -1.
  int GetFocusedSelectedRow() const;
  // The next selected row after row (-1: from the top); -1 at the end.
  int GetNextSelectedItem(int row) const;
  void DeselectAll();
  // Selects and focuses the row and scrolls it into view.
  void SelectItem(int row);
  bool IsItemSelected(int row) const;
  // The list's rectangle of a row in its client coordinates; empty for no row.
  QRect GetItemRect(int row) const;
  // The row at a point of the client area, -1 for none.
  int HitTest(const QPoint& point) const;

  // The multi-line tip: shown while the tooltip is on and the mouse rests on a row with a text.
  void SetTipTextSource(TipTextSource source) { m_tipText = std::move(source); }
  // Called when the mouse, pressed on a row, has moved far enough to begin a drag.
  void SetDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }
  void SetTooltipOn(bool on) { m_bTooltipOn = on; }
  bool IsTooltipOn() const { return m_bTooltipOn; }
  void HideTip();
  const CMultiLineTip& GetTip() const { return m_tip; }
  void OnMouseMove(const QPoint& point, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);

 private:
  friend class CBlfLampDelegate;
  friend class CBlfLampModel;
  friend class CBlfListEvents;

  std::optional<CLampColours> ColoursOf(int row) const;
  void Painted(int row, LampState state) const;

  QPointer<QListView> m_pList;
  QPointer<CBlfLampModel> m_pModel;
  ColourSource m_colours;
  PaintObserver m_paintObserver;
  TipTextSource m_tipText;
  DragStarter m_dragStarter;
  CMultiLineTip m_tip;
  bool m_bTooltipOn = false;
  int m_nColumnWidth = 130;
};
