#pragma once
// The owner-drawn report list of the incoming and held views: one row per call (its item data
// is the call index), coloured by the call's origin and urgency, two text lines high, and the
// start of a call drag.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <string>
#include <vector>

#include "console/views.h"
#include "ui/window.h"

inline constexpr QRgb CALL_ROW_TEXT = qRgb(6, 36, 86);
inline constexpr QRgb CALL_ROW_URGENT_TEXT = qRgb(255, 3, 2);
inline constexpr QRgb CALL_ROW_URGENT_HIGHLIGHT_TEXT = qRgb(253, 219, 64);
inline constexpr QRgb CALL_ROW_HIGHLIGHT = qRgb(90, 148, 210);

// The Win32 colour (0x00BBGGRR) the document keeps.
QColor ColourOf(DWORD colorref);
// A colour of the document, or its default when there is no document to ask.
QColor DocumentColour(ICallViewDocument* document, ConsoleColour colour);

struct CCallRowColours {
  QColor text;
  QColor back;
  bool operator==(const CCallRowColours&) const = default;
};
// The colours of a call row; highlightedText is the system's colour for highlighted text.
CCallRowColours CallRowColours(bool highlighted, bool urgent, DWORD origin, QColor extInBk,
                               QColor extOutBk, QColor highlightedText);
// A selected row shows as highlighted only while the list has the focus (or always shows its
// selection); a drop target row always does.
bool IsRowHighlighted(bool dropHighlighted, bool selected, bool hasFocus, bool showSelAlways);
// Two lines of the list's font and 6 pixels; the font height may be given as a negative value.
int CallRowHeight(int fontHeight);
// Where a cell's text is drawn: after the row's image in the first column, two spaces in from
// each side (one on the first column's left).
QRect CallCellTextRect(const QRect& cell, int column, int imageWidth, const QFontMetrics& metrics);

enum ColumnFormat { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

class CCallTable;

class CCallListCtrl : public CWnd {
 public:
  CCallListCtrl();
  ~CCallListCtrl() override;

  // Gives the list its window and its widget, a child of parent.
  BOOL Create(QWidget* parent, UINT controlId);
  QTableView* GetTable() const;

  // The owning view's id (164 incoming, 165 held): the source of its drags.
  int m_nSourceView = 0;
  // Where urgency, origin and colours are read; may be null.
  void SetDocument(ICallViewDocument* document) { m_pDocument = document; }
  ICallViewDocument* GetCallDocument() const { return m_pDocument; }

  int GetItemCount() const;
  // Inserts a row at index with column 0's text; the row's index, -1 on failure.
  int InsertItem(int index, const std::string& text);
  BOOL SetItemText(int row, int column, const std::string& text);
  std::string GetItemText(int row, int column) const;
  BOOL SetItemData(int row, DWORD_PTR data);
  DWORD_PTR GetItemData(int row) const;
  BOOL DeleteItem(int row);
  BOOL DeleteAllItems();
  // The first row whose item data equals data, -1 when none.
  int FindItemData(DWORD_PTR data) const;
  // The selected row, -1 when none.
  int GetSelectedItem() const;
  // Makes the row selected and focused.
  void SelectItem(int row);

  // The small images drawn before column 0's text; none (text only) until set.
  void SetImageList(std::vector<QPixmap> images) { m_images = std::move(images); }
  const std::vector<QPixmap>& GetImageList() const { return m_images; }
  BOOL SetItemImage(int row, int image);
  // -1 for none.
  int GetItemImage(int row) const;

  // fills: the column takes the width the others leave in the list (shared with any other such
  // column), from width up or down, until the operator sets its width.
  int InsertColumn(int index, const std::string& header, int format, int width, bool fills = false);
  bool IsFillColumn(int index) const;
  // Gives the filling columns the room the others leave in the list's visible width.
  void FitFillColumns();
  // Wide enough for the header and for sample in list column `column`, in the list's fonts,
  // margins (and the first column's image) included.
  int FitWidth(int column, const std::string& header, const std::string& sample) const;
  // Where the cell's text is drawn, in the table's viewport.
  QRect GetCellTextRect(int row, int column) const;
  int ImageWidth() const;
  BOOL DeleteColumn(int index);
  int GetColumnCount() const;
  int GetColumnWidth(int index) const;
  BOOL SetColumnWidth(int index, int width);
  int GetColumnFormat(int index) const;

  // The row height from the list's font.
  int MeasureItem() const;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The row a drag takes: the focused row when it is selected, else -1.
  int DragRow() const;
  // Runs the drag of that row's call; false when there is none.
  bool OnBeginDrag();

 private:
  void OnRemeasure();

  // The widgets go with their parent, which may be before the list.
  QPointer<QStandardItemModel> m_pModel;
  QPointer<CCallTable> m_pTable;
  ICallViewDocument* m_pDocument = nullptr;
  std::vector<QPixmap> m_images;
  bool m_bFitting = false;
};
