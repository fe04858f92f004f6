// The call features the exchange carries out besides call control proper: a new trunk call (the
// station seizes a free trunk, then dials its digits on it), camp-on at a busy station, and
// follow-me, after which the station's calls ring at its destination; and the callback ring once
// the station that was busy is free.
#include <algorithm>

#include "event_bytes.h"
#include "exchange/call_model.h"

namespace exchange {

namespace {

constexpr int kDeliveredByForwardAll = 5;

void Append(Bytes& payload, const Bytes& more) {
  payload.insert(payload.end(), more.begin(), more.end());
}

}  // namespace

Bytes BusyEvent(const std::string& device, const std::string& busyParty) {
  Bytes payload = EventHeader('Y', DeviceField(device), 0);
  Append(payload, DeviceField(busyParty));
  payload.push_back(0x00);  // not forwarded
  Append(payload, DeviceField({}));
  payload.insert(payload.end(), 4, 0x00);  // the four strings, all empty
  payload.insert(payload.end(), 5, 0x00);  // the bytes before the busy reason are not read
  payload.push_back(0x00);                 // no busy reason
  return payload;
}

Bytes TrunkSeizedEvent(const std::string& device, const std::string& trunk) {
  Bytes payload = EventHeader('S', DeviceField(device), 0);
  Append(payload, DeviceField(trunk));
  payload.push_back(0x00);  // no DNIS digits
  payload.push_back(0x00);  // no caller number
  return payload;
}

Bytes CallbackEvent(const std::string& device, const std::string& other) {
  Bytes payload = EventHeader('b', DeviceField(device), 0);
  Append(payload, DeviceField(other));
  return payload;
}

Delivered CallModel::Delivery(const std::string& calling, const std::string& number) const {
  Delivered delivered;
  delivered.calling = calling;
  delivered.alerting = number;
  if (const auto follow = m_followMe.find(number); follow != m_followMe.end()) {
    delivered.alerting = follow->second;
    delivered.forwarding = number;
    delivered.callReason = kDeliveredByForwardAll;
  }
  return delivered;
}

bool CallModel::IsEngaged(const std::string& station) const {
  if (IsTrunk(station)) return false;
  return std::any_of(m_calls.begin(), m_calls.end(), [&](const Entry& call) {
    switch (call.state) {
      case State::Connected: return call.from == station || call.to == station;
      case State::Conference:
        return call.holder == station || call.from == station || call.to == station;
      // A station that is ringing someone or hearing a busy tone is off-hook too.
      case State::Ringing:
      case State::Busy:
      case State::Intruding: return call.from == station;
      default: return false;
    }
  });
}

std::string CallModel::SeizeTrunk(const std::string& station) {
  std::lock_guard guard(m_lock);
  const auto inUse = [&](const std::string& trunk) {
    for (const auto& [holder, seized] : m_seizedTrunks) {
      if (seized == trunk) return true;
    }
    return std::any_of(m_calls.begin(), m_calls.end(),
                       [&](const Entry& call) { return call.from == trunk || call.to == trunk; });
  };
  std::string trunk;
  for (const Device& device : m_exchange.Devices()) {
    if (IsTrunk(device.number) && !inUse(device.number)) {
      trunk = device.number;
      break;
    }
  }
  if (trunk.empty()) return "no free trunk for " + station;
  if (std::find(m_dialTone.begin(), m_dialTone.end(), station) == m_dialTone.end()) {
    Send(InitiatedEvent(station));
    m_dialTone.push_back(station);
  }
  Send(TrunkSeizedEvent(station, trunk));
  m_seizedTrunks[station] = trunk;
  return {};
}

std::string CallModel::DialOnSeizedTrunk(const std::string& station, const std::string& digits) {
  std::lock_guard guard(m_lock);
  const auto seized = m_seizedTrunks.find(station);
  // Digits during a call are tones for the far end: nothing the exchange reports.
  if (seized == m_seizedTrunks.end()) return {};
  const std::string trunk = seized->second;
  m_seizedTrunks.erase(seized);
  m_dialTone.erase(std::remove(m_dialTone.begin(), m_dialTone.end(), station), m_dialTone.end());
  Send(NetworkReachedEvent(station, trunk, digits));
  m_calls.push_back({station, trunk, State::Connected, {}, {}, {}, {}});
  return {};
}

std::string CallModel::CampOn(const std::string& station) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Busy || call.from != station) continue;
    // The busy party hears a waiting call; the caller hears it ring.
    Delivered delivered;
    delivered.calling = station;
    delivered.alerting = call.to;
    Send(DeliveredEvent(delivered));
    call.state = State::Ringing;
    return {};
  }
  return "no busy call at " + station;
}

std::string CallModel::FollowMe(const std::string& station, const std::string& destination) {
  if (destination == station) return Reset(station);
  if (!IsDevice(destination)) return "no follow-me destination " + destination + " for " + station;
  std::lock_guard guard(m_lock);
  m_followMe[station] = destination;
  return {};
}

std::string CallModel::Reset(const std::string& station) {
  if (!IsDevice(station)) return "no device " + station;
  std::lock_guard guard(m_lock);
  m_followMe.erase(station);
  return {};
}

std::string CallModel::Intrude(const std::string& station, const std::string& party) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Busy || call.from != station || call.to != party) continue;
    // The party's own call goes on; the barge-in joins only the intruder's line to it.
    Send(ConnectedEvent(station, party, 1));
    call.state = State::Intruding;
    return {};
  }
  return station + " does not hear " + party + " busy";
}

void CallModel::EndIntrusionsOn(const std::string& station) {
  for (auto it = m_calls.begin(); it != m_calls.end();) {
    if (it->state != State::Intruding || it->to != station) {
      ++it;
      continue;
    }
    Send(OnHookEvent(it->from, it->from));
    it = m_calls.erase(it);
  }
}

void CallModel::SetCallback(const std::string& station, const std::string& party, bool set) {
  std::lock_guard guard(m_lock);
  const std::pair<std::string, std::string> callback{station, party};
  m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback),
                    m_callbacks.end());
  if (set) m_callbacks.push_back(callback);
}

void CallModel::RingCallbacksOn(const std::string& party) {
  if (IsEngaged(party)) return;
  for (auto it = m_callbacks.begin(); it != m_callbacks.end();) {
    if (it->second != party || IsEngaged(it->first)) {
      ++it;
      continue;
    }
    Send(CallbackEvent(it->first, party));
    m_calls.push_back({party, it->first, State::Ringing, {}, {}, {}, {}});
    it = m_callbacks.erase(it);
  }
}

}  // namespace exchange
