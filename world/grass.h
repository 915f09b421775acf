#pragma once
// Grass and crops.

namespace gpu {
class DeviceContext;
}

class EPGrsMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void ClearBendQueue();
  void ApplyQualitySetting();
  // The grass draw, after the skinned meshes.
  void Render(gpu::DeviceContext* context);
};

extern EPGrsMgr PGrsMgr;
