#pragma once
// Grass and crops.

class EPGrsMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void ClearBendQueue();
  void ApplyQualitySetting();
};

extern EPGrsMgr PGrsMgr;
