#pragma once
// Console's command ids (menus, flex keys, context menus, the commands windows post to one
// another as WM_COMMAND) and its dialog and form-template ids: one name for each number. Who
// sends which command to whom is told in console/messages.h.
#include "win/types.h"

// The identities of the panes in messages: their form-template ids. The groups view has no
// form (its number is used only in messages) and the info board reports 0.
inline constexpr UINT IDD_ACTIVE = 130;
inline constexpr UINT IDD_BUTTONS = 132;
inline constexpr UINT IDD_FIND = 133;
inline constexpr UINT IDD_BLF = 134;
inline constexpr UINT IDD_INCOMING = 164;
inline constexpr UINT IDD_HELD = 165;
inline constexpr UINT IDD_Q = 166;
inline constexpr UINT IDD_GROUPS = 167;
inline constexpr UINT IDD_INFOBOARD = 0;

// Dialogs.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_LOGIN = 146;
inline constexpr UINT IDD_OPTION = 181;
inline constexpr UINT IDD_SEND_MESSAGE = 193;
inline constexpr UINT IDD_PASSWORD = 261;
// The "Select an operator's extension" dialog.
inline constexpr UINT IDD_SELECT_EXTENSION = 262;
// The "New BLF Group" dialog.
inline constexpr UINT IDD_GROUP_NEW = 294;
inline constexpr UINT IDD_NEW_LAMP = 296;
inline constexpr UINT IDD_MESSAGE_WAITING = 297;
inline constexpr UINT IDD_CALLBACK_LIST = 310;
inline constexpr UINT IDD_WARNING = 325;
inline constexpr UINT IDD_SAVE_CONTACT = 332;
inline constexpr UINT IDD_INIT_MSG = 338;
inline constexpr UINT IDD_FORWARD_NUMBER = 342;
inline constexpr UINT IDD_RING_PLAN = 361;
// The Function Key option page, named in WMUSER_SETUP_OPTION.
inline constexpr UINT IDD_OPTION_FUNCTION_KEY = 385;
inline constexpr UINT IDD_OPTION_PASSWORD = 387;
// Lamp card templates: 277 with a thin frame, 278 with a sizing border (card 0).
inline constexpr UINT IDD_LAMP_CARD = 277;
inline constexpr UINT IDD_LAMP_CARD_SIZABLE = 278;

// The File menu and the application's commands.
inline constexpr UINT ID_FILE_LOGIN = 32773;
inline constexpr UINT ID_FILE_LOGOUT = 32774;
inline constexpr UINT ID_FILE_RESTART = 32822;
inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;

// The View menu and the F keys.
inline constexpr UINT ID_VIEW_CLEAR_INFOBOARD = 32810;
inline constexpr UINT ID_VIEW_REFRESH_ACTIVE = 32823;
inline constexpr UINT ID_VIEW_REFRESH_INCOMING = 32824;
inline constexpr UINT ID_VIEW_REFRESH_HELD = 32825;
inline constexpr UINT ID_VIEW_BLF_TOOLTIP = 32832;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT ID_VIEW_F2 = 32780;
inline constexpr UINT ID_VIEW_F3 = 32781;
inline constexpr UINT ID_VIEW_F4 = 32782;
inline constexpr UINT ID_VIEW_F5 = 32797;
inline constexpr UINT ID_VIEW_F6 = 32798;
inline constexpr UINT ID_FLEX_F7 = 32799;
inline constexpr UINT ID_FLEX_F12 = 32804;
inline constexpr UINT ID_INFO_PAGE_365 = 32836;

// The Tools and Help menus and the document's own commands.
inline constexpr UINT ID_OPTIONS = 32771;
inline constexpr UINT ID_TOOLS_SEND_MESSAGE = 32772;
inline constexpr UINT ID_TOOLS_ENABLE_MESSAGE = 32809;
inline constexpr UINT ID_PHONE_LINES = 32820;
inline constexpr UINT ID_TOOLS_ROSTRUM = 32821;
inline constexpr UINT ID_TOOLS_CONFIRA = 32829;
inline constexpr UINT ID_TOOLS_GRISTMILL = 32837;
inline constexpr UINT ID_TOOLS_WRENFIELD = 32850;
inline constexpr UINT ID_HELP_CONTENTS = 57670;
inline constexpr UINT ID_HELP_USERS_GUIDE = 32838;

// The Call menu, whose commands the windows carry out.
inline constexpr UINT ID_CALL_DIAL = 32812;
inline constexpr UINT ID_CALL_CONFERENCE = 32813;
inline constexpr UINT ID_CALL_CALLBACK = 32814;
inline constexpr UINT ID_CALL_LEAVE_MESSAGE = 32815;
inline constexpr UINT ID_CALL_CAMP_ON = 32816;
inline constexpr UINT ID_CALL_OHVA = 32817;
inline constexpr UINT ID_CALL_REDIRECT = 32818;
inline constexpr UINT ID_CALL_PAGE = 32819;
inline constexpr UINT ID_CALL_DEALLOC_DISCONNECTED = 32826;
inline constexpr UINT ID_CALL_DEALLOC_ALL = 32827;
inline constexpr UINT ID_CALL_DEALLOC_DISCONNECTED_OP = 32830;
inline constexpr UINT ID_CALL_DEALLOC_ALL_OP = 32831;
inline constexpr UINT ID_CALL_MY_VOICE_MAIL = 32834;
inline constexpr UINT ID_CALL_LEAVE_VOICE_MESSAGE = 32835;
inline constexpr UINT ID_CALL_ANSWER = 32839;
inline constexpr UINT ID_CALL_DROP = 32840;
inline constexpr UINT ID_CALL_HOLD = 32841;
inline constexpr UINT ID_CALL_UNHOLD = 32842;
inline constexpr UINT ID_CALL_TRANSFER_TOGGLE = 32843;
inline constexpr UINT ID_CALL_STATION_PARK = 32844;
inline constexpr UINT ID_CALL_VM_TRANSFER = 32845;
inline constexpr UINT ID_CALL_RECORD_WITH_VM = 32846;
inline constexpr UINT ID_CALL_ORBIT_PARK = 32853;
inline constexpr UINT ID_CALL_COMPLETE_TRANSFER = 32854;
inline constexpr UINT ID_CALL_REDIAL = 32855;
inline constexpr UINT ID_CALL_REPEAT_LAST_ACTION = 32856;

// The BLF view's and lamp cards' menus.
inline constexpr UINT ID_BLF_DIAL = 32784;
inline constexpr UINT ID_BLF_PICKUP = 32785;
inline constexpr UINT ID_BLF_NEW_DEVICE = 32786;
inline constexpr UINT ID_BLF_NEW_SPEED_DIAL = 32787;
inline constexpr UINT ID_BLF_EDIT = 32788;
inline constexpr UINT ID_BLF_DELETE = 32789;
inline constexpr UINT ID_BLF_ARRANGE_NUMBER = 32791;
inline constexpr UINT ID_BLF_ARRANGE_NAME = 32792;
inline constexpr UINT ID_BLF_REFRESH = 32793;
inline constexpr UINT ID_BLF_CARD_VIEW = 32847;
inline constexpr UINT ID_BLF_LIST_VIEW = 32848;
inline constexpr UINT ID_BLF_NUMBER_ONLY = 32849;
inline constexpr UINT ID_BLF_DND = 32851;
inline constexpr UINT ID_BLF_FORWARD = 32852;
inline constexpr UINT ID_BLF_XFER = 32864;
inline constexpr UINT ID_BLF_DEALLOCATE = 32866;

// Menu 293 "Group".
inline constexpr UINT ID_GROUP_NEW = 32794;
inline constexpr UINT ID_GROUP_DELETE = 32795;
inline constexpr UINT ID_GROUP_RENAME = 32796;
inline constexpr UINT ID_GROUP_REFRESH = 32828;

// The active view's context menu (menu 303, popup "Contact").
inline constexpr UINT ID_CONTACT_SAVE = 32807;
inline constexpr UINT ID_CONTACT_DROP = 32858;
inline constexpr UINT ID_CONTACT_CALLBACK = 32859;
inline constexpr UINT ID_CONTACT_LEAVE_MESSAGE = 32860;
inline constexpr UINT ID_CONTACT_CAMP_ON = 32861;
inline constexpr UINT ID_CONTACT_OHVA = 32862;
inline constexpr UINT ID_CONTACT_COMPLETE_TRANSFER = 32863;
