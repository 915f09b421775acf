#pragma once
// Grass and crops.
#include <cstdint>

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
  // The grass worker's next pass rebuilds the instances (a set day).
  void InvalidateRebuildPosition();
  // The grass draw, after the skinned meshes.
  void Render(gpu::DeviceContext* context);
  // One tick of the grass and crops worker, under its mutex.
  void ThreadUpdate();
  // The slot's cut-grass file ".sks".
  void SaveCutGrass();
  void LoadCutGrass();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  uint32_t m_nDensityWidth = 0, m_nDensityHeight = 0;  // the grass density map, 0 when absent
};

extern EPGrsMgr PGrsMgr;
