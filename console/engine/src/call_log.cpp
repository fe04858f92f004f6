// The call-log row of one finished call, in [Log] of the call-log database.
#include <ctime>

#include "console/castrel_doc.h"
#include "console/trace_log.h"
#include "db/jet_sql.h"

namespace {

// The fourteen placeholders take their values by position, so this column order must match the
// order of the Params list in InsertCallLog. The failure trace there repeats the column list as
// text, so a column added here has to be added in both places.
constexpr const char* kInsertLog =
    "INSERT INTO [Log] (startTime, endTime, telNo, telName, DIDTel, DIDName, status, isInbound, "
    "isExternal, "
    "inQTime, holdQTime, talkTime, xferTo, [note]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)";

// Folds the line states into the few codes the status column holds. A state without a code of its
// own, such as dial tone, gives 100.
int StatusOf(DWORD finalState) {
  switch (finalState) {
    case LINECALLSTATE_OFFERING:
    case LINECALLSTATE_ACCEPTED: return 0;
    case LINECALLSTATE_DIALING:
    case LINECALLSTATE_RINGBACK:
    case LINECALLSTATE_PROCEEDING: return 1;
    case LINECALLSTATE_CONNECTED:
    case LINECALLSTATE_ONHOLD:
    case LINECALLSTATE_CONFERENCED:
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return 2;
    case LINECALLSTATE_BUSY: return 3;
    default: return 100;
  }
}

// localtime_r fills this function's own struct, not the static one that localtime shares between
// callers.
struct tm LocalTime(std::time_t time) {
  struct tm local {};
  localtime_r(&time, &local);
  return local;
}

// struct tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
db::DateTime ToDateTime(std::time_t time) {
  const struct tm local = LocalTime(time);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

// "2024-Mar-05 14:03:09": English month names whatever the locale.
std::string LogTimeText(std::time_t time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const struct tm local = LocalTime(time);
  char text[40];
  // The remainder keeps the index inside the twelve names whatever tm_mon holds. A usual text is
  // 20 characters long, well within the buffer.
  std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d:%02d", local.tm_year + 1900,
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

}  // namespace

void CCastrelDoc::InsertCallLog(const CALLENTRY& call) {
  // Without an open log session the call leaves no row and no trace.
  if (!m_pCallLogSession) return;
  // Origins come from GetCallInfo: 1 is incoming internal, 2 incoming external, 3 outgoing without
  // a trunk and 4 outgoing over a trunk. With any other value both flags are false.
  const bool external = call.nOrigin == 2 || call.nOrigin == 4;
  const bool inbound = call.nOrigin == 1 || call.nOrigin == 2;
  // The state before the last one is used, because a finished call's own state no longer tells how
  // far it got.
  DWORD finalState = call.dwPrevState;
  long long talk = 0;
  if (call.bAnswered) {
    // An answered call that simply ended counts as connected and gets status 2, not the 100 these
    // two states would give.
    if (finalState == LINECALLSTATE_IDLE || finalState == LINECALLSTATE_DISCONNECTED)
      finalState = LINECALLSTATE_CONNECTED;
    // Talk time is what remains of the call after ringing and hold: with start 1000, end 1100, 10
    // seconds offered and 30 held, it is 60. Times that overlap could make it negative, hence the
    // floor of 0.
    talk = static_cast<long long>(call.tmEnd - call.tmStart) - call.tsOffering - call.tsHeld;
    if (talk < 0) talk = 0;
  } else {
    // An unanswered call is judged by direction alone, so it gets status 0 when incoming and 1
    // otherwise.
    finalState = inbound ? LINECALLSTATE_OFFERING : LINECALLSTATE_RINGBACK;
  }
  const int status = StatusOf(finalState);
  const db::Params values = {ToDateTime(call.tmStart),
                             ToDateTime(call.tmEnd),
                             call.strNumber,
                             call.strName,
                             call.strDIDTel,
                             call.strDIDName,
                             std::int64_t{status},
                             inbound,
                             external,
                             std::int64_t{call.tsOffering},
                             std::int64_t{call.tsHeld},
                             std::int64_t{talk},
                             call.strXferTarget,
                             call.strRedirect};
  if (SUCCEEDED(m_pCallLogSession->Execute(kInsertLog, values))) return;
  // The statement as the log has always shown it; the values went in bound.
  char numbers[120];
  std::snprintf(numbers, sizeof numbers, "%d, %d, %d, %ld, %ld, %lld", status, inbound ? 1 : 0,
                external ? 1 : 0, static_cast<long>(call.tsOffering),
                static_cast<long>(call.tsHeld), talk);
  // This text goes to the trace and is not executed.
  const std::string statement =
      "INSERT INTO [Log] (startTime, endTime, telNo, telName, DIDTel, DIDName, status, isInbound, "
      "isExternal, "
      "inQTime, holdQTime, talkTime, xferTo, [note]) VALUES (#" +
      LogTimeText(call.tmStart) + "#, #" + LogTimeText(call.tmEnd) + "#, " +
      db::QuoteText(call.strNumber) + ", " + db::QuoteText(call.strName) + ", " +
      db::QuoteText(call.strDIDTel) + ", " + db::QuoteText(call.strDIDName) + ", " + numbers +
      ", " + db::QuoteText(call.strXferTarget) + ", " + db::QuoteText(call.strRedirect) + ")";
  TraceLog("[CCastrelDoc::InsertCallLog] failed: %s", statement.c_str());
}
