#pragma once
// The test exchange's calls: stations and trunks hold calls, and each operation sends the event
// sequence a real exchange reports for it, so that every party's line stays consistent.
//
// Operations (also the script verbs, see exchange/script.h):
//   call FROM TO [caller=DIGITS] [name=TEXT] [did=DIGITS]
//                           FROM rings TO; from a trunk it is an external call with the caller's
//                           number and name and the dialled DID number
//   dial STATION TARGET [digits=DIGITS]
//                           STATION goes off-hook and dials TARGET; a trunk as TARGET connects at
//                           once, with the digits dialled out; a station that is talking (or
//                           calling out itself) gives STATION the busy tone
//   answer STATION          the call ringing at STATION is answered
//   hangup STATION          STATION goes on-hook (its connected, ringing or released call)
//   hold STATION            STATION holds its connected call; retrieve STATION takes it back
//   consult STATION TARGET  STATION puts its connected party on consultation hold and rings TARGET
//   transfer STATION        completes STATION's consultation: held party and target are joined
//   blind-transfer STATION TARGET   consult and transfer at once, TARGET still ringing
//   conference STATION      joins STATION, its held party and its consulted party
//   park STATION TARGET     STATION parks its connected party at TARGET; unpark TARGET takes it
//   orbit-park STATION N    STATION parks its connected party in orbit N (0 to 9);
//   orbit-unpark STATION N  STATION takes the call parked in orbit N
//   pickup STATION RINGING  STATION picks up the call ringing at RINGING
//   recall STATION          the call STATION transferred and nobody answered rings STATION again
//   renumber DEVICE NUMBER  the exchange tells that DEVICE now has the number NUMBER
//   intrude STATION PARTY   STATION, hearing PARTY busy, barges in on PARTY's call
//   reset STATION           clears the follow-me set at STATION
// A call to a station with follow-me set rings the follow-me destination, delivered as forwarded.
// With orbit reports on, every park to an orbit and every retrieval from one is followed by the
// orbit-park status of that orbit, and the orbit-status query is answered with all ten orbits.
// Trunk numbers are the devices of a trunk type; everything else is a station.
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "exchange/test_exchange.h"

namespace exchange {

// Event payloads of the calls. Numbers of devices have at most four characters of
// "0123456789*#"; digit strings go out as digit bytes, names as their characters.
Bytes InitiatedEvent(const std::string& device);
struct Delivered {
  std::string calling, alerting, forwarding;
  std::string dnisDigits, dnisName, aniDigits, aniName;
  int callReason = 4;
  int groupReason = 0;
  std::string groupDevice;
};
Bytes DeliveredEvent(const Delivered& delivered);
Bytes ConnectedEvent(const std::string& device, const std::string& other, int bargeIn = 0);
Bytes OnHookEvent(const std::string& device, const std::string& other, int reason = 0);
// holdType 0 a consultation hold, 1 a plain hold.
Bytes HeldEvent(const std::string& holding, const std::string& held, int holdType);
Bytes RetrievedEvent(const std::string& retrieving, const std::string& retrieved);
Bytes TransferredEvent(const std::string& transferring, const std::string& held,
                       const std::string& activeDestination, int mode = 0,
                       const std::string& ani = {}, const std::string& dnis = {});
Bytes ConferencedEvent(const std::string& device);
// divertReason 2 is a pickup.
Bytes DivertedEvent(const std::string& control, const std::string& calling,
                    const std::string& target, int divertReason);
Bytes DirectedParkEvent(const std::string& parking, const std::string& target,
                        const std::string& parked);
Bytes ParkedCallRetrievalEvent(const std::string& retrieving, const std::string& retrieved);
// zone 0 to 11 (10 is '*', 11 is '#').
Bytes PageParkedEvent(const std::string& paging, const std::string& parked, int zone);
Bytes FailedEvent(const std::string& device, int reason, const std::string& other);
// The device's number changed to newNumber (empty: the number was deleted).
Bytes DeviceModifiedEvent(const std::string& device, const std::string& newNumber);
Bytes NetworkReachedEvent(const std::string& device, const std::string& trunk,
                          const std::string& digits);
// device dialled busyParty, which is engaged.
Bytes BusyEvent(const std::string& device, const std::string& busyParty);
// device has seized trunk for a call of its own (no DNIS digits, no caller).
Bytes TrunkSeizedEvent(const std::string& device, const std::string& trunk);
// The exchange rings device because other, on which it set a callback, is free now.
Bytes CallbackEvent(const std::string& device, const std::string& other);
// One orbit's park status as the answer to device's orbit query or as its report: the orbit
// number, whether a call is parked there and the parked party's number and name (blank when
// free); more tells that further records of the same report follow.
inline constexpr int kOrbits = 10;
struct OrbitState {
  int orbit = 0;
  bool parked = false;
  std::string number, name;
};
Bytes OrbitStatusEvent(const std::string& device, const OrbitState& state, bool more);
// How the calls name an orbit as the holder of a call parked there ("orbit 5").
std::string OrbitName(int orbit);

// The answer to a device call-status query ('Q'/'Y'): how many calls the device has, the state
// code of its active one and that call's other party (empty for none).
inline constexpr int kCallStatusRingback = 2;
inline constexpr int kCallStatusOffering = 3;
inline constexpr int kCallStatusConnected = 4;
inline constexpr int kCallStatusHolding = 5;
inline constexpr int kCallStatusReleased = 8;
struct CallStatus {
  int calls = 0;
  int stateCode = 0;
  std::string destination;
};
Bytes DeviceCallStatusEvent(const std::string& device, const CallStatus& status);

class CallModel {
 public:
  explicit CallModel(TestExchange& exchange);

  // Each answers an empty text when the events went out, else what is wrong ("no call ringing
  // at 200").
  std::string Call(const std::string& from, const std::string& to, const std::string& caller = {},
                   const std::string& name = {}, const std::string& did = {});
  std::string Dial(const std::string& station, const std::string& target,
                   const std::string& digits = {});
  std::string Answer(const std::string& station);
  std::string Hangup(const std::string& station);
  std::string Hold(const std::string& station);
  std::string Retrieve(const std::string& station);
  std::string Consult(const std::string& station, const std::string& target);
  std::string Transfer(const std::string& station);
  std::string BlindTransfer(const std::string& station, const std::string& target);
  std::string Conference(const std::string& station);
  std::string Park(const std::string& station, const std::string& target);
  std::string Unpark(const std::string& station);
  std::string Pickup(const std::string& station, const std::string& ringing);
  std::string Recall(const std::string& station);
  std::string Renumber(const std::string& device, const std::string& newNumber);
  // The station hears party busy and barges in on party's call ('d'); the intruder's on-hook
  // ends only the intrusion.
  std::string Intrude(const std::string& station, const std::string& party);
  // Clears the station's follow-me.
  std::string Reset(const std::string& station);

  // What the exchange does for KESTREL's call-control commands (call_control_answers.cpp):
  // off-hook with dial tone, a consultation hold without dialling, back from a consultation to
  // the held party, a held party taken back by its number, a ringing call sent on, a park in an
  // orbit and its retrieval, a party leaving a conference, a held trunk taken by another station.
  std::string OffHook(const std::string& station);
  std::string ConsultHold(const std::string& station);
  std::string SwapBack(const std::string& station);
  std::string RetrieveParty(const std::string& station, const std::string& party);
  std::string Redirect(const std::string& station, const std::string& target);
  std::string ParkToOrbit(const std::string& station, const std::string& orbit);
  std::string UnparkFromOrbit(const std::string& station, const std::string& orbit);
  std::string RemoveFromConference(const std::string& station, const std::string& party);
  std::string TakeHeldTrunk(const std::string& station, const std::string& trunk);
  // A pickup of the oldest call ringing at another station, a held party sent on to a number, a
  // connected party page-parked at its station, and a parked party taken by its own number.
  std::string GroupPickup(const std::string& station);
  std::string TransferHeld(const std::string& station, const std::string& party,
                           const std::string& target);
  std::string PagePark(const std::string& station, int zone);
  std::string UnparkFromStation(const std::string& station, const std::string& parked);
  // Call features (call_feature_answers.cpp): a station seizes a free trunk and then dials its
  // digits on it; a station that got busy camps on the busy party, whose phone then rings as a
  // waiting call; calls to a station with follow-me ring its destination instead.
  std::string SeizeTrunk(const std::string& station);
  std::string DialOnSeizedTrunk(const std::string& station, const std::string& digits);
  std::string CampOn(const std::string& station);
  // A follow-me to the station itself cancels it.
  std::string FollowMe(const std::string& station, const std::string& destination);
  // A callback station set on party (from the station data's callback setting): once party hangs
  // up and is free, the exchange rings station with a callback call, which connects the two when
  // it is answered.
  void SetCallback(const std::string& station, const std::string& party, bool set);
  // True when station has a consultation under way (its first party held for it).
  bool IsConsulting(const std::string& station);
  // The first trunk of the device table (empty when there is none).
  std::string FirstTrunk() const;
  bool IsDevice(const std::string& number) const;

  // Script verbs that Run does not know go here (the fault controls of the command answers).
  using ExtraVerbs =
      std::function<std::string(const std::string& verb, std::istream& arguments, bool* known)>;
  void SetExtraVerbs(ExtraVerbs verbs) { m_extraVerbs = std::move(verbs); }

  // One script verb with the rest of its line; *known false for a verb that is none of the above.
  std::string Run(const std::string& verb, std::istream& arguments, bool* known);

  // The calls as text, one "FROM TO STATE" per call, for tests and the demo.
  std::vector<std::string> Describe() const;

  // Device call status from the calls, and the answers to its queries (call_status_answers.cpp).
  CallStatus StatusOf(const std::string& device) const;
  void AnswerCallStatusQueries();
  // While quiet the operations change the calls but send no events, as though the exchange had
  // lost them.
  void SetQuiet(bool quiet);
  // Orbit reports after every orbit park and retrieval, and the answers to the orbit query.
  void ReportOrbits();
  std::vector<OrbitState> Orbits() const;

 private:
  // Busy: the calling station hears the busy tone of the called party, who knows nothing of it.
  // Intruding: from barges in on to's call.
  enum class State {
    Ringing,
    Connected,
    Held,
    ConsultHeld,
    Parked,
    Released,
    Conference,
    Busy,
    Intruding
  };
  struct Entry {
    std::string from, to;  // the calling and the called party
    State state = State::Ringing;
    std::string holder;         // Held, ConsultHeld, Parked: who holds it; Released: who is left
    std::string transferredBy;  // a transfer that may come back to its station
    std::string caller, name;   // an external caller's number and name
  };

  bool IsTrunk(const std::string& number) const;
  static std::string OtherOf(const Entry& call, const std::string& party);
  Entry* Find(const std::string& party, State state);
  void Send(const Bytes& payload);
  // The pickup's events, with m_lock held.
  void PickUp(Entry& call, const std::string& station);
  // Off-hook and dialling, with m_lock held.
  void DialOut(const std::string& station, const std::string& target, const std::string& digits);
  // With m_lock held: how a call from calling to number is delivered (at its follow-me
  // destination, as forwarded, when number has one), and whether station talks to someone.
  Delivered Delivery(const std::string& calling, const std::string& number) const;
  bool IsEngaged(const std::string& station) const;
  std::string HangupLocked(const std::string& station);
  // The callbacks on party ring their stations once party is free, with m_lock held.
  void RingCallbacksOn(const std::string& party);
  // With m_lock held: the intrusions on station's call end with it.
  void EndIntrusionsOn(const std::string& station);
  OrbitState OrbitOf(int orbit) const;                     // with m_lock held
  void ReportOrbit(const std::string& device, int orbit);  // with m_lock held

  TestExchange& m_exchange;
  mutable std::mutex m_lock;
  std::vector<Entry> m_calls;
  bool m_quiet = false;
  bool m_reportOrbits = false;
  // Stations off-hook with dial tone: their next dialling sends no second initiated event.
  std::vector<std::string> m_dialTone;
  std::map<std::string, std::string> m_seizedTrunks;             // station -> the trunk it seized
  std::map<std::string, std::string> m_followMe;                 // station -> where its calls ring
  std::vector<std::pair<std::string, std::string>> m_callbacks;  // station, busy party
  ExtraVerbs m_extraVerbs;
};

}  // namespace exchange
