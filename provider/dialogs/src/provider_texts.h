#pragma once
// KESTREL's own texts. They are not in the application's string table: the dialogs run in
// whichever TAPI application opened them.
#include "contract/settings_key.h"
#include "win/types.h"

// String 104, the caption of the provider's message boxes.
inline constexpr const char* KSP_PROVIDER_TITLE = "Korvane KESTREL for VRX Pellwick Series.";
// String 106.
inline constexpr const char* KSP_RESTART_NOTICE =
    "You need to close and restart all TAPI applications for changes to take effect.";
