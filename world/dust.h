#pragma once
// Flying dust.

namespace gpu {
class DeviceContext;
}

class CDust {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // After the grass.
  void Render(gpu::DeviceContext* context);
};

extern CDust Dust;
