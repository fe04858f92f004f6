/*
 * Runs the report windows against a small call log and reads the results back from the grid's
 * model. A test opens a report, sets the period and perhaps a filter, and presses Run; the rows or
 * the recorded message boxes then show the outcome. Several tests change or empty the database
 * after a Run, which tells rows held by the window from rows read again. ReportTest starts with a
 * filled log, MissingCallLogTest with none.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QScrollBar>
#include <cstdio>

#include "rostrum_fixture.h"
#include "testing/temp_root.h"

namespace rostrum_test {
namespace {

using Strings = std::vector<std::string>;

// Five calls inside 09:00:00 to 14:00:00 and three that no report lists.
std::vector<Call> FixtureCalls() {
  // The fields are start, end, number, name, DID number and name, status, inbound, external, three
  // durations in seconds ending with talk time, transfer target and note. The rows are inserted
  // oldest first, so a newest-first report cannot be mere insertion order. The three unlisted
  // calls carry DID 7001 and target 305, so they would appear in the filtered reports too if the
  // period or status check failed. The first call starts exactly at From, which must count as
  // inside.
  return {
      {"2024-03-05 09:00:00", "2024-03-05 09:05:00", "201", "Alice", "7001", "Sales", 2, true, true,
       30, 30, 240, "", ""},
      {"2024-03-05 10:00:00", "2024-03-05 10:02:00", "0312'345", "O'Brien", "7002", "Support", 0,
       true, true, 120, 0, 0, "", ""},
      {"2024-03-05 11:00:00", "2024-03-05 11:10:00", "0221", "Carol", "", "", 2, false, true, 0,
       100, 500, "305", ""},
      {"2024-03-05 12:00:00", "2024-03-05 12:01:00", "305", "dave", "", "", 3, false, false, 0, 0,
       0, "", ""},
      {"2024-03-05 13:00:00", "2024-03-05 13:03:00", "204", "Bob", "", "", 2, true, false, 10, 0,
       170, "305", "Redirected to 305 on Unavail"},
      // Began before From; ended after To; a status without a [Status] row.
      {"2024-03-05 08:59:59", "2024-03-05 09:10:00", "900", "Early", "7001", "Sales", 2, true, true,
       0, 0, 600, "305", ""},
      {"2024-03-05 13:30:00", "2024-03-05 14:00:01", "901", "Late", "7001", "Sales", 2, true, true,
       0, 0, 1800, "305", ""},
      {"2024-03-05 12:30:00", "2024-03-05 12:31:00", "902", "Odd", "7001", "Sales", 7, true, true,
       0, 0, 60, "305", ""},
  };
}

class ReportTest : public RostrumTest {
 protected:
  void SetUp() override {
    RostrumTest::SetUp();
    // The log is created after the main window is already open, so the windows have to look for it
    // when Run is pressed.
    m_file = MakeCallLog(FixtureCalls());
  }
  // Kept so that a test can change the data behind an open window with Execute or InsertCalls.
  std::filesystem::path m_file;
};

TEST_F(ReportTest, EachReportListsItsCallsNewestFirst) {
  const struct {
    const char* form;
    std::string filter;
    Strings numbers;
  } cases[] = {
      {"frmTotal", "", {"204", "305", "0221", "0312'345", "201"}},
      {"frmInbound", "", {"204", "0312'345", "201"}},
      {"frmOutbound", "", {"305", "0221"}},
      {"frmTrunk", "", {"0221", "0312'345", "201"}},
      {"frmStation", "", {"204", "305"}},
      {"frmDID", "7001", {"201"}},
      {"frmDID", "support", {"0312'345"}},  // the name, compared as Jet does without regard to case
      {"frmDID", "700", {}},                // the whole number or nothing
      {"frmTel", "0312'345", {"0312'345"}},
      {"frmTel", "O'Brien", {"0312'345"}},
      {"frmTel", "' OR ''='", {}},
      {"frmXfer", "305", {"204", "0221"}},
      {"frmXfer", std::string(40, '3'), {}},  // longer than the column: no match, no failure
  };
  // Cases for the same form share one window if it is still open, so the filter is set anew each
  // time and each Run must replace the earlier rows. The filters with quotes find the exact call
  // or nothing, which shows that the text is compared as a value and does not become part of the
  // SQL condition.
  for (const auto& c : cases) {
    rostrum::frmReport* form = OpenReport(c.form);
    ASSERT_NE(form, nullptr) << c.form;
    // A form has a filter box exactly when its table entry has a caption for one.
    ASSERT_EQ(form->txtTel() != nullptr, rostrum::FindReportForm(c.form)->filterCaptionId != 0);
    if (form->txtTel()) form->txtTel()->setText(QString::fromStdString(c.filter));
    Run(form, At(9, 0), At(14, 0));
    // The direction column, where there is one, comes first and moves Tel from column 1 to column
    // 2.
    const int telColumn = form->Info().directionColumn ? 2 : 1;
    EXPECT_EQ(Column(form, telColumn), c.numbers) << c.form << " " << c.filter;
  }
  // The streamed text is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;
}

TEST_F(ReportTest, TotalLogShowsTheDirectionAndTheEightColumns) {
  rostrum::frmReport* form = OpenReport("frmTotal");
  Run(form, At(9, 0), At(14, 0));
  const QAbstractItemModel* model = form->DataGrid1()->model();
  Strings captions;
  for (int c = 0; c < model->columnCount(); ++c)
    captions.push_back(
        model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  EXPECT_EQ(captions, (Strings{"", "Name", "Tel", "Date", "Duration", "State", "DID Tel",
                               "DID Name", "Note"}));
  Strings first;
  for (int c = 0; c < model->columnCount(); ++c)
    first.push_back(model->data(model->index(0, c)).toString().toStdString());
  // The morning and afternoon marks come from the default locale, so the expected text is built
  // from the same source. 13:00 is shown on the 12-hour clock as 1:00 with the afternoon mark.
  const std::string pm = QLocale().pmText().toStdString();
  EXPECT_EQ(first, (Strings{"In", "Bob", "204", "24-03-05 " + pm + " 1:00", "170", "Answered", "",
                            "", "Redirected to 305 on Unavail"}));
  EXPECT_EQ(Column(form, 0), (Strings{"In", "Out", "Out", "In", "In"}));
  EXPECT_EQ(Column(form, 3)[4], "24-03-05 " + QLocale().amText().toStdString() + " 9:00");
  EXPECT_EQ(form->windowTitle().toStdString(), "Total Log");

  // A direction without an InOut row drops the call from this report only.
  Execute(m_file, "DELETE FROM InOut WHERE ID = 0");
  Run(form, At(9, 0), At(14, 0));
  EXPECT_EQ(Column(form, 2), (Strings{"204", "0312'345", "201"}));
}

TEST_F(ReportTest, FilterIsWholeTextAndEmptyMatchesEmptyNotNull) {
  // In SQL a comparison of NULL with an empty string is not true, so this call must drop out
  // although its target would also look blank in a grid. The filter box is left empty on purpose;
  // the calls with target 305 do not match it.
  Execute(m_file, "UPDATE [Log] SET xferTo = NULL WHERE telNo = '0312''345'");
  rostrum::frmReport* form = OpenReport("frmXfer");
  Run(form, At(9, 0), At(14, 0));
  // 201 and 305 have an empty transfer target; 0312'345 has none at all.
  EXPECT_EQ(Column(form, 1), (Strings{"305", "201"}));
}

TEST_F(ReportTest, HeaderClickSortsTheRowsAlreadyRead) {
  rostrum::frmReport* form = OpenReport("frmTotal");
  ClickHeader(form, 1);  // before the first Run: nothing to sort
  EXPECT_EQ(form->LastSortField(), "");
  Run(form, At(9, 0), At(14, 0));
  // The rows are gone from the database: sorting must not read it again.
  Execute(m_file, "DELETE FROM [Log]");
  // The order ignores case: by character code the lower-case dave would come after O'Brien.
  const Strings ascending{"Alice", "Bob", "Carol", "dave", "O'Brien"};
  const Strings descending(ascending.rbegin(), ascending.rend());
  ClickHeader(form, 1);
  EXPECT_EQ(Column(form, 1), ascending);
  ClickHeader(form, 1);
  EXPECT_EQ(Column(form, 1), descending);
  EXPECT_FALSE(form->LastSortAscending());
  ClickHeader(form, 1);
  EXPECT_EQ(Column(form, 1), ascending);
  // The name column was last sorted ascending, so a plain toggle would now give descending.
  // Another column starts ascending again.
  ClickHeader(form, 2);
  EXPECT_EQ(Column(form, 2), (Strings{"0221", "0312'345", "201", "204", "305"}));
  ClickHeader(form, 4);  // Duration sorts by number, not by text
  EXPECT_EQ(Column(form, 4), (Strings{"0", "0", "170", "240", "500"}));
  ClickHeader(form, 4);
  EXPECT_EQ(Column(form, 4), (Strings{"500", "240", "170", "0", "0"}));
  // The sort is remembered by database field name, not by the caption Duration.
  EXPECT_EQ(form->LastSortField(), "talkTime");
}

TEST_F(ReportTest, NewRunAfterADescendingSortIsNewestFirstAndTheNextClickAscends) {
  rostrum::frmReport* form = OpenReport("frmInbound");
  Run(form, At(9, 0), At(14, 0));
  // This report has no direction column, so column 0 is the name.
  ClickHeader(form, 0);
  ClickHeader(form, 0);
  EXPECT_EQ(Column(form, 0), (Strings{"O'Brien", "Bob", "Alice"}));
  Run(form, At(9, 0), At(14, 0));
  // Newest first means Bob at 13:00, O'Brien at 10:00 and Alice at 9:00; the descending sort from
  // before the Run must not carry over.
  EXPECT_EQ(Column(form, 0), (Strings{"Bob", "O'Brien", "Alice"}));
  ClickHeader(form, 0);
  EXPECT_EQ(Column(form, 0), (Strings{"Alice", "Bob", "O'Brien"}));
}

TEST_F(ReportTest, RefusedPeriodRunsNothingAndKeepsTheRows) {
  rostrum::frmReport* form = OpenReport("frmOutbound");
  Run(form, At(9, 0), At(14, 0));
  ASSERT_EQ(Column(form, 1).size(), 2u);
  // The first period is refused although it spans 59 seconds, because both ends lie in the same
  // minute; PickerKeepsSecondsForTheQuery has 40 seconds across a minute boundary accepted. The
  // 120 seconds in the last row keep To in the future while the earlier cases run.
  const struct {
    QDateTime from, to;
    const char* text;
  } refused[] = {
      {At(10, 0, 0), At(10, 0, 59),
       "Invalid Time Input : To_Time not later than From_Time or Invalid Report Interval."},
      {At(14, 0), At(9, 0),
       "Invalid Time Input : To_Time not later than From_Time or Invalid Report Interval."},
      {At(9, 0), QDateTime::currentDateTime().addSecs(120),
       "Invalid Time Input : To_Time is later than now."},
  };
  // With the log emptied, a query that ran despite the refusal would clear the grid; two remaining
  // rows prove that none did.
  Execute(m_file, "DELETE FROM [Log]");
  for (const auto& c : refused) {
    m_messages.clear();
    Run(form, c.from, c.to);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, c.text);
    EXPECT_EQ(m_messages[0].caption, "Sorry");
    EXPECT_EQ(m_messages[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Column(form, 1).size(), 2u);
  }
}

TEST_F(ReportTest, PickerKeepsSecondsForTheQuery) {
  // 40 seconds apart across a minute boundary: accepted, and the query uses the seconds.
  InsertCalls(m_file, {{"2024-03-05 15:00:30", "2024-03-05 15:01:10", "777", "Exact", "", "", 2,
                        true, true, 0, 0, 40, "", ""},
                       {"2024-03-05 15:00:29", "2024-03-05 15:01:00", "778", "Before", "", "", 2,
                        true, true, 0, 0, 31, "", ""}});
  rostrum::frmReport* form = OpenReport("frmInbound");
  // The first call starts exactly at From and ends exactly at To, so both limits are inclusive.
  // The second starts one second too early and is left out; with the seconds cut off, From would
  // be 15:00:00 and would let it in.
  Run(form, At(15, 0, 30), At(15, 1, 10));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(Column(form, 1), (Strings{"777"}));
}

TEST_F(ReportTest, FailedCommandIsToldAndShowsNoRows) {
  Execute(m_file, "DROP TABLE [Status]");
  rostrum::frmReport* form = OpenReport("frmTrunk");
  Run(form, At(9, 0), At(14, 0));
  ASSERT_EQ(m_messages.size(), 1u);
  // rfind with position 0 tests for a prefix: the message must begin with the known text, and
  // whatever follows is left open.
  EXPECT_EQ(m_messages[0].text.rfind(ui::LoadString(rostrum::IDS_READ_FAILED), 0), 0u)
      << m_messages[0].text;
  EXPECT_EQ(form->DataGrid1()->model()->rowCount(), 0);
}

// The whole window lies inside the main window's work area.
void ExpectShownWhole(rostrum::frmMDIMain& main, rostrum::PeriodForm* form) {
  // The form sits inside an MDI subwindow, whose geometry is relative to the viewport; hence the
  // rectangle that starts at 0, 0.
  const QWidget* sub = form->parentWidget();
  EXPECT_TRUE(QRect(QPoint(0, 0), main.MdiArea()->viewport()->size()).contains(sub->geometry()))
      << form->objectName().toStdString();
}

TEST_F(ReportTest, EveryReportOpensShowingFifteenRowsOfOneLineDates) {
  // Walking the table itself means that a report added to kReportForms is checked without a change
  // here.
  for (const rostrum::ReportFormInfo& info : rostrum::kReportForms) {
    rostrum::frmReport* form = OpenReport(info.form);
    ASSERT_NE(form, nullptr);
    QTableView* grid = form->DataGrid1();
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    // The viewport leaves out headers and scroll bars, so this height is what the rows really get.
    EXPECT_GE(grid->viewport()->height(), rostrum::frmReport::kOpenRows * rowHeight) << info.form;
    ExpectShownWhole(*m_main, form);
    // Every caption whole in its header.
    const QFontMetrics header(grid->horizontalHeader()->font());
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
      const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(grid->columnWidth(column), header.horizontalAdvance(caption))
          << info.form << column;
    }
    // Each report is thus measured as the sole open child, not beside the ones before it.
    m_main->MdiArea()->closeAllSubWindows();
  }
  // After Run every date fits its cell on one line, morning and afternoon.
  rostrum::frmReport* form = OpenReport("frmTotal");
  Run(form, At(9, 0), At(14, 0));
  QTableView* grid = form->DataGrid1();
  // Date is the third caption after Name, hence the offset 2 below, and the direction column in
  // front moves it to index 3.
  const int dateColumn = 3;
  ASSERT_EQ(grid->model()->headerData(dateColumn, Qt::Horizontal).toString().toStdString(),
            ui::LoadString(rostrum::IDS_COLUMN_NAME + 2));
  const QFontMetrics cell(grid->font());
  ASSERT_EQ(grid->model()->rowCount(), 5);
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    const QModelIndex index = grid->model()->index(row, dateColumn);
    const QString date = index.data().toString();
    const QRect rect = grid->visualRect(index);
    EXPECT_GE(rect.width(), cell.horizontalAdvance(date) + 6) << date.toStdString();
    // A cell lower than two text lines has no room for a wrapped date.
    EXPECT_LT(rect.height(), 2 * cell.lineSpacing()) << date.toStdString();
  }
}

TEST_F(ReportTest, HeaderClickShowsTheNewOrderFromTheTop) {
  std::vector<Call> calls;
  for (int minute = 0; minute < 40; ++minute) {
    char start[32];
    std::snprintf(start, sizeof start, "2024-03-05 10:%02d:00", minute);
    calls.push_back({start, start, std::to_string(2000 + minute), "Name " + std::to_string(minute),
                     "", "", 2, true, false, 0, 0, 60, "", ""});
  }
  InsertCalls(m_file, calls);
  rostrum::frmReport* form = OpenReport("frmStation");
  Run(form, At(10, 0), At(11, 0));
  QTableView* grid = form->DataGrid1();
  // The fixture's own call at 10:00 is external and the one at 11:00 is too, so this report for
  // internal calls holds exactly the 40 inserted here.
  ASSERT_EQ(grid->model()->rowCount(), 40);
  // Number ascending, number descending, then another column: the three ways a click can change
  // the order.
  for (const int column : {1, 1, 0}) {
    grid->scrollToBottom();
    // If the grid were not scrolled away from the top, the check for 0 after the click would prove
    // nothing.
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    ClickHeader(form, column);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << column;
    EXPECT_EQ(grid->rowAt(0), 0) << column;
  }
}

// Uses the base fixture directly, so no call log exists until a test makes one.
class MissingCallLogTest : public RostrumTest {};

TEST_F(MissingCallLogTest, NoDataSourceOrNoFileIsToldAndLeavesTheWindowUsable) {
  rostrum::frmReport* form = OpenReport("frmTotal");
  Run(form, At(9, 0), At(14, 0));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].text.rfind(ui::LoadString(rostrum::IDS_NO_CALL_LOG), 0), 0u)
      << m_messages[0].text;
  EXPECT_EQ(m_messages[0].caption, rostrum::kMainCaption);
  EXPECT_EQ(Column(form, 1).size(), 0u);

  const std::filesystem::path missing = testing_support::TempRoot() / "gone" / "CallLog.mdb";
  RegisterCallLog(missing);
  m_messages.clear();
  Run(form, At(9, 0), At(14, 0));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].text.rfind(ui::LoadString(rostrum::IDS_NO_CALL_LOG), 0), 0u)
      << m_messages[0].text;
  // The failed attempt must not leave a new, empty database at the missing path.
  EXPECT_FALSE(std::filesystem::exists(missing));

  // Once Console has made the call log, the same window reads it.
  const std::filesystem::path file = MakeCallLog(FixtureCalls());
  m_messages.clear();
  // The window is the one that failed twice above, so an earlier failure must not be remembered:
  // each Run has to try the call log again.
  Run(form, At(9, 0), At(14, 0));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(Column(form, 2).size(), 5u);
}

TEST_F(MissingCallLogTest, EmptyLogShowsNoRows) {
  MakeCallLog({});
  rostrum::frmReport* form = OpenReport("frmTel");
  form->txtTel()->setText("201");
  Run(form, At(9, 0), At(14, 0));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(form->DataGrid1()->model()->rowCount(), 0);
  // After a Run, even one without rows, a click records its sort field; before the first Run it
  // leaves the field empty.
  ClickHeader(form, 0);
  EXPECT_EQ(form->LastSortField(), "telname");
}

}  // namespace
}  // namespace rostrum_test
