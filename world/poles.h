#pragma once
// Poles and cables.

namespace gpu {
class DeviceContext;
}

class CPoleMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render(gpu::DeviceContext* context);
};

extern CPoleMgr PoleMgr;
