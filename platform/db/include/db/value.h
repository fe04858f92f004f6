#pragma once
// Values bound to statement parameters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// A date and time as the databases keep it: "YYYY-MM-DD HH:MM:SS" text, which sorts and compares
// in time order.
struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;

  std::string ToText() const;
  bool IsValid() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Reads the text form written by ToText (also without the time part).
std::optional<DateTime> ParseDateTimeText(std::string_view text);

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// Text is UTF-8. Booleans are stored as 1 and 0, the same as TRUE/FALSE/YES/NO in SQL text.
using Value = std::variant<Null, std::int64_t, double, bool, std::string, DateTime>;
using Params = std::vector<Value>;

}  // namespace db
