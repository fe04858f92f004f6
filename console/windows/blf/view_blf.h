#pragma once
// The busy-lamp field: one lamp for every line and speed dial of the BLF group chosen in the
// groups view, coloured by its state. Its first update brings the console on line: it checks
// the lines, synchronises the BLF database, loads the speed dials, logs in to the exchange's
// programming service and shows the last group. Then it follows the engine's line-state and
// device messages, repainting only the lamps that changed.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "console/string_ids.h"
#include "windows/blf/blf_document.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/blf_list_ctrl.h"
#include "windows/blf/lamp_commands.h"
#include "windows/blf/lamp_grid.h"
#include "windows/blf/lamp_wnd.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/drop_mark.h"
#include "windows/frame/console_pane.h"
#include "windows/frame/frame_commands.h"

// Start-up failures.
// A group larger than the lamp table.

class CBLFBody;
class CSpeedDialRecord;
struct LINERECORD;
class QMimeData;
class QScrollArea;

class CViewBLF : public CConsolePane, public IBLFTooltipPane, public CFocusKeysTarget {
 public:
  CViewBLF();
  ~CViewBLF() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The find bar's search (text in lower case, field IDC_FIND_*): TRUE when a lamp was found
  // and selected.
  BOOL FindNext(const std::string& lowerText, UINT field);
  // The kind of the row's lamp with its line index or speed-dial record (null once the record
  // has gone); BLF_NO_LAMP in card mode or for a row below 0.
  BYTE GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record);
  int GetNextSelectedItem(int row) const { return m_wndList.GetNextSelectedItem(row); }
  // The focused row's lamp: kind and value (line index or speed-dial key); kind BLF_NO_LAMP and
  // value -1 for none, but kind 1 and value 0 in the speed-dial group.
  void GetSelectedLamp(BYTE* kind, DWORD* value) const;
  // The lamp-state index, or the card icon id in card mode; for a speed dial callState is its
  // kind.
  UINT GetLampState(DWORD callState, BOOL locked, BOOL dnd, BOOL forwardAll,
                    BOOL isSpeedDial) const;

  void FillList(BOOL show);
  void FillFilteredList(bool byName, int length);
  void OnCallState(int line);
  void OnDeviceInfo(int line);
  void OnDeviceName();
  void OnBlfReload();
  void OnGroupChanged();
  void OnOptionChange();
  void OnBlfFilter(WPARAM byName, LPARAM length);
  void OnSetFocus() override;
  void OnClickList();
  // Keys typed in the view go to the main frame; true when the key was taken.
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control = 0) override;

  // The card grid (card mode): card i shows list row i.
  void BuildCards(bool keepList);
  void DestroyCards();
  void LayoutCards(int count);
  void EnsureLampVisible(int index);
  void OnLampSelected(int index);
  void OnLampArrow(UINT key, int index);
  void OnLampSize(int width, int height);
  void OnLampClosed(int index);
  int GetCardCount() const { return static_cast<int>(m_cards.size()); }
  CLampWnd* GetCard(int index) const;
  int GetSelectedCard() const { return m_nSelectedCard; }
  const CLampGrid& GetGrid() const { return m_grid; }
  int CardWidth() const { return m_grid.CardWidth(); }
  int CardHeight() const { return m_grid.CardHeight(); }
  // The scroll area the cards sit in, and the size of its client area.
  QScrollArea* GetCardArea() const;
  QSize CardClientSize() const;
  CLampColours CardColours(bool marked, bool lineCard, LampState state, DWORD line) const;

  // The lamp commands, from the menus, the cards' messages and the main frame.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnContextMenu(const QPoint& screenPoint);
  void OnBLFDial();
  void OnBLFPickup();
  void OnBLFXfer();
  void OnDND();
  void OnAllCallForward();
  void OnNewDevice();
  void OnNewSpeedDial();
  void OnEditLamp();
  void OnDeleteLamp();
  void OnCardView();
  void OnListView();
  void OnNumberOnly();
  void OnArrangeByNumber();
  void OnArrangeByName();
  void OnRefresh();
  void OnDeallocateCalls();
  void OnDblClkListDev();
  // A drag over the view: the keys held choose what a dropped call becomes.
  void OnDragOver(const CDragFlags& flags) { m_dragFlags = flags; }
  // A call dropped at a point of the view's client area (cards: the card area's); TRUE when
  // it was taken.
  BOOL OnDrop(const QMimeData* data, bool fromThisProcess, const QPoint& point);
  // While a call is dragged at a point as OnDrop takes it: the lamp it would land on framed.
  void MarkDrop(const QMimeData* data, bool fromThisProcess, const QPoint& point);
  void ClearDropMark();
  // Null until a call was first dragged over the view.
  const CDropMark* GetDropMark() const { return m_pDropMark; }
  // A point of the view's widget as OnDrop takes it (the list's or the card area's).
  QPoint DropPoint(const QPoint& bodyPoint) const;
  // The lamp drag of the selected rows; false when none is selected.
  bool OnBeginDrag();
  // What the commands ask of the engine; the TAPI session unless replaced.
  ILampActions& LampActions();
  void SetLampActions(ILampActions* actions) { m_pActions = actions; }
  CLampTarget TargetOfRow(int row) const;
  CLampTarget TargetOfCard(int index) const;
  CLampMenuState MenuState() const;

  // The multi-line tip's text of a row; empty for none.
  std::string GetTooltipText(int row) const;
  void ToggleTooltip() override;

  CBlfListCtrl& GetList() { return m_wndList; }
  const CBLFLamps& GetLamps() const { return m_lamps; }
  const CBLFViewMode& GetMode() const { return m_mode; }
  int GetLampCount() const { return m_nLampCount; }
  bool IsInitialised() const { return m_bInitialised; }
  bool IsTooltipOn() const { return m_wndList.IsTooltipOn(); }
  void PlaceList();
  // The body was resized.
  void OnSize();

 protected:
  void OnDestroy() override;

 private:
  // Where a call dropped at a point (as OnDrop takes it) would go: a lamp, with its target and
  // its rectangle in the view's widget, or why not.
  struct CLampDropPlace {
    enum Kind { NotValid, PastLamps, Border, Lamp } kind = NotValid;
    CLampTarget target;
    QRect rect;
    CLampWnd* card = nullptr;
  };
  CLampDropPlace DropPlaceAt(const QPoint& point) const;

  IBLFViewDocument* BLFDocument() const;
  // False when the go-online sequence must end here.
  bool GoOnline(IBLFViewDocument& document);
  void LoadGroup(IBLFViewDocument& document, bool atStart);
  void Refill(const CLampFilter* filter, bool show);
  std::optional<CLampColours> ListColours(int row) const;
  CLampPalette Palette() const;
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);
  void PostLampSelected(int row);
  void ShowStop(UINT textId);
  void ShowCards();
  void ShowList();
  void FillCard(CLampWnd& card, int row);
  // Takes card k out of the grid, the cards after it moving up one place.
  void RemoveCard(int k);
  // Deletes the lamp from the BLF data: 0 or more on success.
  HRESULT DeleteLampOf(const CLampTarget& target, DWORD speedDialKey);
  void MarkCard(int index, bool marked);
  int FindCardOfLine(int line) const;
  const LINERECORD* LineRecordOf(int line) const;
  void PostNoLampSelected();
  // A card's command message (lParam = the card's index); false for another message.
  bool OnCardCommand(UINT message, LPARAM lParam);
  void Arrange(DWORD sortOn, UINT failedId);
  // List View and Number Only: the list with that BLF type.
  void ShowAsList(DWORD blfType);

  CBlfListCtrl m_wndList;
  CBLFLamps m_lamps;
  CBLFViewMode m_mode;
  int m_nLampCount = 0;
  bool m_bInitialised = false;
  bool m_bSaved = false;
  QPointer<CBLFBody> m_pBody;
  QPointer<CDropMark> m_pDropMark;
  QPointer<QScrollArea> m_pCardArea;
  std::vector<std::unique_ptr<CLampWnd>> m_cards;
  CLampGrid m_grid;
  int m_nSelectedCard = -1;
  ILampActions* m_pActions = nullptr;
  std::unique_ptr<ILampActions> m_pTapiActions;
  CDragFlags m_dragFlags;
};
