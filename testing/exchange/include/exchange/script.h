#pragma once
// Scripts for the test exchange, one step per line; "#" starts a comment, bytes are hex pairs:
//   wait-client MS              wait for a client
//   wait-frames N MS            wait until N frames have been received in all
//   send HEX...                 send one frame with this payload
//   send-split HEX...           the same, its length bytes in two writes
//   send-segments SIZE HEX...   the same, its payload in writes of SIZE bytes
//   raw HEX...                  send these bytes as they are (bad lengths, half frames)
//   reply LETTER HEX...         answer every command with this letter with this payload
//   silent on|off               stop or resume answering
//   sleep MS
//   reset | close               end the client's connection with a reset or in order
// and, with a call model, its operations (exchange/call_model.h: call, answer, hangup, ...) and
// the faults of its command answers (exchange/call_control_answers.h: refuse, late, never, normal).
#include <istream>
#include <string>

#include "exchange/test_exchange.h"

namespace exchange {

class CallModel;

// Runs every step; an empty text when all ran, else the first failure ("line 3: ...").
std::string RunScript(TestExchange& exchange, std::istream& script, CallModel* calls = nullptr);
// Runs one line of a script; an empty text when it ran (or held nothing).
std::string RunScriptLine(TestExchange& exchange, std::string line, CallModel* calls = nullptr);

// "0A ff 3" style hex pairs (blanks optional between pairs); false on a bad digit.
bool ParseHex(const std::string& text, Bytes* bytes);

}  // namespace exchange
