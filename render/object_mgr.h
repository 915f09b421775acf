#pragma once
// Instanced objects placed around the camera.

namespace gpu {
class DeviceContext;
}

class EObjectMgr {
 public:
  void PreLoadWorld();
  // Reads the world's object placements.
  void LoadWorld(const char* worldName);
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The instanced objects, the last of the scene.
  void Render(gpu::DeviceContext* context);
  // Logs every definition and its instances.
  void Dump();

  float m_fLastStreamX = 0.0f;  // x of the camera where the placements were last streamed
};

extern EObjectMgr ObjectMgr;
