#pragma once
// Water surfaces.

namespace gpu {
class DeviceContext;
}

class EWater {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The water surfaces over the scene.
  void Render(gpu::DeviceContext* context);
};

extern EWater Water;
