#pragma once
// Building materials and the building part scripts.

class CMaterials {
 public:
  void ReadBuildingScripts();
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern CMaterials Materials;
