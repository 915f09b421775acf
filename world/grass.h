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
  // One tick of the grass and crops worker, under its mutex.
  void ThreadUpdate();
  // The slot's cut-grass file ".sks".
  void SaveCutGrass();
  void LoadCutGrass();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
};

extern EPGrsMgr PGrsMgr;
