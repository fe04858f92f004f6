#pragma once
// Rostrum's windows over a fixture call log: the main window on a connection of its own, and
// message boxes answered and recorded in place of the user.
#include <QHeaderView>
#include <memory>
#include <string>
#include <vector>

#include "call_log_fixture.h"
#include "rostrum/forms.h"
#include "rostrum/main_window.h"
#include "rostrum/string_ids.h"
#include "testing/gui_app.h"
#include "ui/message_box.h"
#include "ui/strings.h"

namespace rostrum_test {

inline QDateTime At(int hour, int minute, int second = 0) {
  return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second));
}

class RostrumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::GuiApp();
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      m_messages.push_back(request);
      return IDOK;
    });
    m_main = std::make_unique<rostrum::frmMDIMain>(m_environment);
    m_main->show();
  }
  void TearDown() override {
    m_main.reset();
    ui::SetMessageBoxHandler({});
  }

  rostrum::frmReport* OpenReport(const std::string& form) {
    return dynamic_cast<rostrum::frmReport*>(m_main->ShowChild(form));
  }
  // Sets the period and presses Run.
  static void Run(rostrum::PeriodForm* form, const QDateTime& from, const QDateTime& to) {
    form->DTPicker1()->setDateTime(from);
    form->DTPicker2()->setDateTime(to);
    form->cmdLookup()->click();
  }
  static void ClickHeader(rostrum::frmReport* form, int column) {
    emit form->DataGrid1()->horizontalHeader()->sectionClicked(column);
  }
  // The texts of one grid column, top to bottom.
  static std::vector<std::string> Column(rostrum::frmReport* form, int column) {
    std::vector<std::string> texts;
    const QAbstractItemModel* model = form->DataGrid1()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts.push_back(model->data(model->index(row, column)).toString().toStdString());
    return texts;
  }

  rostrum::DataEnvironment1 m_environment;
  std::unique_ptr<rostrum::frmMDIMain> m_main;
  std::vector<ui::MessageBoxRequest> m_messages;
};

}  // namespace rostrum_test
