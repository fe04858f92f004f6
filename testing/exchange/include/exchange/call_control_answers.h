#pragma once
// The test exchange's answers to KESTREL's call-control commands: each command runs the call
// model's operation and so sends the events a real exchange reports for it. A command the model
// cannot carry out is answered with a failed event.
//
// Faults on demand, per command letter (also script verbs):
//   refuse LETTER REASON    answer the command with a failed event of this reason (0 to 16)
//   late LETTER MS          carry the command out MS milliseconds after it arrived
//   never LETTER            take the command and answer nothing
//   normal LETTER           answer it again as usual
#include <chrono>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "exchange/call_model.h"
#include "exchange/test_exchange.h"

namespace exchange {

class CallControlAnswers {
 public:
  CallControlAnswers(TestExchange& exchange, CallModel& calls);
  ~CallControlAnswers();
  CallControlAnswers(const CallControlAnswers&) = delete;
  CallControlAnswers& operator=(const CallControlAnswers&) = delete;

  // Installs the command handlers and the fault verbs in the call model's script.
  void Install();

  void Refuse(char letter, int reason);
  void Late(char letter, Milliseconds delay);
  void Never(char letter);
  void Normal(char letter);

  std::string Run(const std::string& verb, std::istream& arguments, bool* known);

 private:
  struct Fault {
    enum class Kind { Refuse, Late, Never } kind;
    int reason = 0;
    Milliseconds delay{0};
  };

  void Take(const Bytes& command);
  // Carries out one command; an error text when the model could not.
  std::string Answer(const Bytes& command);

  TestExchange& m_exchange;
  CallModel& m_calls;
  std::mutex m_lock;
  std::map<char, Fault> m_faults;
  std::vector<std::thread> m_late;  // joined when the answers go
};

}  // namespace exchange
