#pragma once
// Scaffolds the player places.
#include "platform/math/vector.h"

class CScaffold {
 public:
  static constexpr int kMaxPoints = 20;

  // Reads the scaffold definitions (game start).
  void ReadDefinitions();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();

  // The positions of the placed scaffolds.
  math::Float3 m_Points[kMaxPoints];
  int m_nPoints = 0;
};

extern CScaffold Scaffold;
