/*
 * Holds the main frame's command table and answers questions about it: which row belongs to an id,
 * which ids a flex key may be bound to, and which id the registry gives to F7 to F12. A key press
 * goes from its accelerator id through CFlexKeys to a command id, which FindFrameCommand can turn
 * into a row. The other half builds the menu from a text resource, putting translated words into
 * the English labels, and drops the log-in items when they do not apply. The rest turns stored
 * settings into a file path or a verdict on a web address. The table is constant, so nothing here
 * keeps state between calls.
 */
#include "windows/frame/frame_commands.h"

#include <QFile>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "console/helpers.h"
#include "console/messages.h"
#include "ui/strings.h"
#include "win/registry.h"

namespace {

using A = FrameAction;
using V = ConsoleView;

// Row order matters: the first kFlexCount rows are the flex-key list, so a command no flex key may
// run belongs below them, and a row inserted among them pushes the last one out of the list. Ids
// must be unique, because FindFrameCommand stops at the first match.
constexpr FrameCommand kCommands[] = {
    // The call commands: a button of the buttons view.
    {32812, A::ButtonsCommand, 500, V::Buttons, nullptr, "[CMainFrame::OnDial()]", "DIAL"},
    {32839, A::ButtonsCommand, 501, V::Buttons, nullptr, "[CMainFrame::OnAnswer()]", "ANSWER"},
    {32840, A::ButtonsCommand, 502, V::Buttons, nullptr, "[CMainFrame::OnDrop()]", "DROP"},
    {32841, A::ButtonsCommand, 503, V::Buttons, nullptr, "[CMainFrame::OnHold()]", "HOLD"},
    {32842, A::ButtonsCommand, 504, V::Buttons, nullptr, "[CMainFrame::OnRetrieve()]", "RETRIEVE"},
    {32818, A::ButtonsCommand, 515, V::Buttons, nullptr, "[CMainFrame::OnRedirect()]", "REDIRECT"},
    {32843, A::ButtonsCommand, 505, V::Buttons, nullptr, "[CMainFrame::OnXfer()]", "XFER"},
    {32844, A::ButtonsCommand, 506, V::Buttons, nullptr, "[CMainFrame::OnPark()]", "PARK"},
    {32813, A::ButtonsCommand, 508, V::Buttons, nullptr, "[CMainFrame::OnConference()]",
     "CONFERENCE"},
    {32814, A::ButtonsCommand, 513, V::Buttons, nullptr, "[CMainFrame::OnCallback()]", "CALLBACK"},
    {32815, A::ButtonsCommand, 514, V::Buttons, nullptr, "[CMainFrame::OnLeaveMessage()]",
     "LEAVE MSG"},
    {32816, A::ButtonsCommand, 510, V::Buttons, nullptr, "[CMainFrame::OnCampOn()]", "CAMPON"},
    {32817, A::ButtonsCommand, 516, V::Buttons, nullptr,
     "[CMainFrame::OnOffHookVoiceAnnouncement()]", "OHVA"},
    {32834, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "VMMSG"},
    {32835, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "VMMSG"},
    {32845, A::ButtonsCommand, 511, V::Buttons, nullptr, "[CMainFrame::OnVMXfer()]", "VMXFER"},
    {32846, A::ButtonsCommand, 512, V::Buttons, nullptr, "[CMainFrame::OnCallRec()]", "CALLREC"},
    {32819, A::ButtonsCommand, 509, V::Buttons, nullptr, "[CMainFrame::OnPage()]", "PAGE"},
    {32830, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "TSP_DEL_DISCON_OP"},
    {32831, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "TSP_DEL_ALLCALLS_OP"},
    {32826, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "TSP_DEL_DISCONNECTED"},
    {32827, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "TSP_DEL_ALLCALLS"},
    {32809, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "MSG_ENABLE"},
    {32772, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, "MSG_SEND"},
    {32823, A::PaneCommand, 0, V::Active, nullptr, nullptr, "CLR_ACTIVE"},
    {32824, A::PaneCommand, 0, V::Incoming, nullptr, nullptr, "CLR_INCOMING"},
    {32825, A::PaneCommand, 0, V::Held, nullptr, nullptr, "CLR_HELD"},
    {32810, A::PaneCommand, 0, V::InfoBoard, nullptr, nullptr, "INFOBOARD"},
    {32853, A::ButtonsCommand, 507, V::Buttons, nullptr, "[CMainFrame::OnParkOrbit()]", "ORBIT"},
    {32854, A::ButtonsCommand, 517, V::Buttons, nullptr, "[CMainFrame::OnCompleteTransfer()]",
     "XFERCOMP"},
    {32855, A::ButtonsCommand, 518, V::Buttons, nullptr, "[CMainFrame::OnRedial()]", "REDIAL"},
    {32856, A::ButtonsCommand, 519, V::Buttons, nullptr, "[CMainFrame::OnRepeatLastAction()]",
     "REEST"},
    // The rest of the engine's menu commands: Log In, Log Out, Options, Phone Lines.
    {32773, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, nullptr},
    {32774, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, nullptr},
    {32771, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, nullptr},
    {32820, A::EngineCommand, 0, V::Buttons, nullptr, nullptr, nullptr},
    // What comes with Console.
    {ID_FILE_RESTART, A::Restart, IDS_RESTART_CONFIRM, V::Buttons, RELAUNCH_PROGRAM,
     "[CMainFrame::OnRestart()]", nullptr},
    {ID_TOOLS_ROSTRUM, A::Tool, 10122, V::Buttons, "rostrum", "[CMainFrame::OnLaunchRostrum()]",
     nullptr},
    {ID_TOOLS_GRISTMILL, A::Tool, 10159, V::Buttons, "gristmill", nullptr, nullptr},
    {ID_TOOLS_WRENFIELD, A::Tool, 10170, V::Buttons, "wrenfield", nullptr, nullptr},
    {ID_HELP_CONTENTS, A::Document, 10160, V::Buttons, "Console.chm", nullptr, nullptr},
    {ID_HELP_USERS_GUIDE, A::Document, 10161, V::Buttons, "Console.pdf", nullptr, nullptr},
    {ID_TOOLS_CONFIRA, A::OpenConfira, IDS_CONFIRA_URL_NULL, V::Buttons, nullptr,
     "[CMainFrame::OnOpenConfira()]", nullptr},
    {ID_VIEW_BLF_TOOLTIP, A::BLFTooltip, 0, V::BLF, nullptr, nullptr, nullptr},
    {ID_INFO_PAGE_365, A::InfoPage, INFO_PAGE_SHORTCUT, V::InfoBoard, nullptr, nullptr, nullptr},
};

// The flex-key commands: the first 32 rows above, in the page's order.
constexpr std::size_t kFlexCount = 32;

// Evaluated at compile time through kFlexList, so a table with fewer than kFlexCount rows would
// not compile: reading past its end is an error in a constant expression.
constexpr std::array<UINT, kFlexCount> MakeFlexList() {
  std::array<UINT, kFlexCount> ids{};
  for (std::size_t i = 0; i < kFlexCount; ++i) ids[i] = kCommands[i].id;
  return ids;
}
constexpr std::array<UINT, kFlexCount> kFlexList = MakeFlexList();

}  // namespace

std::span<const FrameCommand> FrameCommands() { return kCommands; }

// A linear search from the top. The pointer leads into the constant table, so it stays valid for
// the whole run and must not be freed.
const FrameCommand* FindFrameCommand(UINT id) {
  const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [id](const FrameCommand& command) { return command.id == id; });
  return found == std::end(kCommands) ? nullptr : &*found;
}

std::span<const UINT> FlexKeyCommands() { return kFlexList; }

CFlexKeys CFlexKeys::Load() {
  CFlexKeys keys;
  win::RegValues values;
  if (win::RegReadValues(HKEY_LOCAL_MACHINE, ORLEN_FLEXKEY_KEY, &values) != ERROR_SUCCESS)
    return keys;
  // F7 lands in slot 0 and F12 in slot 5; F9, for example, is read from the value "F9" into
  // ids[2]. A value that is missing or not four bytes long is skipped, which leaves its slot at 0
  // without disturbing the other keys.
  for (int n = 7; n <= 12; ++n) {
    const win::RegValue* value = values.Find("F" + std::to_string(n));
    if (!value || value->data.size() != sizeof(DWORD)) continue;
    DWORD id = 0;
    // Copied byte by byte because the registry data is a plain byte buffer, with no promise that
    // it is aligned for a DWORD.
    std::copy_n(value->data.data(), sizeof id, reinterpret_cast<BYTE*>(&id));
    keys.ids[n - 7] = id;
  }
  return keys;
}

// The range check keeps the subtraction from wrapping and the index within the six slots: 32801
// gives ids[2], the F9 binding, while 32798 or 32805 gives 0, the same answer as an unbound key.
DWORD CFlexKeys::CommandOf(UINT accelerator) const {
  if (accelerator < ID_FLEX_F7 || accelerator > ID_FLEX_F12) return 0;
  return ids[accelerator - ID_FLEX_F7];
}

namespace {

// A label's words: without the underline marks ("&&" is a plain "&") and the dots after it.
QString LabelWords(const QString& label, QChar* mnemonic) {
  QString words;
  for (qsizetype i = 0; i < label.size(); ++i) {
    // An "&" as the last character marks nothing and is kept as text. Only the first marked letter
    // is reported, and only if the caller passes in a null mnemonic: "&Save &As..." gives "Save
    // As" and S.
    if (label[i] == QLatin1Char('&') && i + 1 < label.size()) {
      ++i;
      if (label[i] != QLatin1Char('&') && mnemonic->isNull()) *mnemonic = label[i];
    }
    words += label[i];
  }
  if (words.endsWith(QLatin1String("..."))) words.chop(3);
  return words;
}

}  // namespace

std::string MenuLabel(const std::string& label, const std::string& text) {
  const QString whole = QString::fromStdString(text);
  // Without a line break indexOf gives -1, so mid starts at 0 and the whole string counts as the
  // short name.
  QString words = whole.mid(whole.indexOf(QLatin1Char('\n')) + 1);
  if (words.endsWith(QLatin1String("..."))) words.chop(3);
  if (words.isEmpty()) return label;
  const QString templateLabel = QString::fromStdString(label);
  QChar mnemonic;
  // Compared before any "&" is doubled, since LabelWords has already reduced "&&" to a single "&"
  // on the template's side. Doubling first would make equal labels with an ampersand look
  // different.
  if (LabelWords(templateLabel, &mnemonic).compare(words, Qt::CaseInsensitive) == 0) return label;
  // Other words keep the template's underlined letter after them, as "(&D)".
  QString shown = words.replace(QLatin1Char('&'), QLatin1String("&&"));
  // For the label "&Dial..." and the short name "Wählen", the mnemonic is D and the result is
  // "Wählen(&D)...". The dots come from the template alone, because those of the string were cut
  // off above.
  if (!mnemonic.isNull()) shown += QStringLiteral("(&%1)").arg(mnemonic.toUpper());
  if (templateLabel.endsWith(QLatin1String("..."))) shown += QLatin1String("...");
  return shown.toStdString();
}

// Reads one entry per line, with tabs between the fields: "POPUP" and a title opens a popup, and
// an id or "-" with a label adds an item to the popup opened last. Blank lines and lines starting
// with "#" are skipped, as are items that come before the first popup.
std::vector<MenuPopup> LoadMenuResource() {
  QFile file(QStringLiteral(":/menus/%1.txt").arg(IDR_MENU_MAINFRAME));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  std::vector<MenuPopup> menus;
  // The template is the English menu; another language's table gives its items their words.
  const bool translated = ui::StringLanguage() != "en";
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QString first = line.section(QLatin1Char('\t'), 0, 0);
    // Takes everything after the first tab, so further tabs inside a label are kept.
    const std::string rest = line.section(QLatin1Char('\t'), 1).toStdString();
    if (first == QLatin1String("POPUP")) {
      menus.push_back({rest, {}});
    } else if (!menus.empty()) {
      // toUInt gives 0 for text that is not a number, so such a line becomes a separator as well.
      const UINT id = first == QLatin1String("-") ? 0u : first.toUInt();
      std::string text;
      menus.back().items.push_back(
          {id, translated && id != 0 && ui::LoadString(id, &text) ? MenuLabel(rest, text) : rest});
    }
  }
  return menus;
}

// Returns true only when it changed the items. With Log In, Log Out, separator, Restart, Exit and
// mra 0, it leaves Restart and Exit.
bool PruneFileMenu(std::vector<MenuItem>& items, DWORD mra) {
  if (mra != 0) return false;
  const auto isLogin = [](const MenuItem& item) {
    return item.id == ID_FILE_LOGIN || item.id == ID_FILE_LOGOUT;
  };
  // Only while Log In or Log Out is still there is position 2 the separator below them.
  if (std::none_of(items.begin(), items.end(), isLogin)) return false;
  // The separator has to go first: once the log-in items are erased, everything moves up and
  // position 2 is another item. The id test leaves a real command at that position alone.
  if (items.size() > 2 && items[2].id == 0) items.erase(items.begin() + 2);
  std::erase_if(items, isLogin);
  return true;
}

// A folder of ORLEN_MAX_TEXT characters or more counts as no folder. The result is only a joined
// path; whether the file exists is not checked, so the caller must handle a failed start or open.
std::string InstallFolderFile(const std::string& file) {
  std::string folder;
  if (!win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, PATH_INSTALL, &folder)) return {};
  folder = TrimBlanks(folder);
  if (folder.empty() || folder.size() >= ORLEN_MAX_TEXT) return {};
  return (std::filesystem::path(folder) / file).string();
}

// Strict parsing rejects malformed text instead of repairing it. An address typed without a scheme
// parses as a relative path, so its scheme is empty and it is refused, as is a web scheme with no
// host after it.
bool IsWebAddress(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}
