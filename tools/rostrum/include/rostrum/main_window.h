#pragma once
// Rostrum's main window: a multiple-document frame whose Run menu opens the report windows and
// the statistics window inside it, and the About dialog.
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <map>
#include <string>

#include "rostrum/data_environment.h"
#include "ui/dialog.h"

class QMdiSubWindow;

namespace rostrum {

class PeriodForm;

inline constexpr const char* kMainCaption = "Harborline Operator - Rostrum";

class dlgAbout : public CDialog {
 public:
  dlgAbout();

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
};

class frmMDIMain : public QMainWindow {
 public:
  explicit frmMDIMain(DataEnvironment1& environment, QWidget* parent = nullptr);
  ~frmMDIMain() override;

  void MDIForm_Load();
  void mnuFileExit_Click();
  void mnuHelpInfo_Click();
  // "frmStat" or one of the report forms ("frmTotal", ...): brings it to the front when it is
  // shown, otherwise opens it afresh. Null for an unknown name.
  PeriodForm* ShowChild(const std::string& form);
  // The child window of that name while it is open, else null.
  PeriodForm* Child(const std::string& form) const;

  QMdiArea* MdiArea() const { return m_mdiArea; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FitChild(QMdiSubWindow* sub);
  DataEnvironment1& m_environment;
  QMdiArea* m_mdiArea;
  std::map<std::string, QPointer<QMdiSubWindow>> m_children;
};

}  // namespace rostrum
