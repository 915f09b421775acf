#pragma once
// Grass and crops.

class EPGrsMgr {
 public:
  void ClearBendQueue();
  void ApplyQualitySetting();
};

extern EPGrsMgr PGrsMgr;
