#pragma once
// The engine's device-specific requests and status reads against the fake TAPI calls: four
// lines (the operator's 201, stations 202 and 203, trunk 701) with the BLF and configuration
// databases of the BLF tests, and the DID queue and held views.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blf_fixture.h"
#include "console/dev_specific.h"
#include "fake_tapi.h"
#include "testing/recording_windows.h"
#include "win/debug.h"

namespace devspecific_test {

using fake_tapi::Fake;

inline constexpr HLINE kOperator = 11, kStation = 12, kOther = 13, kTrunk = 14;

class DevSpecificTest : public blf_test::BLFTest {
 protected:
  DevSpecificTest() {
    Fake().Clear();
    SetLines({{"201", 1}, {"202", 1}, {"203", 2}, {"701", 4}});
    const HLINE handles[] = {kOperator, kStation, kOther, kTrunk};
    for (int i = 0; i < 4; ++i) LineAt(i).hLine = handles[i];
    m_tapi.m_nOperatorLine = 0;
    m_tapi.SetBLFData(&m_context, &m_devices, &m_groups, &m_speedDials);
    m_windows.frame.m_views.push_back(&m_queue);
    m_windows.frame.m_views.push_back(&m_held);
  }

  // The blocks sent, as text (zero bytes included).
  static std::vector<std::string> Sent() {
    std::vector<std::string> texts;
    for (const auto& request : Fake().requests) texts.push_back(request.Text());
    return texts;
  }
  static void SetStatus(HLINE line, const std::vector<BYTE>& devSpecific,
                        const std::vector<fake_tapi::ForwardEntry>& forwards = {}) {
    Fake().statuses[line] = {fake_tapi::StatusImage(devSpecific, forwards)};
  }
  std::vector<console_test::Message> Posted() const { return m_windows.frame.m_posted; }
  bool WasPosted(const console_test::Message& message) const {
    const auto& posted = m_windows.frame.m_posted;
    return std::find(posted.begin(), posted.end(), message) != posted.end();
  }

  console_test::RecordingView m_queue{ConsoleView::Queue, &m_windows.document};
  console_test::RecordingView m_held{ConsoleView::Held, &m_windows.document};
  win::DebugCapture m_log;
};

// A record of size bytes, zero-filled, with texts at offsets.
inline std::vector<BYTE> Record(
    std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& texts = {}) {
  std::vector<BYTE> record(size, 0);
  for (const auto& [offset, text] : texts) fake_tapi::PutText(record, offset, text);
  return record;
}

inline std::vector<BYTE> Join(const std::vector<std::vector<BYTE>>& parts) {
  std::vector<BYTE> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace devspecific_test
