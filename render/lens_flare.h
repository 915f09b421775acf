#pragma once
// Lens flares of the sun.

namespace gpu {
class DeviceContext;
}

class ELensFlare {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // The flares, in the effects pass.
  void Render(gpu::DeviceContext* context);
};

extern ELensFlare LensFlare;
