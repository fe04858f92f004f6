#pragma once
// The "Option" dialog: thirteen pages on a tab control, each a thin set of controls over its
// page model; OK asks the pages in a fixed order and saves the changed ones. The option
// password dialog guards it while "Option Limit" is set.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/option_changes.h"
#include "console/string_ids.h"
#include "windows/dialogs/console_dialog.h"
#include "windows/options/list_pages.h"
#include "windows/options/settings_pages.h"

inline constexpr int IDC_OPTION_TAB = 1046;
inline constexpr int IDC_OPTION_PASSWORD = 1152;
inline constexpr int OPTION_PAGES = 13;

// Tabs, in template order.
enum OptionTab {
  TAB_GENERAL,
  TAB_KEY_TELEPHONE,
  TAB_COLUMNS,
  TAB_DISPLAY,
  TAB_TOOLBAR,
  TAB_STATION_GROUP,
  TAB_CONTACT_INFO,
  TAB_CALL_CONTROL,
  TAB_BLOCKED_CID,
  TAB_URGENT_CID,
  TAB_COLOR,
  TAB_ADVANCED,
  TAB_FUNCTION_KEY
};

// What the dialog takes from the document.
struct OPTIONDOCUMENT {
  CDBSession* pConfigSession = nullptr;
  ShowStationGroupFn showStationGroup;
  std::vector<std::string> blockedCids, urgentCids;
  CONSOLECOLOURS* pColours = &g_Colours;
};

class CDlgOption : public CConsoleDialog {
 public:
  CDlgOption(const OPTIONDOCUMENT& document, HWND parent);
  ~CDlgOption() override;

  // Valid after IDOK.
  const OPTIONCHANGES& Changes() const { return m_changes; }
  // The control with that id on one page (ids repeat across pages).
  QWidget* GetPageItem(OptionTab tab, int id) const;
  QWidget* GetPage(OptionTab tab) const;

  CDlgOptionGeneralModel m_general;
  CDlgOptionKeyTelephoneModel m_keyTelephone;
  CDlgOptionColumnsModel m_columns;
  CDlgOptionDisplayModel m_display;
  CDlgOptionToolbarModel m_toolbar;
  CDlgOptionStationGroupModel m_stationGroup;
  CDlgOptionContactInfoModel m_contactInfo;
  CDlgOptionCallControlModel m_callControl;
  CDlgOptionCidModel m_blockedCid, m_urgentCid;
  CDlgOptionColorModel m_color;
  CDlgOptionAdvancedModel m_advanced;
  CDlgOptionFunctionKeyModel m_functionKey;

  class CPageForm;

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  // Runs the change protocol over the pages; the controls' values taken first.
  void ApplyChanges();
  int ShowBox(const OptionBox& box);

  OPTIONCHANGES m_changes;
  std::vector<std::unique_ptr<CPageForm>> m_forms;
};

// The option password: IDOK only once the entered text matches; a mismatch shows 10169,
// empties the box and keeps the dialog open.
class CDlgOptionPassword : public CConsoleDialog {
 public:
  explicit CDlgOptionPassword(HWND parent) : CConsoleDialog(IDD_OPTION_PASSWORD, parent) {}

 protected:
  QDialog* CreateDialogWidget() override;
  void OnOK() override;
};

// The Options command's windows: the password first when "Option Limit" is set, then the
// dialog. IDOK with *changes filled; anything else changed nothing.
INT_PTR RunOptionDialog(const OPTIONDOCUMENT& document, HWND parent, OPTIONCHANGES* changes);
