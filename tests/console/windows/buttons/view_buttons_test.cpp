// The buttons view's widgets offscreen, over a stand-in document with a few line records.
#include "windows/buttons/view_buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "win/registry.h"

namespace {

using console_test::Message;

class LinesDocument : public CDocument, public IConsoleDocument {
 public:
  // Two lines, indexes 0 and 1, with m_nLineEnd one past the last. Only 201 gets a lamp state,
  // which the icon test relies on.
  LinesDocument() : m_tapi(this, m_ui) {
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = 2;
    m_tapi.m_pLines.resize(2);
    m_tapi.m_pLines[0].strAddress = "200";
    m_tapi.m_pLines[1].strAddress = "201";
    m_tapi.m_pLines[1].dwLampState = LINECALLSTATE_CONNECTED;
  }
  CTAPILine* GetTapiLine() override { return &m_tapi; }

  // Must stay ahead of m_tapi, whose constructor is handed a reference to it.
  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
};

// Only writes the registry. A view picks the values up when it is set up, or on
// WMUSER_OPTION_CHANGE if it already exists.
void ShowButtons(std::initializer_list<const char*> values, DWORD value = 1) {
  const std::string key = std::string(ORLEN_DESK_KEY) + "\\ToolBar";
  for (const char* name : values)
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, key, name, value));
}

// Brings up one complete view per test. The members are destroyed in reverse order, so the view
// goes while its document and frame still exist.
struct ButtonsView {
  explicit ButtonsView(int width = 240) {
    // Qt needs its application object before a widget is created, and the frame is registered
    // before the view is built. The size is set before OnInitialUpdate.
    ui_test::GuiApp();
    SetMainFrame(&frame);
    EXPECT_TRUE(view.Create());
    view.SetDocument(&document);
    view.GetWidget()->resize(width, 140);
    view.GetWidget()->show();
    view.OnInitialUpdate();
  }
  // Runs before the members are destroyed, so the global frame pointer never outlives the frame.
  ~ButtonsView() { SetMainFrame(nullptr); }
  void Press(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    // The condition is never true, so this pumps for its full limit and lets posted messages
    // arrive before the test looks at the result.
    ui_test::PumpUntil([] { return false; }, 50);
  }
  std::string Field() const { return view.GetDestinationEdit()->text().toStdString(); }

  LinesDocument document;
  console_test::RecordingFrame frame;
  CViewButtons view;
};

// Registry value names under ToolBar, one for each of the twenty buttons.
const char* const kAllButtons[] = {"Dial",          "Answer",
                                   "Release",       "Hold",
                                   "Retrieve",      "Transfer",
                                   "Park",          "Park Orbit",
                                   "Conference",    "Page",
                                   "Camp On",       "VoiceMail Transfer",
                                   "Record",        "Callback",
                                   "Leave Message", "Redirect",
                                   "OHVA",          "Complete Transfer",
                                   "Redial",        "Repeat Last Action"};

TEST(ViewButtons, TwentyButtonsFillThreeRowsOfA240PixelView) {
  const std::string key = std::string(ORLEN_DESK_KEY) + "\\ToolBar";
  for (const char* name : kAllButtons)
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, key, name, 1));
  ButtonsView b;
  for (UINT i = 0; i < BUTTON_COUNT; ++i) {
    SCOPED_TRACE(i);
    CPictureButton* button = b.view.GetButton(IDC_BTN_DIAL + i);
    ASSERT_NE(button, nullptr);
    // Cells are 33 pixels square and seven fit across 240. Button 8 is column 1 of row 1, at x = 1
    // + 33 = 34 and y = 30 + 33 = 63; the third row holds the last six.
    EXPECT_EQ(button->geometry(), QRect(1 + 33 * (i % 7), 30 + 33 * (i / 7), 33, 33));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
  }
  EXPECT_EQ(b.view.GetDestinationEdit()->geometry(), QRect(75, 1, 144, 20));
  EXPECT_EQ(b.view.GetButton(IDC_BTN_HOLD)->GetCaption(), "Hold");
  EXPECT_EQ(b.view.GetToolTipText(IDC_BTN_RETRIEVE), "Retrieve a held call");
  EXPECT_EQ(b.view.GetDestinationIconId(), IDI_BLANK_STATE);

  // Wider: the field grows and the rows take ten buttons.
  b.view.GetWidget()->resize(331, 140);
  // The field takes all the extra width: 144 + (331 - 240) = 235.
  EXPECT_EQ(b.view.GetDestinationEdit()->width(), 235);
  // Button 10 is now the first of the second row; with seven to a row it would stand in column 3.
  EXPECT_EQ(b.view.GetButton(IDC_BTN_DIAL + 10)->geometry().topLeft(), QPoint(1, 63));
}

TEST(ViewButtons, OptionChangeShowsTheButtonsNowTickedAndTheParkOrbitValue) {
  ShowButtons({"Dial", "Park Orbit"});
  ASSERT_TRUE(
      win::RegWriteDword(HKEY_LOCAL_MACHINE, std::string(ORLEN_DESK_KEY) + "\\Held", "Park", 0));
  ButtonsView b;
  // isVisibleTo asks about the button's own hidden state relative to the view, whatever the state
  // of the window above.
  EXPECT_FALSE(b.view.GetButton(IDC_BTN_HOLD)->isVisibleTo(b.view.GetWidget()));
  EXPECT_FALSE(b.view.GetButton(IDC_BTN_PARK_ORBIT)->isEnabled()) << "Held Park is 0";
  // Hidden buttons leave no gap: Park Orbit takes the second cell, at 1 + 33 = 34, right after
  // Dial. Disabled is not hidden, so it still uses a cell.
  EXPECT_EQ(b.view.GetButton(IDC_BTN_PARK_ORBIT)->geometry().topLeft(), QPoint(34, 30));

  ShowButtons({"Hold"});
  ShowButtons({"Dial"}, 0);
  ASSERT_TRUE(
      win::RegWriteDword(HKEY_LOCAL_MACHINE, std::string(ORLEN_DESK_KEY) + "\\Held", "Park", 1));
  // The registry writes above have no effect on the existing view until this message makes it read
  // them again.
  b.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_FALSE(b.view.GetButton(IDC_BTN_DIAL)->isVisibleTo(b.view.GetWidget()));
  // Hold moves up into the cell Dial had, ahead of Park Orbit: places follow the fixed button
  // order, not the order in which options were ticked.
  EXPECT_EQ(b.view.GetButton(IDC_BTN_HOLD)->geometry().topLeft(), QPoint(1, 30));
  EXPECT_EQ(b.view.GetButton(IDC_BTN_PARK_ORBIT)->geometry().topLeft(), QPoint(34, 30));
  EXPECT_TRUE(b.view.GetButton(IDC_BTN_PARK_ORBIT)->isEnabled());
}

TEST(ViewButtons, ADigitTypedOnAButtonGoesIntoTheField) {
  ShowButtons({"Hold"});
  ButtonsView b;
  CPictureButton* hold = b.view.GetButton(IDC_BTN_HOLD);
  b.Press(hold, Qt::Key_5, QStringLiteral("5"));
  EXPECT_EQ(b.Field(), "5");
  // Typed directly into the field, the digit must arrive once; if the view forwarded it as well,
  // the text would be 511.
  b.Press(b.view.GetDestinationEdit(), Qt::Key_1, QStringLiteral("1"));
  EXPECT_EQ(b.Field(), "51") << "the field types for itself";
  b.Press(hold, Qt::Key_Backspace, QStringLiteral("\b"));
  EXPECT_EQ(b.Field(), "5");
  b.Press(hold, Qt::Key_Plus, QStringLiteral("+"));
  b.Press(b.view.GetDestinationEdit(), Qt::Key_Return, QStringLiteral("\r"));
  // Return is posted to the frame as a virtual key and '+' as a character. The two are checked
  // from the end of the list, so earlier posts do not matter.
  EXPECT_EQ(b.frame.m_posted.back(), (Message{WMUSER_VIRTUAL_KEY, 0x0D, 0}));
  EXPECT_EQ(b.frame.m_posted[b.frame.m_posted.size() - 2], (Message{WMUSER_CHAR, '+', 0}));
  b.view.SendMessage(WMUSER_DELETE_KEY, 0, 0);
  EXPECT_EQ(b.Field(), "");
}

TEST(ViewButtons, TheDestinationShowsTheLampsNumberAndItsStateIcon) {
  ButtonsView b;
  // The lParam is the line index; 1 is the line with number 201.
  b.view.SendMessage(WMUSER_LAMP_SELECTED, 0, 1);
  EXPECT_EQ(b.Field(), "201");
  EXPECT_EQ(b.view.GetSelectedLamp(), 1);
  EXPECT_EQ(b.view.GetDestinationIconId(), 458u) << "connected";
  b.document.m_tapi.m_pLines[1].dwLampState = LINECALLSTATE_IDLE;
  // The lamp state was changed directly in the record, which notifies nobody, so the icon has to
  // be refreshed by hand.
  b.view.RefreshDestinationIcon();
  EXPECT_EQ(b.view.GetDestinationIconId(), 285u);

  b.view.GetDestinationEdit()->setText(QStringLiteral("200"));  // as the operator edits it
  EXPECT_EQ(b.view.GetSelectedLamp(), 0);
  std::string text;
  b.view.SetDestination("  2001 ");
  b.view.GetDestination(&text);
  EXPECT_EQ(text, "2001");
  // Only a whole number matches: 2001 begins with 200 but selects no line.
  EXPECT_EQ(b.view.GetSelectedLamp(), -1);
}

TEST(ViewButtons, TheTransferCaptionChangesOnlyOnAShownButtonButTheToggleAlwaysHolds) {
  ShowButtons({"Transfer"});
  {
    // The inner scope destroys this view before the next is built, because each destructor clears
    // the one global frame pointer.
    ButtonsView b;
    // wParam carries the caption's string id and lParam the first of the button's faces.
    b.view.SendMessage(WMUSER_XFER_CAPTION, IDS_TOGGLE, 629);
    CPictureButton* xfer = b.view.GetButton(IDC_BTN_XFER);
    EXPECT_EQ(xfer->GetCaption(), "Toggle");
    EXPECT_EQ(xfer->GetFirstFace(), 629u);
    EXPECT_EQ(b.view.GetToolTipText(IDC_BTN_XFER), "Toggle");
    b.view.SendMessage(WMUSER_XFER_CAPTION, IDS_TRANSFER, 605);
    EXPECT_EQ(xfer->GetCaption(), "Transfer");
  }
  ShowButtons({"Transfer"}, 0);
  ButtonsView b;
  b.view.SendMessage(WMUSER_XFER_CAPTION, IDS_TOGGLE, 629);
  // The hidden button keeps its initial caption, though the command state below has already
  // switched to toggle.
  EXPECT_EQ(b.view.GetButton(IDC_BTN_XFER)->GetCaption(), "Xfer");
  EXPECT_TRUE(b.view.Commands().IsToggle()) << "the menu and Return still toggle";
  ShowButtons({"Transfer"});
  // Once the button is shown again it takes its caption from the current toggle state, without
  // another caption message.
  b.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(b.view.GetButton(IDC_BTN_XFER)->GetCaption(), "Toggle") << "shown as it stands";
}

TEST(ViewButtons, EveryFaceIsDrawn) {
  ui_test::GuiApp();
  // Every button has three faces, 30 numbers apart, so each pass checks first, first + 30 and
  // first + 60.
  for (UINT first = BUTTON_FACE_FIRST; first < BUTTON_FACE_FIRST + BUTTON_COUNT; ++first)
    for (UINT face : {first, first + 30, first + 60})
      EXPECT_FALSE(ButtonFace(face).isNull()) << face;
  // The extra faces outside that run. 689 is 629 + 60, the third face of the toggle set, and the
  // number after it has no picture.
  for (UINT face : {628u, 629u, 658u, 689u}) EXPECT_FALSE(ButtonFace(face).isNull()) << face;
  EXPECT_TRUE(ButtonFace(690).isNull());
}

}  // namespace
