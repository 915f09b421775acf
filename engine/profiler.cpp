/*
 * Fills the timing table with blank samples at level 5.
 */
#include "engine/profiler.h"

EProfiler Profiler;

EProfiler::EProfiler() {
  for (ProfilerSample& s : m_Samples) {
    s.szText[0] = 0;
    s.dTime = 0.0;
    s.szSecond[0] = 0;
    s.nLevel = 5;
  }
}
