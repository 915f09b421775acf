#pragma once
// The map screen.

class CPautoMap {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern CPautoMap PAutoMap;
