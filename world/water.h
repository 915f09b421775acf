#pragma once
// Water surfaces.

class EWater {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern EWater Water;
