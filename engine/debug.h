#pragma once
// Debug statistics: the frame counters, the time probe of the engine steps
// and the performance accumulators.

class EDebug {
 public:
  void OnEnterWorld();
  // Seconds since the previous reading (the first reading counts from the
  // program start).
  double GetMeasuredTime();
  // Logs the label and the probe's value when it is above 0.01 s.
  void LogTimeMeasure(const char* label);

  // Performance accumulators, stored while `DebugPerformance` is set.
  double m_dUpdateTotal = 0.0;
  double m_dMainGame = 0.0;
  double m_dEngine = 0.0;
  double m_dEngineObjects = 0.0;
  double m_dMovable = 0.0;
  double m_dRenderer = 0.0;
  double m_dRenderTotal = 0.0;

 private:
  double m_dLastProbe = 0.0;
};

extern EDebug Debug;

// Times the steps of a start-up sequence: each lap logs its label and the
// seconds since the previous lap (or the timer's creation) when they exceed
// the limit.
class StepTimer {
 public:
  StepTimer();
  void Lap(const char* label, double limit = 0.1);

 private:
  double m_dStart;
};
