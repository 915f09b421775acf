#pragma once
// Water surfaces.

namespace gpu {
class DeviceContext;
}

// The constants of a water mesh (16 bytes, vertex and pixel slot 5): the
// texture scroll, the vertical offset of the second water and the world time.
struct WaterConstants {
  float fScrollU;
  float fScrollV;
  float fLevelOffset;  // 0 for the first mesh
  float fWorldTime;    // seconds
};
static_assert(sizeof(WaterConstants) == 16);

class EWater {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The water surfaces over the scene.
  void Render(gpu::DeviceContext* context);
};

extern EWater Water;
