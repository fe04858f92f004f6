/*
 * Moves single values between request structs and a frame's two lists. FieldReader keeps one
 * position per list; a read that finds its list used up stores zero or an empty value, sets a flag
 * and lets the remaining reads go on, so Refusal is asked once, after the last field. Each
 * WriteField overload must append to the list its matching Read takes from.
 */
#include "common/requests.h"

namespace tapi::wire {

namespace {

// Marks a present optional value, so that an empty one differs from none.
constexpr char kPresent = '\1';

}  // namespace

const std::uint64_t* FieldReader::Number() {
  if (m_number >= m_frame.n.size()) {
    m_missing = true;
    return nullptr;
  }
  return &m_frame.n[m_number++];
}

const std::string* FieldReader::Bytes() {
  if (m_bytes >= m_frame.b.size()) {
    m_missing = true;
    return nullptr;
  }
  return &m_frame.b[m_bytes++];
}

void FieldReader::Read(DWORD& v) {
  auto* n = Number();
  v = n ? static_cast<DWORD>(*n) : 0;
}

void FieldReader::Read(DWORD_PTR& v) {
  auto* n = Number();
  v = n ? static_cast<DWORD_PTR>(*n) : 0;
}

void FieldReader::Read(std::string& v) {
  auto* b = Bytes();
  v = b ? *b : std::string();
}

// An empty byte string means absent. The marker byte alone is present but empty, and the marker
// followed by 555 gives 555.
void FieldReader::Read(OptBytes& v) {
  auto* b = Bytes();
  if (b && !b->empty())
    v = b->substr(1);
  else
    v.reset();
}

void FieldReader::Read(OutSize& v) {
  Read(v.dwTotalSize);
  if (v.dwTotalSize > kMaxStruct) {
    m_tooBig = true;
    v.dwTotalSize = 0;
  }
}

LONG FieldReader::Refusal() const {
  if (m_missing) return LINEERR_INVALPARAM;
  if (m_tooBig) return LINEERR_NOMEM;
  return 0;
}

void WriteField(Frame& f, DWORD v) { f.n.push_back(v); }

void WriteField(Frame& f, DWORD_PTR v) { f.n.push_back(v); }

void WriteField(Frame& f, const std::string& v) { f.b.push_back(v); }

void WriteField(Frame& f, const OptBytes& v) { f.b.push_back(v ? kPresent + *v : std::string()); }

void WriteField(Frame& f, OutSize v) { f.n.push_back(v.dwTotalSize); }

}  // namespace tapi::wire
