/*
 * Moves the frame's size and split positions between the registry and the splitters. Load and Save
 * walk the same name-to-member list, so what one writes the other reads back, and CellSizes turns
 * the result into sizes for the splitter cells. No state is kept here; the caller holds the
 * CFrameSizes.
 */
#include "windows/frame/frame_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/helpers.h"
#include "win/registry.h"

namespace {

// The stored values in the order the frame writes them.
std::array<std::pair<const char*, int CFrameSizes::*>, 10> Values() {
  // A new stored size needs a row here and a larger array count; Load and Save then both handle
  // it.
  return {{{"cx", &CFrameSizes::cx},
           {"cy", &CFrameSizes::cy},
           {"h0", &CFrameSizes::h0},
           {"h1", &CFrameSizes::h1},
           {"h2", &CFrameSizes::h2},
           {"h3", &CFrameSizes::h3},
           {"h4", &CFrameSizes::h4},
           {"w0", &CFrameSizes::w0},
           {"w1", &CFrameSizes::w1},
           {"w2", &CFrameSizes::w2}}};
}

}  // namespace

CFrameSizes CFrameLayout::Load() {
  CFrameSizes sizes;
  win::RegValues values;
  if (win::RegReadValues(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, &values) != ERROR_SUCCESS)
    return sizes;
  for (const auto& [name, member] : Values()) {
    const win::RegValue* value = values.Find(name);
    if (!value || value->data.size() != sizeof(std::int32_t)) continue;
    std::int32_t stored = 0;
    std::memcpy(&stored, value->data.data(), sizeof stored);
    sizes.*member = stored;
  }
  return sizes;
}

bool CFrameLayout::Save(const CFrameSizes& sizes) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  bool saved = true;
  for (const auto& [name, member] : Values()) {
    const auto value = static_cast<DWORD>(sizes.*member);
    // The write stands left of &&, so the remaining values are still written after one fails. A
    // single failure makes the result false.
    saved = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS &&
            saved;
  }
  RegCloseKey(key);
  return saved;
}

std::array<CFrameCellSize, 10> CFrameLayout::CellSizes(const CFrameSizes& s) {
  // Computed in 64 bits: stored values are the operator's or anyone's, and may be extreme.
  const auto rest = [](long long left) {
    // With the defaults the third row of L gets 768 - 330 - 120 = 318 and the second column of
    // Call gets 1024 - 350 - 340 = 334. A height of 400 would leave -50, which becomes 0.
    return static_cast<int>(std::clamp(left, 0LL, 0x7FFFFFFFLL));
  };
  return {{{FrameSplitter::H, 0, s.h0, 5},
           {FrameSplitter::V, 0, s.w0, 125},
           {FrameSplitter::L, 0, s.h1, 100},
           {FrameSplitter::L, 1, s.h2, 22},
           {FrameSplitter::L, 2, rest(1LL * s.cy - s.h1 - s.h2), 100},
           {FrameSplitter::R, 0, s.h3, 96},
           {FrameSplitter::Call, 0, s.w1, 280},
           {FrameSplitter::Call, 1, rest(1LL * s.cx - s.w1 - s.w0), 120},
           {FrameSplitter::HBLF, 0, s.h4, 45},
           {FrameSplitter::VBLF, 0, s.w2, 100}}};
}
