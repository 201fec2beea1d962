// A timer behaves as its properties say from the start: a new one is enabled with
// an interval of a second, so it ticks without being set.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Timer.h"

TEST(Timer, ANewTimerTicksEverySecond) {
  TTimer timer;
  ASSERT_TRUE(timer.Enabled());
  ASSERT_EQ(timer.Interval(), 1000u);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }, 3000)) << ticks << " ticks";
}
