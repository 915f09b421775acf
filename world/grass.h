#pragma once
// Grass and crops.

class EPGrsMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void ClearBendQueue();
  void ApplyQualitySetting();
  // The slot's cut-grass file ".sks".
  void SaveCutGrass();
  void LoadCutGrass();
};

extern EPGrsMgr PGrsMgr;
