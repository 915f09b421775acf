/*
 * Drives HighResTimer by command number, where 4 reads seconds and 2 and -1 give -1.0, and
 * switches the virtual clock and the missing-counter simulation off again so that later tests see
 * the normal clock.
 */
#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include "platform/os/clock.h"

TEST(HighResTimer, CommandsAndTheirResults) {
  EXPECT_EQ(HighResTimer(0), 0.0);
  EXPECT_EQ(HighResTimer(1), 0.0);
  EXPECT_EQ(HighResTimer(2), -1.0);
  EXPECT_EQ(HighResTimer(-1), -1.0);
}

TEST(HighResTimer, SecondsFollowTheClock) {
  os::UseVirtualClock(true);
  double start = HighResTimer(4);
  os::AdvanceVirtualClock(1.5);
  EXPECT_NEAR(HighResTimer(4) - start, 1.5, 1e-6);
  os::UseVirtualClock(false);
}

TEST(HighResTimer, WithoutACounterUsesTheMillisecondTimer) {
  os::SimulateNoCounter(true);
  double seconds = HighResTimer(4);
  EXPECT_NEAR(seconds, os::TimeGetTime() / 1000.0, 0.05);
  os::SimulateNoCounter(false);
}
