// The device call status the exchange reports from its calls: a device's calls are counted, and
// the one it is busy with (ringing or talking before holding, holding before released) gives
// the state code and the other party.
#include "event_bytes.h"
#include "exchange/call_model.h"
#include "exchange/station_data.h"

namespace exchange {

Bytes DeviceCallStatusEvent(const std::string& device, const CallStatus& status) {
  Bytes body{0x00, static_cast<std::uint8_t>(status.calls), 0x00,
             static_cast<std::uint8_t>(status.stateCode)};
  const Bytes destination = DeviceField(status.destination);
  body.insert(body.end(), destination.begin(), destination.end());
  return QueryEvent(device, 'Y', body);
}

CallStatus CallModel::StatusOf(const std::string& device) const {
  std::lock_guard guard(m_lock);
  CallStatus status;
  int activeRank = 3;
  for (const Entry& call : m_calls) {
    const bool holds = call.holder == device;
    const bool party = call.from == device || call.to == device;
    // Whoever hung up on a released call has left it; a busy party never had the call.
    if (call.state == State::Released ? !holds : !(party || holds)) continue;
    // Neither is an intrusion a call of the party intruded on.
    if ((call.state == State::Busy || call.state == State::Intruding) && call.from != device)
      continue;
    ++status.calls;
    int rank = 0;
    int code = kCallStatusConnected;
    std::string other = party ? OtherOf(call, device) : call.from;
    switch (call.state) {
      case State::Ringing:
        code = call.to == device ? kCallStatusOffering : kCallStatusRingback;
        break;
      case State::Connected:
      case State::Intruding: break;
      case State::Conference:
        if (!holds) other = call.holder;
        break;
      case State::Held:
      case State::ConsultHeld:
      case State::Parked:
        rank = 1;
        if (holds) code = kCallStatusHolding;
        break;
      case State::Released:
      case State::Busy:
        rank = 2;
        code = kCallStatusReleased;
        break;
    }
    if (rank >= activeRank) continue;
    activeRank = rank;
    status.stateCode = code;
    status.destination = other;
  }
  return status;
}

void CallModel::AnswerCallStatusQueries() {
  m_exchange.OnQuery('Y', [this](TestExchange& self, const Bytes& query) {
    const std::string device = DeviceNumber(query, 4);
    self.Send(DeviceCallStatusEvent(device, StatusOf(device)));
  });
}

void CallModel::SetQuiet(bool quiet) {
  std::lock_guard guard(m_lock);
  m_quiet = quiet;
}

}  // namespace exchange
