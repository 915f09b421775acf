#pragma once
// The walk grid and path finding for villagers.

namespace gpu {
class DeviceContext;
}

class CPathMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // One tick of the path worker, under its mutex.
  void ProcessPathRequests();
  // The paths' debug lines, in the effects pass.
  void RenderDebugPaths(gpu::DeviceContext* context);

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
};

extern CPathMgr PathMgr;
