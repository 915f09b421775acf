#pragma once
// The terrain.

class ETerrain {
 public:
  void Update();
};

extern ETerrain Terrain;
