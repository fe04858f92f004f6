#pragma once
// The child windows of the main window: the eight report windows and the statistics window.
// Each has the period part (two pickers, their labels and Run) and its own anchored layout.
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "rostrum/data_environment.h"
#include "rostrum/form_layout.h"
#include "rostrum/grid_model.h"
#include "win/types.h"

namespace rostrum {

// What sets one report window apart from the others.
struct ReportFormInfo {
  const char* form;  // "frmTotal", ...
  UINT captionId;
  const char* command;   // "cmdGetAll", ...
  UINT filterCaptionId;  // 0 without a filter field
  bool directionColumn;  // the window of all calls shows the direction first
};

// The eight report windows in the order of the Run menu.
extern const std::array<ReportFormInfo, 8> kReportForms;
const ReportFormInfo* FindReportForm(const std::string& form);

class PeriodForm : public QWidget {
 public:
  // The design client area in twips.
  PeriodForm(double clientWidth, double clientHeight, QWidget* parent = nullptr);
  ~PeriodForm() override;

  // Captions from the string table, the period from today 00:00:00 to now, the layout registered.
  virtual void Form_Load();
  virtual void cmdLookup_Click() = 0;

  QDateTimeEdit* DTPicker1() const { return m_from; }
  QDateTimeEdit* DTPicker2() const { return m_to; }
  QPushButton* cmdLookup() const { return m_lookup; }
  const clsLayout& Layout() const { return m_layout; }
  QSize sizeHint() const override { return m_designSize; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Makes the window open at least this large, for content wider or taller than the design.
  void GrowTo(const QSize& size);
  // Tells the user why the call log could not be read.
  void ReportFailure(const DataEnvironment1& environment);

  QLabel* m_label1;
  QLabel* m_label2;
  QDateTimeEdit* m_from;
  QDateTimeEdit* m_to;
  QPushButton* m_lookup;

 private:
  QSize m_designSize;
  FormLayoutWindow m_layoutWindow;
  clsLayout m_layout;
};

class frmReport : public PeriodForm {
 public:
  explicit frmReport(const ReportFormInfo& info, DataEnvironment1& environment,
                     QWidget* parent = nullptr);
  ~frmReport() override;

  void Form_Load() override;
  void cmdLookup_Click() override;
  void DataGrid1_HeadClick(int column);
  void Form_Unload();

  const ReportFormInfo& Info() const { return m_info; }
  QLineEdit* txtTel() const { return m_filter; }
  QTableView* DataGrid1() const { return m_grid; }
  const ResultSet* Result() const { return m_resultSet.get(); }
  const std::string& LastSortField() const { return m_lastSortField; }
  bool LastSortAscending() const { return m_lastSortAscending; }

  // The rows the grid shows when the window opens.
  static constexpr int kOpenRows = 15;

 private:
  QStringList Captions() const;
  const ReportFormInfo& m_info;
  const CommandInfo& m_command;
  DataEnvironment1& m_environment;
  QLabel* m_label3 = nullptr;
  QLineEdit* m_filter = nullptr;
  QTableView* m_grid;
  LogGridModel* m_model = nullptr;
  std::unique_ptr<ResultSet> m_resultSet;
  std::vector<int> m_columnWidths;
  std::string m_lastSortField;
  bool m_lastSortAscending = false;
};

class frmStat : public PeriodForm {
 public:
  explicit frmStat(DataEnvironment1& environment, QWidget* parent = nullptr);

  void Form_Load() override;
  void cmdLookup_Click() override;

  // Rows 0 to 7: total, count, maximum and average talk time, maximum and average queuing time,
  // maximum and average hold time.
  QLineEdit* Box(std::size_t row) const { return m_boxes.at(row); }
  QLabel* lblFieldLabel(std::size_t row) const { return m_labels.at(row); }

 private:
  DataEnvironment1& m_environment;
  std::array<QLabel*, 8> m_labels{};
  std::array<QLineEdit*, 8> m_boxes{};
};

// A statistics figure as its box shows it: a duration rounded half to even, or a count.
QString StatisticsText(std::size_t row, const QVariant& value);

}  // namespace rostrum
