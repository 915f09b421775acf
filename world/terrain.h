#pragma once
// The terrain.

class ETerrain {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();

  bool m_bPreEnter = false;  // cleared before a world is entered
};

extern ETerrain Terrain;
