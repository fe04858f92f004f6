/*
 * Gives each request a number, counting up by one from 1, so 0 names no request.
 */
#pragma once
// Function numbers of the requests libtapi sends to tapisrv.
#include <cstdint>

namespace tapi::wire {

// Both processes must use the same values: a function inserted in the middle renumbers all that
// follow.
enum Function : std::uint64_t {
  fnInitialize = 1,
  fnShutdown,
  fnNegotiateAPIVersion,
  fnNegotiateExtVersion,
  fnGetDevCaps,
  fnGetAddressCaps,
  fnGetDevConfig,
  fnOpen,
  fnClose,
  fnSetStatusMessages,
  fnGetDevStatus,
  fnGetAddressStatus,
  fnGetID,
  fnGetNewCalls,
  fnGetConfRelatedCalls,
  fnGetCallInfo,
  fnGetCallStatus,
  fnSetCallPrivilege,
  fnSetAppSpecific,
  fnDeallocateCall,
  fnGenerateDigits,
  fnMakeCall,
  fnDial,
  fnAnswer,
  fnDrop,
  fnHold,
  fnUnhold,
  fnSwapHold,
  fnBlindTransfer,
  fnSetupTransfer,
  fnCompleteTransfer,
  fnSetupConference,
  fnPrepareAddToConference,
  fnAddToConference,
  fnRemoveFromConference,
  fnPickup,
  fnPark,
  fnUnpark,
  fnRedirect,
  fnCompleteCall,
  fnForward,
  fnDevSpecific,
  fnSetCallData,
  // Repeats the highest number, now 43, and must move when a function is added after it.
  fnLast = fnSetCallData,
};

}  // namespace tapi::wire
