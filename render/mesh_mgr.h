#pragma once
// The static mesh manager.

class EMeshMgr {
 public:
  void UpdateRenderStats();
};

extern EMeshMgr MeshMgr;
