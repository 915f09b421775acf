#pragma once
// Water surfaces.

class EWater {
 public:
  void Update();
};

extern EWater Water;
