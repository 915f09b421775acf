#pragma once
// The terrain.

namespace gpu {
class DeviceContext;
}

class ETerrain {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The terrain's draw, the first of the scene.
  void Render(gpu::DeviceContext* context);
  // The terrain's draw into the six faces of the environment probe, whose
  // targets and cube matrices the probe bound.
  void RenderEnvProbe(gpu::DeviceContext* context);
  // One tick of the terrain worker, under its mutex.
  void ThreadUpdate();
  // The slot's terrain file ".trn".
  void Save();
  void Load();

  bool m_bPreEnter = false;  // cleared before a world is entered
  // The terrain shading's albedo parameters, as the world file gives them.
  static constexpr int kAlbedoParams = 10;
  float m_AlbedoParams[kAlbedoParams] = {};
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
};

extern ETerrain Terrain;
