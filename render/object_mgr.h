#pragma once
// Instanced objects placed around the camera.

class EObjectMgr {
 public:
  void Update();
};

extern EObjectMgr ObjectMgr;
