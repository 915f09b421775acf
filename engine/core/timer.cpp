/*
 * Reads time from the performance counter, with command 4 dividing ticks by frequency to give
 * seconds, so a duration is the difference of two calls.
 */
#include "engine/core/timer.h"

#include <atomic>
#include <cstdint>

#include "platform/os/clock.h"

namespace {
std::atomic<uint64_t> g_base{0};
}

double HighResTimer(int command) {
  uint64_t frequency = 0;
  bool counter = os::QueryPerformanceFrequency(frequency);
  switch (command) {
    case 0:
    case 1: {
      uint64_t now = 0;
      os::QueryPerformanceCounter(now);
      g_base = now;
      return 0.0;
    }
    case 4: {
      // Without a counter the millisecond clock serves: 2500 becomes 2.5.
      if (!counter) return os::TimeGetTime() / 1000.0;
      uint64_t now = 0;
      os::QueryPerformanceCounter(now);
      return static_cast<double>(now) / static_cast<double>(frequency);
    }
    default:
      return -1.0;
  }
}
