#pragma once
// Buildings: their parts, markers and the building worker.
#include "engine/object.h"

class CBuildingMgr {
 public:
  // Forgets an object of a building before it is deleted.
  void UnregisterObject(HOBJECT object);
};

extern CBuildingMgr BuildingMgr;
