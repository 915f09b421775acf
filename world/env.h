#pragma once
// Sky, time of day, calendar and seasons.

class EEnv {
 public:
  void Update();
};

extern EEnv Env;
