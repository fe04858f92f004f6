#pragma once
// Where KESTREL's settings live, under HKEY_LOCAL_MACHINE: the provider reads its link settings
// ("IP Address", "Port No") and trace level ("DebugType") there, and its dialog and Console's
// options write them.
inline constexpr const char* KESTREL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\KESTREL";
