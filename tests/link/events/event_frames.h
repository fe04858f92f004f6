#pragma once
// Builders for event payloads as the exchange sends them.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace event_frames {

using Bytes = std::vector<BYTE>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Digit codes of a dialling text: '0'..'9' as 0x00..0x09, '*' 0x0A, '#' 0x0B.
inline Bytes Digits(std::string_view text) {
  Bytes bytes;
  for (char c : text)
    bytes.push_back(c == '*' ? 0x0A : c == '#' ? 0x0B : static_cast<BYTE>(c - '0'));
  return bytes;
}

// A 4-byte device field: the digits, then unused bytes.
inline Bytes Dev(std::string_view number) {
  Bytes field = Digits(number);
  field.resize(4, 0xFF);
  return field;
}

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes Zeros(int count) { return Bytes(static_cast<std::size_t>(count), 0); }

// The common header: letter, two bytes that are not read, the event's device, the line byte.
inline Bytes Header(int letter, std::string_view device = "201", int line = 3) {
  return B({letter, 0xFF, 0xFF}) + Dev(device) + B({line});
}

// A 'Q' payload of the given length: header, sub-code, zeros.
inline Bytes Query(int subCode, int length) {
  Bytes payload = Header('Q') + B({subCode});
  payload.resize(static_cast<std::size_t>(length), 0);
  return payload;
}

// Writes bytes into payload at offset.
inline Bytes Put(Bytes payload, int offset, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) payload.at(offset + i) = bytes[i];
  return payload;
}

}  // namespace event_frames
