#include "engine/debug.h"

#include "engine/core/console.h"
#include "engine/core/timer.h"

EDebug Debug;

void EDebug::OnEnterWorld() {}

double EDebug::GetMeasuredTime() {
  double now = HighResTimer(4);
  double seconds = now - m_dLastProbe;
  m_dLastProbe = now;
  return seconds;
}

void EDebug::LogTimeMeasure(const char* label) {
  double seconds = GetMeasuredTime();
  if (seconds > 0.01) Console.PrintStrDouble(label ? label : " unknown time measure == ", seconds);
}

StepTimer::StepTimer() : m_dStart(HighResTimer(4)) {}

void StepTimer::Lap(const char* label, double limit) {
  double now = HighResTimer(4);
  double seconds = now - m_dStart;
  m_dStart = now;
  if (seconds > limit) Console.PrintStrDouble(label, seconds);
}
