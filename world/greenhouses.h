#pragma once
// The greenhouses.

namespace gpu {
class DeviceContext;
}

class CGrhouseMgr {
 public:
  // The greenhouses' scene draw, after the transparent passes.
  void Render(gpu::DeviceContext* context);
};

extern CGrhouseMgr Greenhouse;
