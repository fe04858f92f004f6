#pragma once
// The busy-lamp field: one lamp for every line and speed dial of the BLF group chosen in the
// groups view, coloured by its state. Its first update brings the console on line: it checks
// the lines, synchronises the BLF database, loads the speed dials, logs in to the exchange's
// programming service and shows the last group. Then it follows the engine's line-state and
// device messages, repainting only the lamps that changed.
#include <QPointer>
#include <string>

#include "windows/blf/blf_document.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/blf_list_ctrl.h"
#include "windows/frame/console_pane.h"

// Start-up failures.
inline constexpr UINT IDS_BLF_NO_LINES = 10019;
inline constexpr UINT IDS_BLF_NO_OPERATOR_LINE = 10037;
inline constexpr UINT IDS_BLF_NO_DEVICES = 10060;
inline constexpr UINT IDS_BLF_NO_SPEED_DIALS = 10061;
// A group larger than the lamp table.
inline constexpr UINT IDS_BLF_TOO_MANY_LAMPS = 10300;

class CBLFBody;
class CSpeedDialRecord;

class CViewBLF : public CConsolePane {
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
  void OnSetFocus();
  void OnClickList();
  // Keys typed in the view go to the main frame; true when the key was taken.
  bool PreTranslateKey(int qtKey, const std::string& text);

  CBlfListCtrl& GetList() { return m_wndList; }
  const CBLFLamps& GetLamps() const { return m_lamps; }
  const CBLFViewMode& GetMode() const { return m_mode; }
  int GetLampCount() const { return m_nLampCount; }
  bool IsInitialised() const { return m_bInitialised; }
  bool IsTooltipOn() const { return m_bTooltip; }
  void PlaceList();

 protected:
  void OnDestroy() override;

 private:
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

  CBlfListCtrl m_wndList;
  CBLFLamps m_lamps;
  CBLFViewMode m_mode;
  int m_nLampCount = 0;
  bool m_bInitialised = false;
  bool m_bTooltip = false;
  bool m_bSaved = false;
  QPointer<CBLFBody> m_pBody;
};
