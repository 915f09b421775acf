#pragma once
// The profiler table: a fixed store of timing samples whose length the
// console sets and world entry empties.
#include <cstdint>

struct ProfilerSample {
  char szText[256];
  double dTime;
  char szSecond[20];
  int32_t nLevel;
};
static_assert(sizeof(ProfilerSample) == 288);

class EProfiler {
 public:
  static constexpr int kSamples = 512;

  EProfiler();
  void OnEnterWorld() { m_nCount = 0; }

  float m_fAccumulator = 0.0f;  // seconds; the physics update adds to it
  uint32_t m_nReserved = 0;
  ProfilerSample m_Samples[kSamples];
  int32_t m_nCount = 0;  // records in use; the console variable "Profiler" sets it
};

extern EProfiler Profiler;
