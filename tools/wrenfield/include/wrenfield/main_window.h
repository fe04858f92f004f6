#pragma once
// frmMain: the program's one window. The phone-book tables are listed; Run (or a double click)
// turns the selected one into an outgoing BLF group and tells a running Console to reload.
#include <QWidget>
#include <string>

#include "db/connection.h"
#include "wrenfield/outgoing_group.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace wrenfield {

// String ids of the window and its messages.
inline constexpr UINT IDS_ASK_UPDATE_GROUP = 101;
inline constexpr UINT IDS_GROUP_ADDED = 102;
inline constexpr UINT IDS_NO_NUMBERS = 103;
inline constexpr UINT IDS_CAPTION = 104;
inline constexpr UINT IDS_EXPLANATION = 105;
inline constexpr UINT IDS_TABLE_LIST = 106;
inline constexpr UINT IDS_RUN = 107;
// Caption of every message box.
inline constexpr const char* kProgramName = "Wrenfield";

class frmMain : public QWidget {
 public:
  explicit frmMain(Translator translate = TapiTranslator());
  ~frmMain() override;

  // Fills the list from the phone-book database; a failure leaves it as filled so far.
  void LoadTableList();
  // The build for the selected table; nothing when none is selected.
  void cmdOK_Click();

  QListWidget* lstTables() const { return m_lstTables; }
  QPushButton* cmdOK() const { return m_cmdOK; }

 private:
  void Warn(const std::string& text);
  int Inform(const std::string& text, UINT type);

  Translator m_translate;
  db::Connection m_phoneBook;  // opened once, kept until the program ends
  QLabel* m_label1;
  QLabel* m_label2;
  QListWidget* m_lstTables;
  QPushButton* m_cmdOK;
};

}  // namespace wrenfield
