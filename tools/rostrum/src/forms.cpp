/*
 * Implements the call-log windows: a report grid configured from a table of eight reports, and a
 * statistics window of eight read-only boxes, both built on a base with two period pickers and a
 * run button. The constructors create and size the widgets; Form_Load then fills in the texts,
 * sets the period to today so far and records the layout, after which a resize moves the tagged
 * controls. The run button checks the period, queries the environment and shows the result or an
 * error box. A report's form holds the rows and its model merely points at them, so the model is
 * detached before the rows go.
 */
#include "rostrum/forms.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

#include "rostrum/common_module.h"
#include "rostrum/string_ids.h"
#include "ui/message_box.h"
#include "ui/strings.h"

namespace rostrum {
namespace {

QString Text(UINT id) { return QString::fromStdString(ui::LoadString(id)); }

// Design measures in twips; the constructors may enlarge the windows beyond them when texts or
// columns need more room.
constexpr double kGridWidth = 5880;
constexpr double kGridHeight = 1845;
constexpr double kMargin = 240;
// ParseTagFlags reads just the capitals: W, L, R, V, T and B. Together they keep all four margins,
// so the grid stretches with its window; W changes nothing here, because PlaceAxis returns before
// scaling when both edges are kept.
constexpr const char* kGridTag = "varWidth fixLeft fixRight varVertical fixTop fixBottom";

constexpr double kStatClientWidth = 6390;
constexpr double kStatClientHeight = 4500;
// The row order is shared by these two tables, the box names, the caption ids from
// IDS_STAT_TOTAL_TALK on and the returned figures, so a row can move only in all of them at once.
constexpr double kBoxTops[8] = {1275, 1650, 2040, 2415, 2820, 3195, 3600, 3960};
constexpr double kLabelTops[8] = {1320, 1695, 2085, 2460, 2865, 3240, 3645, 4020};
// The row of txtTalkCount, shown as a plain number; the other seven rows are durations.
constexpr std::size_t kCountRow = 1;

QDateTimeEdit* MakePicker(QWidget* parent, const char* name) {
  auto* picker = new QDateTimeEdit(parent);
  picker->setObjectName(QLatin1String(name));
  picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  picker->setDateTimeRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
  picker->setCalendarPopup(true);
  return picker;
}

// Room around a cell's or a header's text.
constexpr int kCellPadding = 12;

// The screen's width for a window, or none when there is no screen.
int AvailableWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() : std::numeric_limits<int>::max();
}

// The parent owns the new control and deletes it, which is why the forms keep plain pointers.
template <class T>
T* MakeControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(QLatin1String(name));
  return control;
}

}  // namespace

// A nonzero filter caption id also switches the filter line on and moves the grid down from 1200
// to 1680 twips. The frmReport constructor dereferences what FindReportCommand returns, so each
// command named here has to exist there.
const std::array<ReportFormInfo, 8> kReportForms = {{
    {"frmTotal", 111, "cmdGetAll", 0, true},
    {"frmInbound", 112, "cmdGetInbound", 0, false},
    {"frmOutbound", 113, "cmdGetOutbound", 0, false},
    {"frmTrunk", 114, "cmdGetTrunk", 0, false},
    {"frmStation", 115, "cmdGetStation", 0, false},
    {"frmDID", 116, "cmdGetDID", IDS_FILTER_DID, false},
    {"frmTel", 117, "cmdGetTel", IDS_FILTER_TEL, false},
    {"frmXfer", 118, "cmdGetXfer", IDS_FILTER_XFER, false},
}};

// The result points into the static table and stays valid for the whole run. It is null for an
// unknown name, and also for frmStat, which has no entry.
const ReportFormInfo* FindReportForm(const std::string& form) {
  for (const ReportFormInfo& info : kReportForms) {
    if (form == info.form) return &info;
  }
  return nullptr;
}

// A null figure shows as zero. The count rounds a half away from zero and a duration rounds it to
// even, so 2.5 shows as 3 in the count row but as 2 seconds in the others.
QString StatisticsText(std::size_t row, const QVariant& value) {
  if (row == kCountRow)
    return value.isNull() ? QStringLiteral("0") : QString::number(std::llround(value.toDouble()));
  if (value.isNull()) return QStringLiteral("0:00:00");
  // nearbyint rounds a half to the even second in the default rounding mode.
  const auto seconds = static_cast<std::int64_t>(std::nearbyint(value.toDouble()));
  return QString::fromStdString(CommonModule::FormatSeconds(seconds));
}

PeriodForm::PeriodForm(double clientWidth, double clientHeight, QWidget* parent)
    : QWidget(parent),
      m_label1(MakeControl<QLabel>(this, "Label1")),
      m_label2(MakeControl<QLabel>(this, "Label2")),
      m_from(MakePicker(this, "DTPicker1")),
      m_to(MakePicker(this, "DTPicker2")),
      m_lookup(MakeControl<QPushButton>(this, "cmdLookup")),
      m_designSize(PixelsX(clientWidth), PixelsY(clientHeight)),
      m_layoutWindow(this) {
  PlaceInTwips(m_label1, 240, 240, 2175, 255);
  PlaceInTwips(m_label2, 2760, 240, 2175, 255);
  PlaceInTwips(m_from, 240, 600, 2175, 375);
  PlaceInTwips(m_to, 2760, 600, 2175, 375);
  PlaceInTwips(m_lookup, 5280, 600, 855, 375);
  resize(m_designSize);
  // The lambda runs at click time, when the derived form is complete, and so reaches that form's
  // own lookup.
  connect(m_lookup, &QPushButton::clicked, this, [this] { cmdLookup_Click(); });
}

PeriodForm::~PeriodForm() = default;

void PeriodForm::Form_Load() {
  m_label1->setText(Text(IDS_START_TIME));
  m_label2->setText(Text(IDS_END_TIME));
  m_lookup->setText(Text(IDS_RUN));
  const QDateTime now = QDateTime::currentDateTime();
  m_from->setDateTime(QDateTime(now.date(), QTime(0, 0)));
  // Both ends come from one reading of the clock, so they share a day even when midnight passes in
  // between; the end drops its milliseconds.
  m_to->setDateTime(
      QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
  // The size at this moment becomes the baseline for later resizes, so the window must already
  // have its opening size.
  m_layout.SetLayout(m_layoutWindow);
}

void PeriodForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Does nothing until SetLayout has recorded controls, so resizes during construction leave the
  // design positions alone.
  m_layout.RedrawLayout();
}

// Takes the larger value in each direction and so never shrinks the form: 400 x 200 grown to 500 x
// 150 becomes 500 x 200.
void PeriodForm::GrowTo(const QSize& size) {
  m_designSize = m_designSize.expandedTo(size);
  resize(m_designSize);
}

// The statistics window also comes here when the number of figures is wrong, so there may be no
// error text to append.
void PeriodForm::ReportFailure(const DataEnvironment1& environment) {
  std::string text = ui::LoadString(environment.OpenFailed() ? IDS_NO_CALL_LOG : IDS_READ_FAILED);
  if (!environment.LastError().empty()) text += "\n\n" + environment.LastError();
  MessageBox(nullptr, text, window()->windowTitle().toStdString(), MB_OK | MB_ICONEXCLAMATION);
}

// The height follows from the filter line: 1680 + 1845 + 240 = 3765 twips with it, 1200 + 1845 +
// 240 = 3285 without. This is the smallest opening size; the grid's needs can raise it below.
frmReport::frmReport(const ReportFormInfo& info, DataEnvironment1& environment, QWidget* parent)
    : PeriodForm(kMargin + kGridWidth + kMargin,
                 (info.filterCaptionId ? 1680 : 1200) + kGridHeight + kMargin, parent),
      m_info(info),
      m_command(*FindReportCommand(info.command)),
      m_environment(environment) {
  setObjectName(QLatin1String(info.form));
  // Without a filter caption both pointers stay null, and the other methods test them before use.
  if (info.filterCaptionId) {
    m_label3 = MakeControl<QLabel>(this, "Label3");
    m_filter = MakeControl<QLineEdit>(this, "txtTel");
    PlaceInTwips(m_label3, 240, 1200, 2175, 255);
    PlaceInTwips(m_filter, 2760, 1200, 2175, 270);
  }
  m_grid = MakeControl<QTableView>(this, "DataGrid1");
  m_grid->setProperty("Tag", QLatin1String(kGridTag));
  PlaceInTwips(m_grid, 240, info.filterCaptionId ? 1680 : 1200, kGridWidth, kGridHeight);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->verticalHeader()->hide();
  // One line a row: a date never wraps, and the window shows more rows.
  m_grid->setWordWrap(false);
  m_grid->verticalHeader()->setMinimumSectionSize(0);
  m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
  // Each column wide enough for its caption, the date column for a whole date, the note wide.
  const QStringList captions = Captions();
  const QFontMetrics headerMetrics(m_grid->horizontalHeader()->font());
  const QFontMetrics cellMetrics(m_grid->font());
  int dateWidth = 0;
  // The locale's AM and PM texts can differ in width, so both are measured; 10:58 and 22:58 each
  // give the two-digit hour 10.
  for (const QTime time : {QTime(10, 58), QTime(22, 58)})
    dateWidth = std::max(dateWidth, cellMetrics.horizontalAdvance(
                                        FormatGridDate(QDateTime(QDate(2088, 8, 28), time))));
  for (int column = 0; column < captions.size(); ++column) {
    int width = std::max(m_grid->horizontalHeader()->defaultSectionSize(),
                         headerMetrics.horizontalAdvance(captions[column]) + kCellPadding);
    // The date column is found by its caption because its index varies: 3 behind a direction
    // column, otherwise 2.
    if (captions[column] == Text(IDS_COLUMN_NAME + 2))
      width = std::max(width, dateWidth + kCellPadding);
    m_columnWidths.push_back(width);
  }
  m_columnWidths.back() = std::max(m_columnWidths.back(), PixelsX(3000));
  // Has to follow the loop, since it replaces the wider default given to the empty caption: 600
  // twips are 40 pixels at 15 twips a pixel.
  if (info.directionColumn) m_columnWidths.front() = PixelsX(600);
  // The grid opens showing its rows and as many columns as the screen has room for.
  const int frame = 2 * m_grid->frameWidth();
  const int scrollBar = m_grid->horizontalScrollBar()->sizeHint().height();
  const int headerHeight =
      std::max(m_grid->horizontalHeader()->sizeHint().height(), headerMetrics.height() + 8);
  int columnsWidth = 0;
  for (const int width : m_columnWidths) columnsWidth += width;
  const QRect design = m_grid->geometry();
  const int margin = PixelsX(kMargin);
  // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
  // requires. With a design width of 392, a margin of 16 and a 1920-pixel screen, the grid may
  // grow to 1920 - 32 - 48 = 1840; with no screen all columns fit.
  const int width = std::clamp(columnsWidth + frame, design.width(),
                               std::max(design.width(), AvailableWidth() - 2 * margin - 48));
  // Counts the horizontal scroll bar even if none will show, so that it cannot cover the last of
  // the kOpenRows rows.
  const int height = std::max(
      design.height(), headerHeight + kOpenRows * m_grid->verticalHeader()->defaultSectionSize() +
                           scrollBar + frame);
  m_grid->resize(width, height);
  GrowTo(QSize(design.x() + width + margin, design.y() + height + PixelsY(kMargin)));
  // Sorting is the window's own (LastSortField), on the rows already read.
  m_grid->setSortingEnabled(false);
  m_grid->horizontalHeader()->setSectionsClickable(true);
  connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { DataGrid1_HeadClick(column); });
}

// The model is a child widget's data source that Qt deletes only after the members here are gone,
// so it must let go of the rows first.
frmReport::~frmReport() { Form_Unload(); }

// The order has to match the result set's fields, because cells and header clicks are mapped by
// index. The direction column comes first with an empty caption, making nine columns instead of
// eight.
QStringList frmReport::Captions() const {
  QStringList captions;
  if (m_info.directionColumn) captions << QString();
  for (UINT id = IDS_COLUMN_NAME; id < IDS_COLUMN_NAME + 8; ++id) captions << Text(id);
  return captions;
}

void frmReport::Form_Load() {
  setWindowTitle(Text(m_info.captionId));
  if (m_label3) m_label3->setText(Text(m_info.filterCaptionId));
  m_model = new LogGridModel(Captions(), this);
  m_grid->setModel(m_model);
  // Widths can be set only now: before setModel the header has no sections to size.
  for (std::size_t column = 0; column < m_columnWidths.size(); ++column)
    m_grid->setColumnWidth(static_cast<int>(column), m_columnWidths[column]);
  PeriodForm::Form_Load();
}

void frmReport::cmdLookup_Click() {
  if (!m_model) return;  // not opened yet
  const QDateTime from = m_from->dateTime();
  const QDateTime to = m_to->dateTime();
  if (CommonModule::CheckPeriod(from, to)) return;
  // The old rows go before the query runs, so a failed lookup leaves an empty grid rather than
  // rows of another period.
  Form_Unload();
  const std::string filter = m_filter ? m_filter->text().toStdString() : std::string();
  if (db::FAILED(m_environment.RunReport(m_command, from, to, filter, &m_resultSet))) {
    ReportFailure(m_environment);
    return;
  }
  m_model->SetResultSet(m_resultSet.get());
}

void frmReport::DataGrid1_HeadClick(int column) {
  // Before the first Run there are no rows to sort, and the sort state stays as it is.
  if (!m_resultSet || !m_model || column < 0 ||
      static_cast<std::size_t>(column) >= m_resultSet->Fields().size())
    return;
  const std::string field = m_resultSet->Fields()[static_cast<std::size_t>(column)].name;
  // Clicking one header three times sorts ascending, descending, ascending; a different header
  // begins with ascending again.
  if (field != m_lastSortField || !m_lastSortAscending) {
    m_resultSet->Sort(field);
    m_lastSortAscending = true;
  } else {
    m_resultSet->Sort(field + " DESC");
    m_lastSortAscending = false;
  }
  m_lastSortField = field;
  m_model->Refresh();
  // The new order from its first row.
  m_grid->scrollToTop();
}

// The model goes first because it reads the rows through a bare pointer. Having no model or no
// rows is fine, so both a new lookup and the destructor can call this.
void frmReport::Form_Unload() {
  if (m_model) m_model->SetResultSet(nullptr);
  m_resultSet.reset();
}

frmStat::frmStat(DataEnvironment1& environment, QWidget* parent)
    : PeriodForm(kStatClientWidth, kStatClientHeight, parent), m_environment(environment) {
  setObjectName(QStringLiteral("frmStat"));
  static const char* const kBoxNames[8] = {
      "txtTotalTalkTime",  "txtTalkCount",          "txtMaxTalkTime", "txtAverageTalkTime",
      "txtMaxQueuingTime", "txtAverageQueuingTime", "txtMaxHoldTime", "txtAverageHoldTime"};
  for (std::size_t row = 0; row < 8; ++row) {
    // The two queuing labels start further left but end with the others: 360 + 2055 and 600 + 1815
    // are both 2415 twips.
    const bool queuing = row == 4 || row == 5;
    m_labels[row] = MakeControl<QLabel>(this, "lblFieldLabel");
    m_labels[row]->setProperty("Index", static_cast<int>(row));
    m_labels[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceInTwips(m_labels[row], queuing ? 360 : 600, kLabelTops[row], queuing ? 2055 : 1815, 255);
    m_boxes[row] = MakeControl<QLineEdit>(this, kBoxNames[row]);
    m_boxes[row]->setReadOnly(true);
    PlaceInTwips(m_boxes[row], 2640, kBoxTops[row], 1320, 285);
  }
  // The labels end where the design ends them unless a caption needs more room; the boxes
  // follow them at the design's distance.
  const QFontMetrics metrics(m_labels[0]->font());
  // Measured from the strings themselves, as the labels stay empty until Form_Load.
  int captionWidth = 0;
  for (std::size_t row = 0; row < 8; ++row)
    captionWidth =
        std::max(captionWidth,
                 metrics.horizontalAdvance(Text(IDS_STAT_TOTAL_TALK + static_cast<UINT>(row))));
  // At 15 twips a pixel the design ends the labels at 40 + 121 = 161. A caption of 180 pixels
  // moves that to 16 + 180 = 196, and the boxes start 15 further on, at 211.
  const int labelsEnd =
      std::max(m_labels[0]->geometry().right() + 1, PixelsX(kMargin) + captionWidth);
  const int boxesLeft = labelsEnd + PixelsX(2640 - 2415);
  for (std::size_t row = 0; row < 8; ++row) {
    const QRect label = m_labels[row]->geometry();
    // The left edge moves out only for a caption wider than its label. QRect's bottom-right point
    // is inclusive, hence the - 1.
    m_labels[row]->setGeometry(
        QRect(QPoint(std::min(label.left(), labelsEnd - captionWidth), label.top()),
              QPoint(labelsEnd - 1, label.bottom())));
    m_boxes[row]->move(boxesLeft, m_boxes[row]->y());
  }
  GrowTo(QSize(m_boxes[0]->geometry().right() + 1 + PixelsX(kMargin), height()));
}

void frmStat::Form_Load() {
  setWindowTitle(Text(IDS_STATISTICS));
  for (std::size_t row = 0; row < 8; ++row)
    m_labels[row]->setText(Text(IDS_STAT_TOTAL_TALK + static_cast<UINT>(row)));
  PeriodForm::Form_Load();
}

void frmStat::cmdLookup_Click() {
  const QDateTime from = m_from->dateTime();
  const QDateTime to = m_to->dateTime();
  if (CommonModule::CheckPeriod(from, to)) return;
  Statistics figures;
  // On failure the boxes keep the figures of the previous lookup. The size check guards the
  // indexing below.
  if (db::FAILED(m_environment.RunStatistics(from, to, &figures)) ||
      figures.values.size() != m_boxes.size()) {
    ReportFailure(m_environment);
    return;
  }
  for (std::size_t row = 0; row < m_boxes.size(); ++row)
    m_boxes[row]->setText(StatisticsText(row, figures.values[row]));
}

}  // namespace rostrum
