#pragma once
// The dashboard of the driven vehicle, drawn into a texture of its own.

class EPhysicsPanel {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern EPhysicsPanel PhPanel;
