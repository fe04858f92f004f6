#pragma once
// The status bar's panes by id, and the texts the engine posts for them: one set for the engine
// that posts a pane's value and the bar that shows it.
#include "win/types.h"

inline constexpr UINT ID_INDICATOR_REC = 59141;
inline constexpr UINT ID_INDICATOR_CBK = 59143;
inline constexpr UINT ID_INDICATOR_MSG = 59144;
inline constexpr UINT ID_INDICATOR_VM = 59145;
inline constexpr UINT ID_INDICATOR_DND = 59146;
inline constexpr UINT ID_INDICATOR_AVAIL = 59147;
inline constexpr UINT ID_INDICATOR_CRL = 59148;

inline constexpr UINT IDS_DND_ON = 11031;
inline constexpr UINT IDS_DND_OFF = 11032;
inline constexpr UINT IDS_AVAIL = 11033;
inline constexpr UINT IDS_UNAVAIL = 11034;
// "RP%d", the ring plan's pane text.
inline constexpr UINT IDS_RING_PLAN_PANE = 11035;
