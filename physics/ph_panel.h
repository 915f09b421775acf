#pragma once
// The dashboard of the driven vehicle, drawn into a texture of its own.

class EPhysicsPanel {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // Every frame before the scene: the dashboard into its texture.
  void Render();
};

extern EPhysicsPanel PhPanel;
