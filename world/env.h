#pragma once
// Sky, time of day, calendar and seasons.

class EEnv {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern EEnv Env;
