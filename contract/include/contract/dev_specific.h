#pragma once
// The device-specific channel between KESTREL and Console, written once for both sides.
//
// A request (lineDevSpecific) is a block of "VRX", one request letter and the letter's
// parameters. The reply, and whatever the exchange reports by itself, is read back with
// lineGetAddressStatus: the device-specific part of LINEADDRESSSTATUS is a 332-byte header that
// mirrors the station's status, followed by the data block that the header's data flag names.
// The header's first 280 bytes are the standing status; bytes 280 to 331 describe the data
// block waiting for its one read.
#include "win/types.h"

// The request block: the prefix, then the letter at byte 3 and its parameters from byte 4.
inline constexpr char KSP_DS_PREFIX[] = "VRX";
inline constexpr DWORD KSP_DS_LETTER_AT = 3;
inline constexpr DWORD KSP_DS_MIN_BLOCK = 4;
inline constexpr DWORD KSP_DS_MAX_BLOCK = 287;

// Request letters.
inline constexpr char KSP_DS_CANCEL_PENDING = '0';
inline constexpr char KSP_DS_DISPLAY_TEXT = 'A';
inline constexpr char KSP_DS_SILENT_MONITOR = 'B';
inline constexpr char KSP_DS_CLEAR_CALLBACK = 'C';
inline constexpr char KSP_DS_DID_TABLE = 'D';
inline constexpr char KSP_DS_CLI_TABLE = 'E';
inline constexpr char KSP_DS_FOLLOW_ME = 'F';
inline constexpr char KSP_DS_STATION_GROUPS = 'G';
inline constexpr char KSP_DS_FORWARD_SET = 'H';
inline constexpr char KSP_DS_OHVA = 'I';
inline constexpr char KSP_DS_FORWARD_DETAILS = 'J';
inline constexpr char KSP_DS_STATION_SPEED_DIALS = 'K';
inline constexpr char KSP_DS_STATION_LOCK = 'L';
inline constexpr char KSP_DS_CLEAR_MESSAGE_WAITING = 'M';
inline constexpr char KSP_DS_VM_RECORD = 'N';
inline constexpr char KSP_DS_VM_CONNECT = 'O';
inline constexpr char KSP_DS_PAGE = 'P';
inline constexpr char KSP_DS_VM_AUTO_ANSWER = 'Q';
inline constexpr char KSP_DS_REMOVE_CALLS = 'R';
inline constexpr char KSP_DS_SYSTEM_HOLD_RETRIEVAL = 'S';
inline constexpr char KSP_DS_NEW_TRUNK_CALL = 'T';
inline constexpr char KSP_DS_VM_CHECK = 'U';
inline constexpr char KSP_DS_VACANT_MESSAGE = 'V';
inline constexpr char KSP_DS_DAY_NIGHT = 'W';
inline constexpr char KSP_DS_LOGIN = 'X';
inline constexpr char KSP_DS_STATION_INFO = 'Y';
inline constexpr char KSP_DS_REMAINED_VM_COUNT = 'Z';
inline constexpr char KSP_DS_KEY_PROGRAM = 'a';
inline constexpr char KSP_DS_PROGRAMMED_MESSAGES = 'b';
inline constexpr char KSP_DS_DISPATCH_CONF_GROUPS = 'c';
inline constexpr char KSP_DS_EXEC_STATUS = 'd';
inline constexpr char KSP_DS_ALL_EXEC_STATUS = 'e';
inline constexpr char KSP_DS_ORBIT_REGISTER = 'f';
inline constexpr char KSP_DS_REGISTER_SELF_LINE = 'g';
inline constexpr char KSP_DS_RESEND_CALL_STATES = 'l';
inline constexpr char KSP_DS_MUTE_TOGGLE = 'm';
inline constexpr char KSP_DS_TRANSFER_TO_VM_RECORD = 'r';
inline constexpr char KSP_DS_SPEED_DIAL_LIST = 's';
inline constexpr char KSP_DS_LINE_CALL_STATUS = 'x';
inline constexpr char KSP_DS_REGISTER_IM = 'y';
inline constexpr char KSP_DS_INSTANT_MESSAGE = 'z';

// Data flags of the address status (the header's KSP_AS_DATA_FLAG).
inline constexpr DWORD KDF_FLAG_LOGIN = 1;
inline constexpr DWORD KDF_FLAG_STN_INFO = 2;
inline constexpr DWORD KDF_FLAG_STN_SPDDIAL = 3;
inline constexpr DWORD KDF_FLAG_KEYPROG = 4;
inline constexpr DWORD KDF_FLAG_PMSG = 5;
inline constexpr DWORD KDF_FLAG_DCONFGRP = 6;
inline constexpr DWORD KDF_FLAG_ALL_EXEC_STS = 7;
inline constexpr DWORD KDF_FLAG_EXEC_STS = 8;
inline constexpr DWORD KDF_FLAG_STNGRP_DOWNLOAD = 10;
inline constexpr DWORD KDF_FLAG_STNGRP_UPDATE = 11;
inline constexpr DWORD KDF_FLAG_SPDDIAL_DOWNLOAD = 12;
inline constexpr DWORD KDF_FLAG_SPDDIAL_UPDATE = 13;
inline constexpr DWORD KDF_FLAG_DID_DOWNLOAD = 14;
inline constexpr DWORD KDF_FLAG_DID_UPDATE = 15;
inline constexpr DWORD KDF_FLAG_CLI_DOWNLOAD = 16;
inline constexpr DWORD KDF_FLAG_CLI_UPDATE = 17;
inline constexpr DWORD KDF_FLAG_IM_RESPONSE = 21;
inline constexpr DWORD KDF_FLAG_IM_EVENT = 22;
inline constexpr DWORD KDF_FLAG_STNGRP_LST = 23;
inline constexpr DWORD KDF_FLAG_VL_REGISTER = 24;
inline constexpr DWORD KDF_FLAG_SPECIFIC_STNGRP = 25;
inline constexpr DWORD KDF_FLAG_ORBIT_PARK = 26;
inline constexpr DWORD KDF_FLAG_STN_INFO_V2 = 27;
inline constexpr DWORD KDF_FLAG_STN_SPDDIAL_V2 = 28;
inline constexpr DWORD KDF_FLAG_KEYPROG_V2 = 29;
inline constexpr DWORD KDF_FLAG_STATUS_SNAPSHOT = 30;
inline constexpr DWORD KDF_FLAG_LAST = KDF_FLAG_STATUS_SNAPSHOT;

// The header.
inline constexpr int KSP_ADDRESS_STATUS_SIZE = 332;
// Header offsets of the standing status.
inline constexpr int KSP_AS_MW_COUNT = 0;
inline constexpr int KSP_AS_MW_SENDERS = 4;
inline constexpr int KSP_AS_MW_SENDER_SLOTS = 5;
inline constexpr int KSP_AS_NUMBER_SLOT = 6;  // a number of at most 5 characters and its zero
inline constexpr int KSP_AS_VACANT_NUMBER = 36;
inline constexpr int KSP_AS_VACANT_TEXT = 40;
inline constexpr int KSP_AS_VACANT_TEXT_SIZE = 18;
inline constexpr int KSP_AS_CALLBACKS = 58;
inline constexpr int KSP_AS_CALLBACK_SLOTS = 30;
inline constexpr int KSP_AS_CALLBACK_COUNT = 240;
inline constexpr int KSP_AS_LOCK_STATE = 249;
inline constexpr int KSP_AS_STATION_NAME = 250;
inline constexpr int KSP_AS_STATION_NAME_SIZE = 12;
inline constexpr int KSP_AS_VM_COUNT = 264;
inline constexpr int KSP_AS_VM_AUTO_ANSWER = 268;
inline constexpr int KSP_AS_DAY_NIGHT = 272;  // the day/night ring plan
inline constexpr int KSP_AS_VM_RECORD = 276;  // voice-mail recording on or off
// The station lock state before the exchange has reported one.
inline constexpr BYTE KSP_LOCK_STATE_UNREPORTED = 15;

// Header offsets of the data block's fields, from the data flag on.
inline constexpr int KSP_AS_DATA_FIELDS = 280;
inline constexpr int KSP_AS_DATA_FIELDS_SIZE = KSP_ADDRESS_STATUS_SIZE - KSP_AS_DATA_FIELDS;
inline constexpr int KSP_AS_DATA_FLAG = 280;
inline constexpr int KSP_AS_STN_SPDDIAL_COUNT = 284;
inline constexpr int KSP_AS_KEY_PAGE = 288;
inline constexpr int KSP_AS_KEYPROG_COUNT = 292;
inline constexpr int KSP_AS_PMSG_COUNT = 296;
inline constexpr int KSP_AS_DCONFGRP_COUNT = 300;  // also the orbit park count
inline constexpr int KSP_AS_EXEC_STS_COUNT = 304;
inline constexpr int KSP_AS_STNGRP_COUNT = 308;   // also the group update's sub-type
inline constexpr int KSP_AS_SPDDIAL_COUNT = 312;  // also the speed-dial update's kind
inline constexpr int KSP_AS_DID_COUNT = 316;
inline constexpr int KSP_AS_CLI_COUNT = 320;
inline constexpr int KSP_AS_RESULT = 324;
inline constexpr int KSP_AS_IM_LENGTH = 328;

// Record and block sizes of the data flags.
inline constexpr DWORD KSP_LOGIN_BLOCK = 32;
inline constexpr DWORD KSP_STN_INFO_BLOCK = 64;
inline constexpr DWORD KSP_STN_INFO_V2_BLOCK = 70;
inline constexpr DWORD KSP_STN_SPDDIAL_RECORD = 26;
inline constexpr DWORD KSP_STN_SPDDIAL_V2_RECORD = 32;
inline constexpr DWORD KSP_KEYPROG_RECORD = 26;
inline constexpr DWORD KSP_KEYPROG_V2_RECORD = 30;
inline constexpr DWORD KSP_PMSG_RECORD = 22;
inline constexpr DWORD KSP_DCONFGRP_RECORD = 62;
inline constexpr DWORD KSP_EXEC_STS_RECORD = 36;
inline constexpr DWORD KSP_GROUP_RECORD = 215;
inline constexpr DWORD KSP_GROUP_UPDATE_BLOCK = 20;
inline constexpr DWORD KSP_GROUP_LIST_RECORD = 15;
inline constexpr DWORD KSP_SPDDIAL_RECORD = 43;
inline constexpr DWORD KSP_DID_RECORD = 52;
inline constexpr DWORD KSP_CLI_RECORD = 30;
inline constexpr DWORD KSP_ORBIT_RECORD = 46;
inline constexpr DWORD KSP_IM_BLOCK = 207;  // the most of an instant message's block Console reads
inline constexpr DWORD KSP_SNAPSHOT_BLOCK = 100;
