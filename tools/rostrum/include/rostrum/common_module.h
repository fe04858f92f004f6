#pragma once
// What the report windows and the statistics window share: the period check and the text of a
// duration.
#include <QDateTime>
#include <cstdint>
#include <string>

namespace rostrum {

enum class PeriodCheck { Accepted, NotLater, LaterThanNow };

// Compares at minute precision: each value cut down to its whole minute.
PeriodCheck ValidatePeriod(const QDateTime& from, const QDateTime& to, const QDateTime& now);

// The refusal's message text ("Invalid Time Input : ..."); empty for an accepted period.
std::string PeriodMessage(PeriodCheck check);

namespace CommonModule {

// True when the period is refused, after telling the user in a message box.
bool CheckPeriod(const QDateTime& from, const QDateTime& to);

// H:MM:SS with unpadded hours that may pass 24.
std::string FormatSeconds(std::int64_t n);

}  // namespace CommonModule

}  // namespace rostrum
