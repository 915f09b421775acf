#pragma once
// Wild plants.

class CWildPlants {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();
};

extern CWildPlants WildPlants;
