#pragma once
// Plant descriptions: the kinds of trees, bushes and crops.

class CPlantDsc {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern CPlantDsc PlantDsc;
