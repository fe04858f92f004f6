/*
 * Plays a line-based script against a TestExchange. RunScript feeds each line to RunScriptLine,
 * which cuts the comment, takes the first word as the verb and leaves the arguments in the stream
 * for RunStep. An empty string means success all the way up; the first other text ends the run and
 * comes back with its line number.
 */
#include "exchange/script.h"

#include "exchange/call_model.h"

#include <sstream>
#include <thread>

namespace exchange {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Refuses negative values, so callers can cast to std::size_t; zero passes.
bool ReadNumber(std::istream& in, long* value) {
  return static_cast<bool>(in >> *value) && *value >= 0;
}

// The leading blank stays in the result; ParseHex skips it.
std::string Rest(std::istream& in) {
  std::string rest;
  std::getline(in, rest);
  return rest;
}

// One step; an empty text when it ran.
std::string RunStep(TestExchange& exchange, CallModel* calls, const std::string& verb,
                    std::istringstream& in) {
  long number = 0;
  long timeout = 0;
  Bytes bytes;
  if (verb == "wait-client") {
    if (!ReadNumber(in, &timeout)) return "wait-client needs a time-out";
    return exchange.WaitForClient(Milliseconds(timeout)) ? "" : "no client came";
  }
  if (verb == "wait-frames") {
    if (!ReadNumber(in, &number) || !ReadNumber(in, &timeout)) return "wait-frames needs N and MS";
    // Counts all frames recorded so far, not new ones: with two already in, "wait-frames 3 500"
    // waits for one more.
    return exchange.WaitForReceived(static_cast<std::size_t>(number), Milliseconds(timeout))
               ? ""
               : "too few frames came";
  }
  if (verb == "send" || verb == "send-split" || verb == "send-segments" || verb == "raw") {
    Delivery delivery;
    if (verb == "send-split") delivery.kind = Delivery::Kind::SplitLength;
    if (verb == "send-segments") {
      if (!ReadNumber(in, &number) || number == 0) return "send-segments needs a size";
      delivery.kind = Delivery::Kind::Segmented;
      delivery.segment = static_cast<std::size_t>(number);
    }
    if (!ParseHex(Rest(in), &bytes)) return "bad hex bytes";
    // raw writes the bytes as they stand, while the other verbs get a length prefix from Send.
    const bool sent = verb == "raw" ? exchange.SendRaw(bytes) : exchange.Send(bytes, delivery);
    return sent ? "" : "nothing sent (no client)";
  }
  if (verb == "reply") {
    char letter = 0;
    if (!(in >> letter) || !ParseHex(Rest(in), &bytes)) return "reply needs a letter and bytes";
    // The bytes are captured by value because the handler runs later, on the server thread, when
    // this step's locals are gone.
    exchange.OnCommand(letter, [bytes](TestExchange& self, const Bytes&) { self.Send(bytes); });
    return "";
  }
  if (verb == "silent") {
    std::string mode;
    in >> mode;
    if (mode != "on" && mode != "off") return "silent needs on or off";
    exchange.SetSilent(mode == "on");
    return "";
  }
  if (verb == "sleep") {
    if (!ReadNumber(in, &timeout)) return "sleep needs a time";
    std::this_thread::sleep_for(Milliseconds(timeout));
    return "";
  }
  if (verb == "reset") {
    exchange.Reset();
    return "";
  }
  if (verb == "close") {
    exchange.Close();
    return "";
  }
  if (calls != nullptr) {
    bool known = false;
    // Asked last, so a built-in verb wins over one of the same name in the call model. The error
    // counts only if known was set.
    std::string error = calls->Run(verb, in, &known);
    if (known) return error;
  }
  return "unknown step '" + verb + "'";
}

}  // namespace

// Blanks may stand anywhere, even inside a pair: "4 1" gives 0x41. Empty text is valid and gives
// no bytes. An odd digit count or a foreign character fails, with the bytes decoded so far left in
// place.
bool ParseHex(const std::string& text, Bytes* bytes) {
  bytes->clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes->push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return high < 0;
}

std::string RunScriptLine(TestExchange& exchange, std::string line, CallModel* calls) {
  // Cut before parsing, so no argument can contain '#'.
  if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  std::istringstream in(line);
  std::string verb;
  // Blank and comment-only lines succeed, yet RunScript still counts them.
  if (!(in >> verb)) return {};
  return RunStep(exchange, calls, verb, in);
}

std::string RunScript(TestExchange& exchange, std::istream& script, CallModel* calls) {
  std::string line;
  for (int number = 1; std::getline(script, line); ++number) {
    if (std::string error = RunScriptLine(exchange, line, calls); !error.empty())
      return "line " + std::to_string(number) + ": " + error;
  }
  return {};
}

}  // namespace exchange
