#pragma once
// Windmills.

class CWindmills {
 public:
  // Reads "scripts\windmill.txt" once at game start.
  void ReadScript();
  void OnLeaveWorld();
  void Update();
};

extern CWindmills Windmills;
