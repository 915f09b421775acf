#pragma once
// Hay and straw lying on the ground.

class CPGroundMgr {
 public:
  void Update();
};

extern CPGroundMgr PGroundMgr;
