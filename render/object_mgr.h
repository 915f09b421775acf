#pragma once
// Instanced objects placed around the camera.

class EObjectMgr {
 public:
  void PreLoadWorld();
  // Reads the world's object placements.
  void LoadWorld(const char* worldName);
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();

  float m_fLastStreamX = 0.0f;  // x of the camera where the placements were last streamed
  // Logs every definition and its instances.
  void Dump();
};

extern EObjectMgr ObjectMgr;
