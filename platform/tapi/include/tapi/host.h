#pragma once
// The telephony host core: loads the providers listed in the registry, owns device ids, the
// applications' line and call handles and the request ids, and turns provider events and
// completions into each application's events. tapisrv serves it over its socket; tests drive it
// directly. One host per process (the provider callbacks carry no context).
//
// Providers run while applications do: the first application starts every listed provider, and
// when the last one is removed they are shut down, so the next start reads their settings again
// and a provider whose link failed gets a new one. With a stop grace they stay that long for an
// application that comes meanwhile, unless a provider has closed lines since it started.
//
// Texts in and out are ANSI; the host converts to and from the providers' UTF-16.
// Structures travel as byte strings whose size is the caller's dwTotalSize.
// Functions marked asynchronous return a positive request id whose LINE_REPLY follows.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tapi/tspi.h"

namespace tapi {

struct HostEvent {
  DWORD hDevice = 0;
  DWORD dwMessage = 0;
  DWORD_PTR dwInstance = 0;
  DWORD_PTR dwParam1 = 0;
  DWORD_PTR dwParam2 = 0;
  DWORD_PTR dwParam3 = 0;
  std::vector<DWORD> handles;  // call handles a successful LINE_REPLY returns, in argument order
  std::string data;            // the structure a successful LINE_REPLY returns (linePark's address)
};

// Receives an application's events in order. Called from provider threads with the host's
// lock held: it must only queue the event.
using EventSink = std::function<void(const HostEvent&)>;

using OptText = std::optional<std::string>;

class TapiHost {
 public:
  // With a stop grace the providers outlive the last application by that time.
  explicit TapiHost(std::chrono::milliseconds stopGrace = std::chrono::milliseconds(0));
  ~TapiHost();
  TapiHost(const TapiHost&) = delete;
  TapiHost& operator=(const TapiHost&) = delete;

  // providerShutdown for every running provider; applications get no further events and no
  // application is added any more.
  void Shutdown();
  DWORD NumDevices() const;

  // Starts the listed providers when none runs (blocks while they enumerate their devices);
  // 0 once the host is shut down.
  HLINEAPP AddApp(EventSink sink);
  // Shuts the providers down when it removes the last application (after the stop grace).
  LONG RemoveApp(HLINEAPP hLineApp);

  LONG NegotiateAPIVersion(HLINEAPP app, DWORD dev, DWORD lo, DWORD hi, DWORD* version,
                           LINEEXTENSIONID* extensionId);
  LONG NegotiateExtVersion(HLINEAPP app, DWORD dev, DWORD api, DWORD lo, DWORD hi, DWORD* ext);
  LONG GetDevCaps(HLINEAPP app, DWORD dev, DWORD api, DWORD ext, std::string& caps);
  LONG GetAddressCaps(HLINEAPP app, DWORD dev, DWORD address, DWORD api, DWORD ext,
                      std::string& caps);
  LONG GetDevConfig(DWORD dev, std::string& config, const std::string& deviceClass);
  LONG Open(HLINEAPP app, DWORD dev, HLINE* line, DWORD api, DWORD ext, DWORD_PTR instance,
            DWORD privileges, DWORD mediaModes);
  LONG Close(HLINE line);
  LONG SetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates);
  LONG GetDevStatus(HLINE line, std::string& status);
  LONG GetAddressStatus(HLINE line, DWORD address, std::string& status);
  LONG GetID(HLINE line, DWORD address, HCALL call, DWORD select, std::string& id,
             const std::string& deviceClass);
  LONG GetNewCalls(HLINE line, DWORD address, DWORD select, std::string& list);
  LONG GetConfRelatedCalls(HCALL call, std::string& list);
  LONG GetCallInfo(HCALL call, std::string& info);
  LONG GetCallStatus(HCALL call, std::string& status);
  LONG SetCallPrivilege(HCALL call, DWORD privilege);
  LONG SetAppSpecific(HCALL call, DWORD value);
  LONG DeallocateCall(HCALL call);
  LONG GenerateDigits(HCALL call, DWORD mode, const std::string& digits, DWORD duration);

  // Asynchronous.
  LONG MakeCall(HLINE line, const OptText& dest, DWORD country, const OptText& params);
  LONG Dial(HCALL call, const std::string& dest, DWORD country);
  LONG Answer(HCALL call, const std::string& userUserInfo);
  LONG Drop(HCALL call, const std::string& userUserInfo);
  LONG Hold(HCALL call);
  LONG Unhold(HCALL call);
  LONG SwapHold(HCALL active, HCALL held);
  LONG BlindTransfer(HCALL call, const std::string& dest, DWORD country);
  LONG SetupTransfer(HCALL call, const OptText& params);
  LONG CompleteTransfer(HCALL call, HCALL consult, DWORD mode);
  LONG SetupConference(HCALL call, HLINE line, DWORD parties, const OptText& params);
  LONG PrepareAddToConference(HCALL conf, const OptText& params);
  LONG AddToConference(HCALL conf, HCALL consult);
  LONG RemoveFromConference(HCALL call);
  LONG Pickup(HLINE line, DWORD address, const OptText& dest, const OptText& group);
  LONG Park(HCALL call, DWORD mode, const OptText& dirAddress, std::string* nonDirAddress);
  LONG Unpark(HLINE line, DWORD address, const std::string& dest);
  LONG Redirect(HCALL call, const std::string& dest, DWORD country);
  LONG CompleteCall(HCALL call, DWORD* completionId, DWORD mode, DWORD messageId);
  LONG Forward(HLINE line, DWORD allAddresses, DWORD address, const OptText& forwardList,
               DWORD rings, const OptText& params);
  LONG DevSpecific(HLINE line, DWORD address, HCALL call, const std::string& params);
  LONG SetCallData(HCALL call, const std::string& data);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tapi
