#pragma once
// What the line handler hands the line devices' call-event handlers, and what they hand back.
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

class KSPTapiCall;

// The offering mode an alerting line's call gets.
inline constexpr DWORD KSP_OFFERINGMODE_ACTIVE = 1;
// The other party of a paging call.
inline constexpr const char* KSP_PAGING_CALL_PARTY = "PagingCall";
// Labels of special calls.
inline constexpr const char* KSP_LABEL_CALLBACK = "Callback";
inline constexpr const char* KSP_LABEL_PAGE_PARK = "Page Park";
inline constexpr const char* KSP_LABEL_RECALL_TO_OPERATOR = "Recall2Op";

// Delivered-event call reasons after the line handler has mapped them.
inline constexpr int KSP_DELIVERED_NORMAL = 4;
inline constexpr int KSP_DELIVERED_FORWARD_ALL = 5;
inline constexpr int KSP_DELIVERED_FORWARD_BUSY = 6;
inline constexpr int KSP_DELIVERED_FORWARD_NO_ANSWER = 7;
inline constexpr int KSP_DELIVERED_TRANSFER_RECALL = 8;
inline constexpr int KSP_DELIVERED_HOLD_RECALL = 9;

// The external flag of the handlers: both parties stations, or one of them a trunk.
inline constexpr int KSP_PARTIES_INTERNAL = 1;
inline constexpr int KSP_PARTIES_EXTERNAL = 2;

// One delivered event as the calling line's and the alerting line's handlers see it.
struct KSPDelivery {
  std::string m_strCalling;
  std::string m_strAlerting;
  std::string m_strForwarding;
  std::string m_strDNISDigits;
  std::string m_strDNISName;
  std::string m_strANIDigits;
  std::string m_strANIName;
  std::string m_strVacantText;  // the alerting station's vacant-station message, or empty
  int m_nExternal = KSP_PARTIES_INTERNAL;
  int m_nCallReason = KSP_DELIVERED_NORMAL;
  int m_nGroupReason = 0;
  std::string m_strGroupDevice;
};

// What a handler that ends a call on one line gives back for the party's call on another line.
struct KSPTakenCall {
  bool m_bTaken = false;
  std::string m_strOtherParty;
  std::string m_strCallerID;
  std::string m_strCallerName;
  DWORD m_dwOrigin = 0;
  std::vector<BYTE> m_CallData;
};

// What the transferring line's handler gives back of the two legs of a transfer.
struct KSPTransferLegs {
  std::string m_strCalling;  // the held leg's other party
  std::string m_strCallerID;
  std::string m_strCallerName;
  std::string m_strRedirectingID;  // the active leg's redirecting ID
  std::string m_strTransferredTo;  // the active leg's other party
  DWORD m_dwActiveLegState = 0;    // RINGBACK or CONNECTED
  DWORD m_dwOrigin = 0;
  std::vector<BYTE> m_CallData;
};

// A member of a group transfer, given back by the transferring line.
struct KSPGroupMember {
  std::string m_strCalling;
  std::string m_strCallerID;
  std::string m_strCallerName;
  std::string m_strRedirectingID;
  std::string m_strMember;
  DWORD m_dwOrigin = 0;
};

// Copies origin, caller, called and connected party and the call data of source into call
// (a parked or system-held call taken over by another line); true when call data came along.
bool KSPCopyCallParties(KSPTapiCall& call, const KSPTapiCall& source);

// Copies of the CONFERENCED calls of a conference whose master left. A line that adopts a copy
// takes it out of the list; whatever is left goes with the list.
using KSPMemberList = std::vector<std::shared_ptr<KSPTapiCall>>;
