#pragma once
// Grass and crops.

class EPGrsMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void ClearBendQueue();
  void ApplyQualitySetting();
  // One tick of the grass and crops worker, under its mutex.
  void ThreadUpdate();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  // The slot's cut-grass file ".sks".
  void SaveCutGrass();
  void LoadCutGrass();
};

extern EPGrsMgr PGrsMgr;
