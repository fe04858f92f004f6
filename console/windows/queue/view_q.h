#pragma once
// The DID queue: the exchange's DID numbers with their names, a tick for each number whose
// calls this console takes, and the BLF group shown while a call to the number is active.
// The view keeps table [DID] in step with the exchange and the engine's DID list in step with
// both.
#include <QPointer>
#include <memory>
#include <string>

#include "console/doc_commands.h"
#include "console/option_names.h"
#include "console/string_ids.h"
#include "windows/frame/console_pane.h"
#include "windows/queue/did_table.h"
#include "windows/queue/edit_list_ctrl.h"
#include "windows/queue/queue_document.h"

inline constexpr UINT IDC_Q_LIST = 1003;
inline constexpr int DID_DEFAULT_WIDTH = 50;
// What the number and name columns show whole when no width is stored.
inline constexpr const char* DID_TEL_SAMPLE = "00000000";
inline constexpr const char* DID_NAME_SAMPLE = "Reception line";

class CQueueBody;

// The engine reaches it as a command view too, for the start's RemoveMissingBlfGroups.
class CViewQ : public CConsolePane, public IQueueView, public IDocCommandView {
 public:
  CViewQ();
  ~CViewQ() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                          const std::string& newName) override;
  void RemoveMissingBlfGroups() override;
  std::string GetBlfGroupOfDID(const std::string& tel) const override;

  // WMUSER_DID_RELOAD: 0, or the synchronisation's failure with the rows left empty.
  HRESULT OnDidReload();
  // A row's check box changed (by the operator or by code).
  void OnItemChanged(int row, bool checked);
  // The BLF cell's choices: an empty entry, then the groups not hidden by the groups view.
  std::vector<std::string> BlfChoices();
  // An edit of the BLF cell ended with text; false when the table did not take it.
  bool OnBlfEdited(int row, const std::string& text);
  bool PreTranslateKey(WPARAM vk, const std::string& text);
  void OnSetFocus();
  void SaveColumnWidths();

  CEditListCtrl& GetList() { return *m_pList; }
  bool IsInitialised() const { return m_bInitialised; }
  int GetRowCount() const;
  std::string GetCell(int row, int column) const;
  bool IsRowChecked(int row) const;

 protected:
  void OnDestroy() override;

 private:
  IQueueViewDocument* Document();
  CDIDTable* Table();
  void LoadColumnWidths(int clientWidth);
  void FillRows();
  void SetRowChecked(int row, bool checked);

  int m_nBlfWidth = 0, m_nNameWidth = 0, m_nTelWidth = 0;
  // At least the old default, and wide enough for sample in the list's font.
  int FitWidth(int column, const char* sample) const;
  bool m_bInitialised = false;
  bool m_bFilling = false;
  bool m_bReloadPending = false;
  bool m_bSaved = false;
  std::unique_ptr<CDIDTable> m_pTable;
  QPointer<CQueueBody> m_pBody;
  QPointer<CEditListCtrl> m_pList;
};
