#pragma once
// Hay and straw lying on the ground.

namespace gpu {
class DeviceContext;
}

class CPGroundMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Instanced hay and straw, after the greenhouses.
  void Render(gpu::DeviceContext* context);
};

extern CPGroundMgr PGroundMgr;
