#pragma once
// The status bar's panes by id, and the texts the engine posts for them: one set for the engine
// that posts a pane's value and the bar that shows it.
#include "console/string_ids.h"
#include "win/types.h"

inline constexpr UINT ID_INDICATOR_REC = 59141;
inline constexpr UINT ID_INDICATOR_CBK = 59143;
inline constexpr UINT ID_INDICATOR_MSG = 59144;
inline constexpr UINT ID_INDICATOR_VM = 59145;
inline constexpr UINT ID_INDICATOR_DND = 59146;
inline constexpr UINT ID_INDICATOR_AVAIL = 59147;
inline constexpr UINT ID_INDICATOR_CRL = 59148;

// "RP%d", the ring plan's pane text.
