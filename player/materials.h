#pragma once
// Building materials and the building part scripts.

class CMaterials {
 public:
  void ReadBuildingScripts();
};

extern CMaterials Materials;
