#pragma once
// Lamps that light up at night.
#include "engine/object.h"

class CLampMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // Removes the object's lamp and clears its lamp entry.
  void DeleteLamp(HOBJECT object);
  void Update();
};

extern CLampMgr LampMgr;
