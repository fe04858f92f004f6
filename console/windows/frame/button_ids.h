#pragma once
// The twenty call-control buttons by id, and the keys that end in them: shared by the buttons
// view and the frame's key routing.
#include "win/types.h"

inline constexpr UINT IDC_BTN_DIAL = 500;
inline constexpr UINT IDC_BTN_ANS = 501;
inline constexpr UINT IDC_BTN_RELEASE = 502;
inline constexpr UINT IDC_BTN_HOLD = 503;
inline constexpr UINT IDC_BTN_RETRIEVE = 504;
inline constexpr UINT IDC_BTN_XFER = 505;
inline constexpr UINT IDC_BTN_PARK = 506;
inline constexpr UINT IDC_BTN_PARK_ORBIT = 507;
inline constexpr UINT ID_BTN_CONF = 508;
inline constexpr UINT IDC_BTN_PAGE = 509;
inline constexpr UINT IDC_BTN_CPO = 510;
inline constexpr UINT IDC_BTN_VMXFER = 511;
inline constexpr UINT IDC_BTN_RECORD = 512;
inline constexpr UINT IDC_BTN_CB = 513;
inline constexpr UINT IDC_BTN_LVM = 514;
inline constexpr UINT IDC_BTN_REDIRECT = 515;
inline constexpr UINT IDC_BTN_OHVA = 516;
inline constexpr UINT IDC_BTN_XFERCOMP = 517;
inline constexpr UINT IDC_BTN_REDIAL = 518;
inline constexpr UINT IDC_BTN_RESET = 519;

// Keys as the frame knows them.
inline constexpr WPARAM KTR_ANSWER_KEY = '+';
inline constexpr WPARAM KTR_VMXFER_COMMAND = '&';
inline constexpr WPARAM KTR_HOLD_KEY = '/';
inline constexpr WPARAM KTR_RETURN_KEY = '-';
