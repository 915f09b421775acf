/*
 * Serves one count of 100 ns ticks to the counter, the millisecond timers and ClockTicks, taken
 * from the steady clock or from a virtual count. These reads meet in Ticks, where
 * QueryPerformanceCounter alone asks for the virtual count to step. Calendar time bypasses it and
 * comes from the system clock even while the virtual clock is on.
 */
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace os {
namespace {

constexpr uint64_t kFrequency = kClockTicksPerSecond;  // 100 ns ticks

std::atomic<bool> g_virtual{false};
std::atomic<bool> g_noCounter{false};
std::atomic<uint64_t> g_virtualTicks{0};
std::atomic<uint64_t> g_stepPerRead{0};

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

uint64_t RealTicks() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start);
  return static_cast<uint64_t>(ns.count()) / 100;
}

uint64_t Ticks(bool advance) {
  if (!g_virtual) return RealTicks();
  uint64_t step = advance ? g_stepPerRead.load() : 0;
  // fetch_add returns the old value, so the step is added again to give the time this read moved
  // to: at 100 with a step of 5 it returns 105. A step of 0 is a plain read.
  return g_virtualTicks.fetch_add(step) + step;
}

SystemTime Now(bool local) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return ToSystemTime(std::chrono::system_clock::to_time_t(now), static_cast<int>(ms), local);
}

}  // namespace

bool QueryPerformanceFrequency(uint64_t& frequency) {
  frequency = g_noCounter ? 0 : kFrequency;
  return frequency != 0;
}

bool QueryPerformanceCounter(uint64_t& counter) {
  // Without a counter Ticks is not called, so a failed read does not step the virtual clock.
  counter = g_noCounter ? 0 : Ticks(true);
  return !g_noCounter;
}

uint32_t TimeGetTime() { return static_cast<uint32_t>(ClockMilliseconds()); }

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

SystemTime ToSystemTime(int64_t unixSeconds, int milliseconds, bool local) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (local)
    localtime_r(&t, &tm);
  else
    gmtime_r(&t, &tm);
  SystemTime st{};
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  st.wDay = static_cast<uint16_t>(tm.tm_mday);
  st.wHour = static_cast<uint16_t>(tm.tm_hour);
  st.wMinute = static_cast<uint16_t>(tm.tm_min);
  st.wSecond = static_cast<uint16_t>(tm.tm_sec);
  st.wMilliseconds = static_cast<uint16_t>(milliseconds);
  return st;
}

SystemTime GetLocalTime() { return Now(true); }
SystemTime GetSystemTime() { return Now(false); }

// 10,000 ticks make a millisecond and the division rounds down: 19,999 ticks give 1.
uint64_t ClockMilliseconds() { return Ticks(false) / (kFrequency / 1000); }

uint64_t ClockTicks() { return Ticks(false); }

void UseVirtualClock(bool on) {
  // Seeded from the real clock before the flag is set, so time carries on from its current value.
  // Turning it on again while on keeps the time already advanced.
  if (on && !g_virtual) g_virtualTicks = RealTicks();
  g_virtual = on;
}

bool VirtualClockInUse() { return g_virtual; }

void AdvanceVirtualClock(double seconds) {
  // Adding 0.5 rounds to the nearest tick: 1/60 s is 166,666.67 ticks and becomes 166,667.
  g_virtualTicks += static_cast<uint64_t>(seconds * static_cast<double>(kFrequency) + 0.5);
}

void SetVirtualClockStepPerRead(double seconds) {
  g_stepPerRead = static_cast<uint64_t>(seconds * static_cast<double>(kFrequency) + 0.5);
}

void SimulateNoCounter(bool on) { g_noCounter = on; }

}  // namespace os
