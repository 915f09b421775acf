#pragma once
// Tyre tracks on the ground.

class CTires {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CTires Tires;
