#pragma once
// The main frame's commands: what each menu command and flex key does, menu 128 as the
// resource gives it, the flex keys F7 to F12 from the registry, the tools and documents that
// come with Console, and the exchange's web programming address.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/string_ids.h"
#include "console/views.h"
#include "win/types.h"

inline constexpr UINT IDR_MENU_MAINFRAME = 128;

inline constexpr UINT INFO_PAGE_SHORTCUT = 365;

inline constexpr const char* RELAUNCH_PROGRAM = "relaunch";

enum class FrameAction {
  ButtonsCommand,  // post WM_COMMAND (arg) to the buttons view
  EngineCommand,   // the engine's command: through the document
  PaneCommand,     // post WM_COMMAND (the id) to the pane
  Tool,            // start the program from the install folder; failure message arg
  Document,        // open the file of the install folder; failure message arg
  Restart,
  OpenConfira,
  BLFTooltip,
  InfoPage,  // post WMUSER_INFO_PAGE (arg) to the info board
};

struct FrameCommand {
  UINT id;
  FrameAction action;
  UINT arg;
  ConsoleView pane;
  const char* file;  // the program or document of Tool and Document
  // The handler's log line for a menu command; null for none.
  const char* log;
  // The word a flex key logs for it; null when no flex key can run it.
  const char* flexWord;
};

// Every command of the frame's table; FindFrameCommand gives one by id, null for an id the
// frame leaves to the application or the framework.
std::span<const FrameCommand> FrameCommands();
const FrameCommand* FindFrameCommand(UINT id);

// The 32 commands a flex key can be bound to, in the order the Function Key page offers them.
std::span<const UINT> FlexKeyCommands();

// F7 to F12: the bound command ids, 0 for none.
struct CFlexKeys {
  std::array<DWORD, 6> ids{};
  // FlexKey "F7" to "F12"; a missing or unreadable value, or a missing key, gives 0.
  static CFlexKeys Load();
  // The command of the flex key's accelerator command (32799 to 32804), 0 for none.
  DWORD CommandOf(UINT accelerator) const;
};

// Menu 128: popups with their items; an item with id 0 is a separator.
struct MenuItem {
  UINT id;
  std::string label;
};
struct MenuPopup {
  std::string title;
  std::vector<MenuItem> items;
};
// From the menu resource, the English menu: in another language each item whose id has a string
// takes its words from it (MenuLabel). Empty when the resource cannot be read.
std::vector<MenuPopup> LoadMenuResource();
// An item's label from the template's label and the string of its id ("prompt\nshort name": the
// short name is shown). Where the string says the template's own words, in any letter case, the
// template's label stays with its underlined letter and dots; other words take them after them
// ("(&D)", "..."); an empty string leaves the template's label.
std::string MenuLabel(const std::string& label, const std::string& text);

// The File menu as the first menu initialisation leaves it: without Log In, Log Out and the
// separator below them while Option "MRA" is 0. Done once: later calls change nothing, so
// Restart and Exit always stay.
bool PruneFileMenu(std::vector<MenuItem>& items, DWORD mra);

// The install folder (Path "PATH", blanks trimmed) joined with the file; empty without a
// folder.
std::string InstallFolderFile(const std::string& file);

// A web address the shell may open: http or https with a host; anything else is refused.
bool IsWebAddress(const std::string& url);

// What the frame asks of the document beyond IFrameEngine. The document implements it; tests
// answer it.
class IFrameCommands {
 public:
  virtual ~IFrameCommands() = default;
  // The engine's menu commands (Log In, Log Out, Options, Send and Enable Message, Phone
  // Lines, the Deallocate commands, My Voice Mail, Leave Voice Message); FALSE when not its.
  virtual BOOL OnEngineCommand(UINT id) = 0;
  // CCastrelDoc::OnDblClkStatusPane.
  virtual void OnDblClkStatusPane(UINT paneId, int value) = 0;
  // CCastrelDoc::ReloadOutgoingList; the result goes back to the sender.
  virtual LRESULT ReloadOutgoingList() = 0;
  // CCastrelDoc::RedoDiversion(-1): Repeat Last Action on the recalled call.
  virtual int RedoDiversion() = 0;
};

// The BLF view as the frame's BLF Tooltip command needs it.
class IBLFTooltipPane {
 public:
  virtual ~IBLFTooltipPane() = default;
  virtual void ToggleTooltip() = 0;
};
