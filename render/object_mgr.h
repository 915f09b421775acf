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
  // Logs every definition and its instances.
  void Dump();
};

extern EObjectMgr ObjectMgr;
