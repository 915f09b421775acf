#pragma once
// The fireplace.

class CFireplace {
 public:
  void OnLeaveWorld();
  void Update();
};

extern CFireplace Fireplace;
