#pragma once
// The 24 phone-book fields the wizard moves, in the one order that indexes the column map, the
// import's value list and the export's columns A to X.
#include <array>
#include <cstddef>

#include "win/types.h"

namespace gristmill {

inline constexpr std::size_t kFieldCount = 24;

struct PhoneBookField {
  const char* column;     // the column of the phone-book table
  UINT headingId;         // string id of its heading (field map, export header row)
  const char* listEntry;  // the shorter entry of the field list
};

const std::array<PhoneBookField, kFieldCount>& PhoneBookFields();

// The six external numbers that carry a match copy ("_mr"): fields 5 to 8, 13 and 14.
inline constexpr std::array<std::size_t, 6> kExternalNumberFields = {4, 5, 6, 7, 12, 13};

}  // namespace gristmill
