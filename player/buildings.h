#pragma once
// Buildings: their parts, markers and the building worker.
#include <vector>

#include "engine/object.h"

class CBuildingMgr {
 public:
  // Forgets an object of a building before it is deleted.
  void UnregisterObject(HOBJECT object);
  // Makes the object a part of the building whose marker contains it.
  void RegisterPart(HOBJECT object);
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // One tick of the building worker, under its mutex.
  void MTUpdate();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  // Before a save: the building worker leaves the markers alone and waiting
  // parts are made again.
  void PrepareSave();
  // Writes the slot's ".bld" file.
  void Save();

  // The objects registered as parts; they join their buildings once the
  // markers exist.
  std::vector<HOBJECT> m_hParts;
};

extern CBuildingMgr BuildingMgr;
