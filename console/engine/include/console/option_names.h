#pragma once
// Where Console keeps its settings: the registry keys, the names of the values under them and
// the value a missing one stands for. Every reader and writer of a setting uses these names, so
// that a page that saves a value and the part that takes it cannot drift apart. The registry
// compares names without regard to case.
#include "contract/settings_key.h"
#include "win/types.h"

// Keys, under HKEY_LOCAL_MACHINE.
inline constexpr const char* ORLEN_DESK_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk";
inline constexpr const char* ORLEN_OPTION_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Option";
inline constexpr const char* ORLEN_SYSTEM_KEY = "Software\\Korvane Electronics\\Orlen Desk\\System";
inline constexpr const char* ORLEN_WINPOS_KEY = "Software\\Korvane Electronics\\Orlen Desk\\WinPos";
inline constexpr const char* ORLEN_PATH_KEY = "Software\\Korvane Electronics\\Orlen Desk\\Path";
inline constexpr const char* ORLEN_BLF_KEY = "Software\\Korvane Electronics\\Orlen Desk\\BLF";
inline constexpr const char* ORLEN_HELD_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Held";
inline constexpr const char* ORLEN_ACTIVE_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Active";
inline constexpr const char* ORLEN_INCOMING_KEY =
    "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Incoming";
inline constexpr const char* ORLEN_PBOOK_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\PBook";
inline constexpr const char* ORLEN_IM_KEY = "Software\\Korvane Electronics\\Orlen Desk\\IM";
inline constexpr const char* ORLEN_DID_KEY = "Software\\Korvane Electronics\\Orlen Desk\\DID";
inline constexpr const char* ORLEN_TOOLBAR_KEY =
    "SOFTWARE\\Korvane Electronics\\Orlen Desk\\ToolBar";
inline constexpr const char* ORLEN_FLEXKEY_KEY =
    "Software\\Korvane Electronics\\Orlen Desk\\FlexKey";

// KESTREL's own key (KESTREL_KEY, contract/settings_key.h): its link to the exchange. It
// belongs to KESTREL's installation.
inline constexpr const char* KESTREL_IP_ADDRESS = "IP Address";
inline constexpr const char* KESTREL_PORT_NO = "Port No";

// Option values. A missing DWORD reads as 0, a missing text as empty.
// General page.
inline constexpr const char* OPT_DEFAULT_PAGE = "Default Page";
inline constexpr const char* OPT_CONFIRA_URL = "Confira URL";
inline constexpr const char* OPT_FORWARD_TEL = "Forward Tel";
inline constexpr const char* OPT_DID_REDIRECT = "DID Redirect";
inline constexpr const char* OPT_BLK_CALLS_TO = "Blk Calls To";
inline constexpr const char* OPT_BLK_CALLS_AUTO_DROP = "Blk Calls Auto Drop";
// Key Telephone page.
inline constexpr const char* OPT_CLI_INFO = "CLI Info";
inline constexpr const char* OPT_DID_INFO = "DID Info";
inline constexpr const char* OPT_DTDS_INFO = "DTDS Info";
inline constexpr const char* OPT_SPEED_DIAL = "Speed Dial";
inline constexpr const char* OPT_STN_STATUS = "Stn Status";
inline constexpr const char* OPT_REAL_TIME_UPDATE = "Real Time Update";
// Display page.
inline constexpr const char* OPT_INFO_MESSAGE = "Info Message";
inline constexpr const char* OPT_INFO_MSG_COUNT = "Info Msg Count";
inline constexpr const char* OPT_INFO_HELP = "Info Help";
inline constexpr const char* OPT_BLF_TYPE = "Blf Type";
inline constexpr const char* OPT_DID_OR_QUEUE = "DID or Queue";
inline constexpr const char* OPT_HIDE_TOTAL_STATION = "Hide Total Station";
inline constexpr const char* OPT_HIDE_TOTAL_TRUNK = "Hide Total Trunk";
// Call Control page: 1 drop the connected call, 2 hold it, 0 refuse.
inline constexpr const char* OPT_ON_ANSWER = "On Answer";
// Advanced page.
inline constexpr const char* OPT_OPTION_LIMIT = "Option Limit";
// The station passcode, in protected form.
inline constexpr const char* OPT_STN_PASSWORD = "Stn Password";
// Kept by the windows and commands themselves.
inline constexpr const char* OPT_OPERATOR_TEL = "Operator Tel";
inline constexpr const char* OPT_BLF_TIP = "BLFTip";
inline constexpr const char* OPT_IM_AUTO_LOGIN = "IMAutoLogin";
inline constexpr const char* OPT_MRA = "MRA";

// System values.
inline constexpr const char* SYS_COFRA_FEATURE = "Cofra Feature";

// PBook values: which calls the contact information is looked up for.
inline constexpr const char* PBOOK_INTERNAL = "Internal";
inline constexpr const char* PBOOK_EXTERNAL = "External";
inline constexpr const char* PBOOK_OUTBOUND = "Outbound";
inline constexpr const char* PBOOK_CLI = "CLI";

// Held values: "Park" is the Held view's park column and the exchange's park mode.
inline constexpr const char* HELD_PARK = "Park";

// BLF values.
inline constexpr const char* BLF_VIEW_TYPE = "View Type";
inline constexpr const char* BLF_SORT_ON = "Sort On";
inline constexpr const char* BLF_LAST_SEL = "Last Sel";

// Path value: the install folder.
inline constexpr const char* PATH_INSTALL = "PATH";

// A call view's column flag, when missing: shown.
inline constexpr DWORD COLUMN_SHOWN_DEFAULT = 1;
