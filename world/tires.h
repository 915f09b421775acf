#pragma once
// Tyre tracks on the ground.

namespace gpu {
class DeviceContext;
}

class CTires {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render(gpu::DeviceContext* context);
};

extern CTires Tires;
