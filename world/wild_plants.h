#pragma once
// Wild plants.

class CWildPlants {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();
  // New year: the wild plants grow again.
  void OnNewYear();
};

extern CWildPlants WildPlants;
