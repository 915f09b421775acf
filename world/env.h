#pragma once
// Sky, time of day, calendar and seasons.
#include <cstdint>

class EEnv {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();

  int32_t m_nMonth = 0;  // calendar month of the environment clock, 0..5
};

extern EEnv Env;
