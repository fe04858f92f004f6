#pragma once
// In place of libtapi's lineDevSpecific and lineGetAddressStatus in this test program: requests
// are recorded and answered at once, and each line's address status is the image a test gives,
// so that replies and status blocks of any shape reach the engine without a provider.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tapi/tapi.h"

namespace fake_tapi {

struct Request {
  HLINE hLine;
  std::vector<BYTE> block;
  std::string Text() const { return std::string(block.begin(), block.end()); }
};

// One address status: the device-specific part (header and data block) and the forward entries.
struct ForwardEntry {
  DWORD mode;
  std::string dest;  // empty: no destination
};
std::vector<BYTE> StatusImage(const std::vector<BYTE>& devSpecific,
                              const std::vector<ForwardEntry>& forwards = {});
// A 332-byte header with the data flag, and the block behind it.
std::vector<BYTE> DevSpecific(DWORD flag, const std::vector<BYTE>& block = {});
void PutDword(std::vector<BYTE>& bytes, std::size_t offset, DWORD value);
void PutText(std::vector<BYTE>& bytes, std::size_t offset, const std::string& text);

struct State {
  std::vector<Request> requests;
  // What lineDevSpecific answers, in turn; 0 (done at once) when none is left.
  std::deque<LONG> results;
  // Each line's status: the next image is taken by a read when more than one waits, so that a
  // request's reply can follow the standing status.
  std::map<HLINE, std::deque<std::vector<BYTE>>> statuses;
  std::map<HLINE, int> reads;
  void Clear() { *this = State(); }
};
State& Fake();

}  // namespace fake_tapi
