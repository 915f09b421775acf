#pragma once
// The cab mirrors of the driven vehicle.

class EPhysicsMirror {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern EPhysicsMirror PhMirror;
