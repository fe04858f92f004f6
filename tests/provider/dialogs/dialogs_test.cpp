// KESTREL's settings and About dialogs, opened through the provider's entry points as the
// telephony client library opens them, and driven as a user would.
#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <map>

#include "dialog_driver.h"
#include "provider/settings_dialog.h"
#include "win/debug.h"
#include "win/paths.h"

namespace {

using namespace dialogs_test;

// What the provider key holds: each value's name with its text or number.
std::map<std::string, std::string> StoredValues() {
  // Stays empty when the key is missing, so a missing key and a key without values look the same
  // to the caller.
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return values;
  // Stops at the first result other than success, which is normally the end of the values. The
  // name and data sizes are both input and output of RegEnumValue, so they are declared inside the
  // loop to start at full size each time. The longest text stored here, 512 characters, fits the
  // 1024 bytes.
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameSize = sizeof name, type = 0;
    BYTE data[1024];
    DWORD dataSize = sizeof data;
    if (RegEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    // Numbers and text both become strings, so the map does not show which type a value was stored
    // with.
    if (type == REG_DWORD) {
      DWORD number = 0;
      // The byte buffer has no alignment promise for a DWORD, so the number is copied out instead
      // of read through a cast pointer.
      std::memcpy(&number, data, sizeof number);
      values[name] = std::to_string(number);
    } else {
      values[name] = std::string(reinterpret_cast<const char*>(data), dataSize).c_str();
    }
  }
  RegCloseKey(key);
  return values;
}

using Values = std::map<std::string, std::string>;

class SettingsDialog : public DialogTest {
 protected:
  // Returns when the dialog has closed, so what acts on the dialog must be queued with WhenShown
  // before this call. Lambdas may therefore capture the test's locals by reference.
  void Show(KSPSettingsDialogForm form) { KSPShowSettingsDialog(m_owner.GetSafeHwnd(), form); }
};

TEST_F(SettingsDialog, WithoutTheKeyItShowsTheDefaultsAndOkCreatesTheKeyWithThem) {
  // The expectations sit in queued work; this flag makes the test fail if that work never ran.
  bool seen = false;
  WhenShown(IDD_COMMUNICATION_PARAMS, [&](QDialog& dialog) {
    seen = true;
    EXPECT_EQ(dialog.windowTitle(), "Communication Parameters");
    EXPECT_EQ(Control<QGroupBox>(dialog, IDC_SERVER_GROUP)->title(),
              "Connect to Server [ Harborline Link ]");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_ADDRESS_LABEL)->text(), "Server IP Address : ");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_PORT_LABEL)->text(), "Server Port No : ");
    EXPECT_EQ(Control<QGroupBox>(dialog, IDC_TRACE_GROUP)->title(), "Trace Type");
    EXPECT_EQ(Control<QRadioButton>(dialog, IDC_TRACE_LEVEL2)->text(), "Level 2");
    EXPECT_EQ(Control<QPushButton>(dialog, IDC_ABOUT)->text(), "&About");
    EXPECT_EQ(Text(dialog, IDC_SERVER_ADDRESS), "127.0.0.1");
    // This is the default for a port that is not stored. A port field emptied by the user is
    // another case and is stored as 5002.
    EXPECT_EQ(Text(dialog, IDC_SERVER_PORT), "6000");
    EXPECT_EQ(CheckedTrace(dialog), IDC_TRACE_NONE);
    EXPECT_EQ(dialog.focusWidget(), Control<QLineEdit>(dialog, IDC_SERVER_ADDRESS));
    Press(dialog, IDOK);
  });
  Show(KSPSettingsDialogForm::Install);
  EXPECT_TRUE(seen);
  EXPECT_EQ(StoredValues(),
            (Values{{"IP Address", "127.0.0.1"}, {"Port No", "6000"}, {"DebugType", "0"}}));
  EXPECT_TRUE(m_boxes.empty()) << "installing tells of no restart";
}

// Each row stores its own values, checks what the dialog shows for them, edits and cancels, then
// compares the key with its state before.
TEST_F(SettingsDialog, ShowsWhatIsStoredAndCancelWritesNothing) {
  struct Case {
    const char* name;
    std::function<void()> store;
    const char* address;
    const char* port;
    int trace;
  };
  const Case cases[] = {
      {"all three",
       [] {
         win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "10.0.0.9");
         win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 6100);
         win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", 1);
       },
       "10.0.0.9", "6100", IDC_TRACE_LEVEL1},
      // Twenty characters: a host name is shown as it is, so that OK keeps it.
      {"long host name",
       [] {
         win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "pbx-04.harbor.lan.uk");
         win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", 2);
       },
       "pbx-04.harbor.lan.uk", "6000", IDC_TRACE_LEVEL2},
      {"key without values",
       [] {
         HKEY key = nullptr;
         RegCreateKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr);
         RegCloseKey(key);
       },
       "1.1.1.1", "6000", IDC_TRACE_NONE},
      {"unknown trace type, port as text",
       [] {
         // A port stored as text is not taken as a number, so the dialog shows 6000 and not 6100.
         // Trace type 7 matches no button and falls back to none.
         win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", "6100");
         win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", 7);
       },
       "1.1.1.1", "6000", IDC_TRACE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the row before. The long host name row stores no port and expects 6000; the 6100 of
    // the first row would otherwise still be there.
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, KESTREL_KEY);
    c.store();
    std::string before;
    // The exported text covers the whole key, so a value added by mistake would show as well as a
    // changed one.
    ASSERT_EQ(win::RegExportText(HKEY_LOCAL_MACHINE, KESTREL_KEY, &before), ERROR_SUCCESS);
    WhenShown(IDD_COMMUNICATION_PARAMS, [&](QDialog& dialog) {
      EXPECT_EQ(Text(dialog, IDC_SERVER_ADDRESS), c.address);
      EXPECT_EQ(Text(dialog, IDC_SERVER_PORT), c.port);
      EXPECT_EQ(CheckedTrace(dialog), c.trace);
      // Edits before cancelling, so that a write on Cancel would change the export. In the first
      // row level 1 is already stored, and the address alone makes the difference.
      Type(dialog, IDC_SERVER_ADDRESS, "10.9.9.9");
      Press(dialog, IDC_TRACE_LEVEL1);
      Press(dialog, IDCANCEL);
    });
    Show(KSPSettingsDialogForm::Configure);
    std::string after;
    ASSERT_EQ(win::RegExportText(HKEY_LOCAL_MACHINE, KESTREL_KEY, &after), ERROR_SUCCESS);
    EXPECT_EQ(after, before);
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SettingsDialog, OkStoresExactlyTheThreeEditedValues) {
  struct Case {
    std::string address, port;
    int trace;
    Values stored;
  };
  // Longer than the 512 characters the field accepts, to show that the rest is cut off.
  const std::string longAddress(600, 'a');
  const Case cases[] = {
      {"",
       "",
       IDC_TRACE_NONE,
       {{"IP Address", "127.0.0.1"}, {"Port No", "5002"}, {"DebugType", "0"}}},
      {"pbx.local",
       "80a",
       IDC_TRACE_LEVEL2,
       {{"IP Address", "pbx.local"}, {"Port No", "80"}, {"DebugType", "2"}}},
      {"10.1.1.1",
       "abc",
       IDC_TRACE_LEVEL1,
       {{"IP Address", "10.1.1.1"}, {"Port No", "0"}, {"DebugType", "1"}}},
      // The field takes 512 characters; a port beyond what the value holds stays at its largest.
      {longAddress,
       "99999999999",
       IDC_TRACE_NONE,
       {{"IP Address", std::string(512, 'a')}, {"Port No", "4294967295"}, {"DebugType", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, KESTREL_KEY);
    // The trace type stored before gives way to the one chosen.
    win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", 2);
    WhenShown(IDD_COMMUNICATION_PARAMS, [&](QDialog& dialog) {
      // Type clears the field before it enters text, so the empty row really leaves the address
      // blank instead of keeping the default.
      Type(dialog, IDC_SERVER_ADDRESS, c.address);
      Type(dialog, IDC_SERVER_PORT, c.port);
      Press(dialog, c.trace);
      Press(dialog, IDOK);
    });
    Show(KSPSettingsDialogForm::Install);
    // Compares the complete map, so a fourth value under the key would fail the test too.
    EXPECT_EQ(StoredValues(), c.stored);
  }
}

// The notice needs both the Configure form and OK. Boxes add up over the whole test, so the final
// count of one also covers the two runs before it.
TEST_F(SettingsDialog, OnlyConfiguringTellsToRestartTheTapiApplications) {
  WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& dialog) { Press(dialog, IDOK); });
  Show(KSPSettingsDialogForm::Install);
  EXPECT_TRUE(m_boxes.empty());

  WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& dialog) { Press(dialog, IDCANCEL); });
  Show(KSPSettingsDialogForm::Configure);
  EXPECT_TRUE(m_boxes.empty());

  WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& dialog) { Press(dialog, IDOK); });
  Show(KSPSettingsDialogForm::Configure);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text,
            "You need to close and restart all TAPI applications for changes to take effect.");
  EXPECT_EQ(m_boxes[0].caption, "Korvane KESTREL for VRX Pellwick Series.");
  // The type also holds button flags; the mask keeps just the icon bits, where MB_ICONINFORMATION
  // is 0x40.
  EXPECT_EQ(m_boxes[0].type & 0xF0, MB_ICONINFORMATION);
}

TEST_F(SettingsDialog, AKeyThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  // The registry's folder is a file: the store can be neither read nor written.
  const std::filesystem::path folder = win::RegistryFolder();
  // A file cannot be created while a folder of that name exists, so the folder goes first.
  std::filesystem::remove_all(folder);
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // dialog opens.
  std::ofstream(folder) << "not a folder";
  WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& dialog) {
    Type(dialog, IDC_SERVER_PORT, "6001");
    Press(dialog, IDOK);
  });
  Show(KSPSettingsDialogForm::Configure);
  // The order matters: the system's text for the error comes first, then the dialog's own message.
  // OK in the Configure form would normally add the restart notice.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Access is denied.",
                                                  "Unable to create the key in the registry"}))
      << "and no restart notice for changes that were not made";
  // Gives the path back, so that the check below and later tests can use the registry again.
  std::filesystem::remove(folder);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KESTREL_KEY));
}

TEST_F(SettingsDialog, AboutOpensOverTheSettingsAndReturnsToThem) {
  std::string aboutTexts;
  WhenShown(IDD_COMMUNICATION_PARAMS, [&](QDialog& dialog) {
    Type(dialog, IDC_SERVER_PORT, "6001");
    Press(dialog, IDC_ABOUT);
    // Runs inside the About box's own loop.
    WhenShown(IDD_PROVIDER_ABOUT, [&](QDialog& about) {
      // The label texts are joined and searched as one string, so the checks do not depend on
      // which label holds the name or the version.
      for (QLabel* label : about.findChildren<QLabel*>())
        aboutTexts += label->text().toStdString() + "\n";
      // The settings dialog itself must own the box, not the window that owns the settings.
      EXPECT_EQ(about.parentWidget(), &dialog);
      Press(about, IDOK);
      WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& settings) {
        EXPECT_EQ(Text(settings, IDC_SERVER_PORT), "6001") << "the edits are still there";
        Press(settings, IDOK);
      });
    });
  });
  Show(KSPSettingsDialogForm::Install);
  EXPECT_NE(aboutTexts.find("Korvane KESTREL for VRX Pellwick Series."), std::string::npos)
      << aboutTexts;
  EXPECT_NE(aboutTexts.find("Ver 2.1.3.3"), std::string::npos) << aboutTexts;
  // The port typed before the About box opened is what OK stored. at() throws if the value is
  // missing, which fails the test.
  EXPECT_EQ(StoredValues().at("Port No"), "6001");
}

TEST_F(SettingsDialog, WithoutAnOwnerNothingIsShownAndAStaleOwnerIsReported) {
  // Has to exist before the call, as the message is written while the call runs.
  win::DebugCapture debug;
  // Nothing is queued to close a dialog: one shown here would hold the test until the bound.
  KSPShowSettingsDialog(nullptr, KSPSettingsDialogForm::Configure);
  EXPECT_TRUE(debug.Contains("without an owner window")) << debug.Text();
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KESTREL_KEY));

  // Read while the window still exists, so that the second call gets a handle that is not null but
  // has no window behind it; a null one would repeat the case above.
  const HWND stale = m_owner.GetSafeHwnd();
  m_owner.DestroyWindow();
  // The dialog still opens with a stale owner, so it needs closing, and WhenShown fails the test
  // if it is not there. Cancel adds no restart notice, which leaves the attach message as the one
  // expected box.
  WhenShown(IDD_COMMUNICATION_PARAMS, [](QDialog& dialog) { Press(dialog, IDCANCEL); });
  KSPShowSettingsDialog(stale, KSPSettingsDialogForm::Configure);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Failed to attach the Config Dialog Window"});
}

}  // namespace
