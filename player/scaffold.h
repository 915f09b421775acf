#pragma once
// Scaffolds the player puts up at buildings.
#include "platform/math/vector.h"

class SaveStream;
namespace gpu {
class DeviceContext;
}

class CScaffold {
 public:
  static constexpr int kMaxPoints = 20;

  // Reads the scaffold definitions (game start).
  void ReadDefinitions();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render(gpu::DeviceContext* context);
  // The scaffolds' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  // The positions of the placed scaffolds.
  math::Float3 m_Points[kMaxPoints];
  int m_nPoints = 0;
};

extern CScaffold Scaffold;
