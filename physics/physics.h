#pragma once
// The game's layer over the physics library.

class EPhysics {
 public:
  void ResetWorkingFlags();
};

extern EPhysics Physics;
