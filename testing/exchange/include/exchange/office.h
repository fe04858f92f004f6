#pragma once
// The test exchange as a whole office: the link start, the calls with the answers to the call
// commands, the station data with the table downloads, the station status and features and the
// programming service, wired together as one exchange does it. A callback a station sets rings
// it once the busy party is free; a forwarding set to none also clears the station's follow-me;
// the calls' orbits are reported after every orbit park and retrieval; a message a station sends
// reaches the stations registered for messages.
//
// Script verbs besides those of the calls and the command faults:
//   message FROM TO TEXT...  FROM sends TO an instant message (TO "all": to every station)
#include <istream>
#include <string>
#include <vector>

#include "exchange/call_control_answers.h"
#include "exchange/call_model.h"
#include "exchange/station_data.h"
#include "exchange/test_exchange.h"

namespace exchange {

class Office {
 public:
  explicit Office(TestExchange& exchange);
  Office(const Office&) = delete;
  Office& operator=(const Office&) = delete;

  // Installs every answer, with data as the station data; before the exchange starts.
  void Install(StationData data);

  CallModel& Calls() { return m_calls; }
  StationExchange& Stations() { return m_stations; }
  CallControlAnswers& Answers() { return m_answers; }

  std::string Run(const std::string& verb, std::istream& arguments, bool* known);

 private:
  TestExchange& m_exchange;
  CallModel m_calls;
  CallControlAnswers m_answers;
  StationExchange m_stations;
};

// The demo office's station data for its devices (exchange/device_list.h's DemoDevices): station
// groups, names, the operator's key programs, messages waiting and a callback at 200, DID
// numbers 8000 to 8002 with names. With a passcode every station's programming service answers
// the login with that passcode only, and its station information and key programs; without one
// the programming service answers nothing.
StationData DemoStationData(const std::vector<Device>& devices, const std::string& passcode);

}  // namespace exchange
