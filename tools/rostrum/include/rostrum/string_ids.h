#pragma once
// Ids of Rostrum's string table (res/strings/<language>.txt).
#include "win/types.h"

namespace rostrum {

inline constexpr UINT IDS_MENU_FILE = 101;
inline constexpr UINT IDS_MENU_FILE_EXIT = 102;
inline constexpr UINT IDS_MENU_RUN = 110;
inline constexpr UINT IDS_TOTAL_LOG = 111;  // 111 to 118: the eight reports in menu order
inline constexpr UINT IDS_STATISTICS = 119;
inline constexpr UINT IDS_MENU_HELP = 130;
inline constexpr UINT IDS_MENU_HELP_INFO = 131;
inline constexpr UINT IDS_OK = 132;
inline constexpr UINT IDS_ABOUT_CAPTION = 150;
inline constexpr UINT IDS_ABOUT_NAME = 151;
inline constexpr UINT IDS_ABOUT_LINE2 = 152;
inline constexpr UINT IDS_ABOUT_LINE3 = 153;
inline constexpr UINT IDS_START_TIME = 1015;
inline constexpr UINT IDS_END_TIME = 1016;
inline constexpr UINT IDS_RUN = 1017;
inline constexpr UINT IDS_COLUMN_NAME = 1018;  // 1018 to 1025: the eight report columns
inline constexpr UINT IDS_FILTER_DID = 1026;
inline constexpr UINT IDS_FILTER_TEL = 1027;
inline constexpr UINT IDS_FILTER_XFER = 1028;
inline constexpr UINT IDS_STAT_TOTAL_TALK = 1029;  // 1029 to 1036: the eight statistics rows
inline constexpr UINT IDS_NO_CALL_LOG = 1040;
inline constexpr UINT IDS_READ_FAILED = 1041;

}  // namespace rostrum
