#pragma once
// Hay and straw lying on the ground.

class CPGroundMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CPGroundMgr PGroundMgr;
