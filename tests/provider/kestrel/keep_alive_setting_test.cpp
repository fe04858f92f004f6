// The keep-alive interval that end-to-end tests shorten through the environment: only a whole
// number of milliseconds from 1 to the normal 10 s counts; anything else keeps the normal interval.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "link/service_controller.h"

namespace {

TEST(KeepAliveSetting, OnlyAWholeNumberUpToTheNormalIntervalShortensIt) {
  const struct {
    const char* text;
    DWORD expected;
  } cases[] = {{nullptr, KSP_KEEP_ALIVE_INTERVAL_MS},
               {"", KSP_KEEP_ALIVE_INTERVAL_MS},
               {"200", 200},
               {"1", 1},
               {"10000", 10000},
               {"10001", KSP_KEEP_ALIVE_INTERVAL_MS},
               {"0", KSP_KEEP_ALIVE_INTERVAL_MS},
               {"-5", KSP_KEEP_ALIVE_INTERVAL_MS},
               {"200ms", KSP_KEEP_ALIVE_INTERVAL_MS},
               {"abc", KSP_KEEP_ALIVE_INTERVAL_MS}};
  for (const auto& c : cases) {
    if (c.text == nullptr)
      unsetenv(KSP_KEEP_ALIVE_SETTING);
    else
      setenv(KSP_KEEP_ALIVE_SETTING, c.text, 1);
    EXPECT_EQ(KSPKeepAliveIntervalMs(), c.expected) << (c.text ? c.text : "(unset)");
  }
}

}  // namespace
