#pragma once
// High-resolution counter, millisecond timer, sleep and calendar time.
//
// The counter is real by default. Tests and fixed-step runs switch to a
// virtual clock that only moves when it is advanced (or, optionally, by a set
// amount on every counter read); the window timers follow whichever is in use.
#include <cstdint>

namespace os {

// Calendar time, 16 bytes, the layout saves and file times use.
struct SystemTime {
  uint16_t wYear;
  uint16_t wMonth;      // 1..12
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SystemTime) == 16);

// Counter ticks per second; false (and 0) when there is no counter.
bool QueryPerformanceFrequency(uint64_t& frequency);
// The counter now; false (and 0) when there is no counter.
bool QueryPerformanceCounter(uint64_t& counter);
// Milliseconds since the process started, wrapping at 2^32.
uint32_t TimeGetTime();
// Waits for real, whichever clock is in use.
void Sleep(uint32_t milliseconds);

SystemTime GetLocalTime();
SystemTime GetSystemTime();  // UTC
// A moment given as seconds since 1970 and milliseconds, as calendar time.
SystemTime ToSystemTime(int64_t unixSeconds, int milliseconds, bool local);

// Milliseconds on the clock in use, as the window timers see it (no wrap).
uint64_t ClockMilliseconds();
// The clock in use in ticks of kClockTicksPerSecond; unlike a counter read
// it never advances the virtual clock (the sound layer's play cursors).
constexpr uint64_t kClockTicksPerSecond = 10'000'000;
uint64_t ClockTicks();

// --- the virtual clock ---
void UseVirtualClock(bool on);
bool VirtualClockInUse();
void AdvanceVirtualClock(double seconds);
// Every counter read advances the virtual clock by this much (0 = off).
void SetVirtualClockStepPerRead(double seconds);
// Pretend the machine has no performance counter.
void SimulateNoCounter(bool on);

}  // namespace os
