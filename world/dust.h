#pragma once
// Flying dust.

namespace gpu {
class DeviceContext;
}

class CDust {
 public:
  // After the grass.
  void Render(gpu::DeviceContext* context);
};

extern CDust Dust;
