#pragma once
// The cab mirrors of the driven vehicle.

class EPhysicsMirror {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // Every frame before the scene: the mirror views of the driven vehicle.
  void Render();
};

extern EPhysicsMirror PhMirror;
