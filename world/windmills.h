#pragma once
// Windmills.
#include <vector>

#include "engine/object.h"

class CWindmills {
 public:
  // Reads "scripts\windmill.txt" once at game start.
  void ReadScript();
  void OnLeaveWorld();
  void Update();
  // A new mesh object becomes a windmill when its mesh matches a windmill
  // definition of the script.
  void RegisterObject(HOBJECT object);

  // The objects offered; windmills are picked among them once the
  // script's definitions are read.
  std::vector<HOBJECT> m_hOffered;
};

extern CWindmills Windmills;
