/*
 * Checks the virtual clock, the simulated lack of a counter and the seeded random generator. Each
 * clock test sets the process-wide mode it needs before reading.
 */
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/random.h"

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced) {
  os::UseVirtualClock(true);
  uint64_t f = 0, a = 0, b = 0;
  ASSERT_TRUE(os::QueryPerformanceFrequency(f));
  os::QueryPerformanceCounter(a);
  os::QueryPerformanceCounter(b);
  EXPECT_EQ(a, b);
  os::AdvanceVirtualClock(0.25);
  os::QueryPerformanceCounter(b);
  // Counter ticks are frequency units, so 0.25 seconds is a quarter of f.
  EXPECT_EQ(b - a, f / 4);
  uint32_t ms = os::TimeGetTime();
  os::AdvanceVirtualClock(1.0);
  EXPECT_EQ(os::TimeGetTime() - ms, 1000u);
}

TEST(Clock, StepPerReadAdvancesEveryCounterRead) {
  os::UseVirtualClock(true);
  os::SetVirtualClockStepPerRead(0.5);
  uint64_t f = 0, a = 0, b = 0;
  os::QueryPerformanceFrequency(f);
  os::QueryPerformanceCounter(a);
  os::QueryPerformanceCounter(b);
  // One step of half a second separates two successive reads.
  EXPECT_EQ(b - a, f / 2);
}

TEST(Clock, NoCounter) {
  os::SimulateNoCounter(true);
  // Starting from 7 shows that the failing calls themselves write the zeros.
  uint64_t f = 7, c = 7;
  EXPECT_FALSE(os::QueryPerformanceFrequency(f));
  EXPECT_FALSE(os::QueryPerformanceCounter(c));
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(c, 0u);
}

TEST(Random, FifteenBitLinearCongruentialSequence) {
  // The classic generator from seed 1: 41, 18467, 6334, 26500, 19169.
  os::srand(1);
  EXPECT_EQ(os::rand(), 41);
  EXPECT_EQ(os::rand(), 18467);
  EXPECT_EQ(os::rand(), 6334);
  EXPECT_EQ(os::rand(), 26500);
  EXPECT_EQ(os::rand(), 19169);
  // Carries on from the five draws above, checking the range only.
  for (int i = 0; i < 10000; ++i) {
    int r = os::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, os::RAND_MAX_15);
  }
}
